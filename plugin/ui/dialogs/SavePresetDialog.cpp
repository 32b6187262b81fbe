/*
 * Typing keeps enteredName current, and confirming hands it to onSave, which is looked up only
 * then and may be empty.
 */
#include "SavePresetDialog.h"

SavePresetDialog::SavePresetDialog (juce::Component* associated)
    : InputDialog ("Save Preset", "Specify the name of the preset.", associated, "Save")
{
    onResult = [this] (bool)
    {
        if (auto callback = onSave)
            callback (enteredName);
    };
}

void SavePresetDialog::createComponents()
{
    addInput (enteredName, "Preset Name");
}
