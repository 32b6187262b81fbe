#pragma once

#include "ConfirmationDialog.h"

#include "ui/widgets/JuceDialogCustomLookAndFeelWhiteSpacerComponent.h"

#include <juce_gui_extra/juce_gui_extra.h>

// The colours of the licence viewer's text area: black text, a lilac selection, a black thumb on
// a clear track.
class JuceDialogCodeEditorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    JuceDialogCodeEditorLookAndFeel();
};

// "Licence Agreement": the embedded agreement, read-only in a scrolling text area, over one "Ok"
// button (Return presses it). The text is loaded afresh at each opening, from its first line.
class LicenceDialog : public ConfirmationDialog
{
public:
    static constexpr int textTop = 90, textHeight = 150;

    explicit LicenceDialog (juce::Component* associated);
    ~LicenceDialog() override;

    // Adds the spacers and the text area with the agreement loaded (before createButtons).
    void createComponents();

    juce::CodeEditorComponent& getTextArea() noexcept   { return codeEditor; }

protected:
    void placeRows (int buttonRowTop) override;

private:
    void hideSidewaysScrollbar();

    JuceDialogCodeEditorLookAndFeel codeEditorLookAndFeel;
    juce::Font textFont;
    juce::CodeDocument document;
    juce::CodeEditorComponent codeEditor { document, nullptr };
    JuceDialogCustomLookAndFeelWhiteSpacerComponent spacerAbove, spacerBelow;
};
