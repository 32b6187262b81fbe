#include "SavePresetDialog.h"

SavePresetDialog::SavePresetDialog (juce::Component* associated)
    : ConfirmationDialog ("Save Preset", "Specify the name of the preset.", associated, "Cancel", "Save")
{
    returnClicksDefault = true;
    onResult = [this] (bool)
    {
        if (auto callback = onSave)
            callback (enteredName);
    };
}

SavePresetDialog::~SavePresetDialog()
{
    // Before the rows go: a change of look lays the window out over its rows.
    setLookAndFeel (nullptr);
}

void SavePresetDialog::createComponents()
{
    spacer = std::make_unique<JuceDialogCustomLookAndFeelWhiteSpacerComponent>();
    spacer->setBounds (0, 0, 5, 5);
    addCustomComponent (spacer.get());

    auto report = [window = juce::Component::SafePointer<SavePresetDialog> (this)] (const juce::String& text)
    {
        if (window != nullptr)
            window->enteredName = text;
    };

    nameInput = std::make_unique<DialogTextInput> (enteredName, std::move (report), "Preset Name",
                                                   (float) fieldWidth, (float) fieldHeight, 0.0f, 0.0f);
    nameInput->returnCallback = [window = juce::Component::SafePointer<SavePresetDialog> (this)]
    {
        if (window == nullptr)
            return;

        if (auto* save = window->getConfirmButton(); save != nullptr && save->isShowing() && save->isEnabled())
            save->triggerClick();
    };
    addCustomComponent (nameInput.get());
}

void SavePresetDialog::placeRows (int buttonRowTop)
{
    ConfirmationDialog::placeRows (buttonRowTop);

    if (nameInput != nullptr)
        nameInput->setTopLeftPosition (35, getHeight() - fieldFromBottom);
}
