#pragma once

#include "InputDialog.h"

// "Save Preset": a name field above Cancel and Save. Save, Return in the dialog and Return in the
// field all hand the typed name to onSave; the dialog neither checks nor changes it (the preset
// store cleans it and makes it unique).
class SavePresetDialog : public InputDialog
{
public:
    explicit SavePresetDialog (juce::Component* associated);

    // Adds the spacer and the name field (before createButtons).
    void createComponents();

    DialogTextInput* getNameInput() const noexcept   { return getInput(); }

    std::function<void (const juce::String&)> onSave;
    juce::String enteredName;

protected:
    void textChanged (const juce::String& typed) override   { enteredName = typed; }
};
