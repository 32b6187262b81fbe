#pragma once

#include "ConfirmationDialog.h"

#include "ui/widgets/DialogTextInput.h"
#include "ui/widgets/JuceDialogCustomLookAndFeelWhiteSpacerComponent.h"

// The confirmation frame with one captioned field above Cancel and the confirm button: the frame
// of the preset name, the value windows and the tempo dialogs. Every change of the text goes to
// textChanged (the first with the initial text, while the field is being built); Return, in the
// field or in the window, presses the confirm button. The field sits `fieldFromBottom` pixels
// above the window's bottom edge unless a dialog places its rows itself.
class InputDialog : public ConfirmationDialog
{
public:
    static constexpr int fieldX = 35, fieldWidth = 430, fieldHeight = 30, fieldFromBottom = 115;

    InputDialog (const juce::String& title, const juce::String& message, juce::Component* associated, const juce::String& confirmLabel);
    ~InputDialog() override;

    DialogTextInput* getInput() const noexcept   { return input.get(); }

protected:
    // Adds the 5 x 5 spacer and the field (before createButtons).
    void addInput (const juce::String& startingText, const juce::String& caption, int boxWidth = fieldWidth);

    virtual void textChanged (const juce::String& typed) = 0;

    void placeRows (int buttonRowTop) override;

    int inputFromBottom = fieldFromBottom;   // the field's top, from the window's bottom edge

private:
    std::unique_ptr<JuceDialogCustomLookAndFeelWhiteSpacerComponent> spacer;
    std::unique_ptr<DialogTextInput> input;
};
