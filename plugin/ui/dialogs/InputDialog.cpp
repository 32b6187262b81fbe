/*
 * Adds a captioned text field to the confirmation frame. Edits reach the derived dialog through
 * textChanged, and Return in the field goes through the confirm button. Each layout places the
 * field after the base rows.
 */
#include "InputDialog.h"

InputDialog::InputDialog (const juce::String& title, const juce::String& message, juce::Component* associated,
                          const juce::String& confirmLabel)
    : ConfirmationDialog (title, message, associated, "Cancel", confirmLabel)
{
    returnClicksDefault = true;
}

InputDialog::~InputDialog()
{
    // Before the rows go: a change of look lays the window out over its rows.
    setLookAndFeel (nullptr);
}

void InputDialog::addInput (const juce::String& startingText, const juce::String& caption, int boxWidth)
{
    spacer = std::make_unique<JuceDialogCustomLookAndFeelWhiteSpacerComponent>();
    spacer->setBounds (0, 0, 5, 5);
    addCustomComponent (spacer.get());

    // The field's callbacks hold a weak pointer, which turns null when the window is deleted, so a
    // late call does nothing.
    const juce::Component::SafePointer<InputDialog> window (this);
    input = std::make_unique<DialogTextInput> (startingText, [window] (const juce::String& changed)
    {
        if (window != nullptr)
            window->textChanged (changed);
    }, caption, (float) boxWidth, (float) fieldHeight, 0.0f, 0.0f);

    input->returnCallback = [window]
    {
        if (window == nullptr)
            return;

        // Return obeys the button's state: while it is hidden or disabled, nothing is confirmed.
        if (auto* confirm = window->getConfirmButton(); confirm != nullptr && confirm->isShowing() && confirm->isEnabled())
            confirm->triggerClick();
    };
    addCustomComponent (input.get());
}

void InputDialog::placeRows (int buttonRowTop)
{
    ConfirmationDialog::placeRows (buttonRowTop);

    // A layout that runs before addInput has no field to place.
    if (input != nullptr)
        input->setTopLeftPosition (fieldX, getHeight() - inputFromBottom);
}
