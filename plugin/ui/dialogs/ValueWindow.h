#pragma once

#include "InputDialog.h"

// The frame of the value and tempo dialogs: one exact number typed into the field. Typing only
// moves pendingValue (the model changes on Save alone): text that parseDialogNumber reads is
// clamped into -limit..limit, other text leaves the value it had. The field starts with the
// starting value in fixed notation, and reading that text sets pendingValue, so Save without
// typing applies the value as shown. Save hands pendingValue to onSave.
class ValueWindow : public InputDialog
{
public:
    ValueWindow (const juce::String& title, const juce::String& message, juce::Component* associated,
                 float startingValue, float limit, const juce::String& confirmLabel = "Save");

    // Adds the spacer and the field with the starting value (before createButtons).
    void createComponents (const juce::String& caption, int decimals);

    const float initialValue;
    float pendingValue;
    std::function<void (float)> onSave;

protected:
    void textChanged (const juce::String& typed) override;

    const float limit;
};
