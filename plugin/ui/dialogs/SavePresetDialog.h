#pragma once

#include "ConfirmationDialog.h"

#include "ui/widgets/DialogTextInput.h"
#include "ui/widgets/JuceDialogCustomLookAndFeelWhiteSpacerComponent.h"

// "Save Preset": the confirmation frame with a name field above Cancel and Save. Save, Return in
// the dialog and Return in the field all hand the typed name to onSave; the dialog neither checks
// nor changes it (the preset store cleans it and makes it unique).
class SavePresetDialog : public ConfirmationDialog
{
public:
    static constexpr int fieldWidth = 430, fieldHeight = 30, fieldFromBottom = 115;

    explicit SavePresetDialog (juce::Component* associated);
    ~SavePresetDialog() override;

    // Adds the spacer and the name field (before createButtons).
    void createComponents();

    DialogTextInput* getNameInput() const noexcept   { return nameInput.get(); }

    std::function<void (const juce::String&)> onSave;
    juce::String enteredName;

protected:
    void placeRows (int buttonRowTop) override;

private:
    std::unique_ptr<JuceDialogCustomLookAndFeelWhiteSpacerComponent> spacer;
    std::unique_ptr<DialogTextInput> nameInput;
};
