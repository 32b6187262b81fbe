#pragma once

#include "ui/widgets/TextInputLookAndFeelTextbox.h"

#include <functional>

// The one-line, click-to-edit text field: a rounded box showing its text that opens an editor over
// itself when clicked. Every edit is reported live through onChange; a finished edit (Return, or a
// click elsewhere) through onCommit; Escape discards (with escapeTakesBackLiveEdits, it also
// reports the text it puts back through onChange, for an owner that applies every edit live). A
// click on another field commits this one and opens that one. Losing the keyboard focus neither
// commits nor closes the editor. Passive: owners set the members and repaint.
class TextInput : public juce::Label
{
public:
    TextInput (const juce::String& text, const juce::Font& font, std::function<void (const juce::String&)> onChange,
               float width, float height, float fontHeight);
    ~TextInput() override;

    juce::Font textFont;
    std::function<void (const juce::String&)> onChange;
    TextInputLookAndFeelTextbox inputLookAndFeel;
    juce::String lastReportedText;
    int maxTextLength = 500;   // 0 or less: no limit
    std::function<void()> onCommit;
    bool escapeTakesBackLiveEdits = false;
    bool notifyCommitOnClickAway = true;
    bool committingFromOutsideClick = false;   // set only while a click elsewhere commits the edit
    bool rejectRepeatedPaste = false;
    juce::Colour backgroundColour { juce::Colour::fromString ("FFF4F4F4") };
    juce::Colour outlineColour { juce::Colour::fromString ("FFDBDBDB") };
    juce::Colour hoverOutlineColour { 0xffdbdbdb };
    juce::Colour textColour { 0xff000000 };
    float cornerSize = 2.0f;
    int textIndent = 5;   // where typed text starts, matching the drawn text

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void inputAttemptWhenModal() override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
    void editorShown (juce::TextEditor* textEditor) override;
    void textEditorTextChanged (juce::TextEditor& textEditor) override;
    void textEditorReturnKeyPressed (juce::TextEditor& textEditor) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& textEditor) override;

private:
    void recolourEditorText (juce::TextEditor& textEditor) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextInput)
};
