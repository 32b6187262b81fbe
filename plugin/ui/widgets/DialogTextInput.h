#pragma once

#include "ui/widgets/DialogInputBoxLookAndFeel.h"
#include "ui/widgets/FontOptions.h"

#include <functional>

// The captioned one-line field of the dialog windows: a caption strip over a white, black-framed
// box. A click opens an editor in place; every change of the typed text is reported at once
// through textCallback. Return moves editing to the next field of the same parent or, from the
// last one, runs returnCallback (the dialogs press their confirm button there). Escape restores
// and reports the text from before the edit; a click elsewhere commits. Losing keyboard focus
// does not end editing.
class DialogTextInput : public juce::Label
{
public:
    using TextCallback = std::function<void (const juce::String&)>;

    static constexpr int defaultMaxTextLength = 500;

    // Reports the initial text through textCallback before it returns.
    DialogTextInput (const juce::String& text, TextCallback textCallback, const juce::String& caption,
                     float width, float height, float x, float y);
    ~DialogTextInput() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void inputAttemptWhenModal() override;

    // Run when Return is pressed and no later visible, enabled field of the same parent follows.
    // A copy runs, so it may delete this field and its dialog.
    std::function<void()> returnCallback;

protected:
    juce::TextEditor* createEditorComponent() override;
    void textWasEdited() override;
    void textEditorTextChanged (juce::TextEditor& ed) override;
    void textEditorReturnKeyPressed (juce::TextEditor& ed) override;
    void textEditorEscapeKeyPressed (juce::TextEditor& ed) override;

private:
    void report (const juce::String& text);
    bool openNextField();

    TextCallback textCallback;
    DialogInputBoxLookAndFeel inputLookAndFeel;
    juce::String lastReportedText;
    int maxTextLength = defaultMaxTextLength;
    juce::String caption;
    float captionHeight = 15.0f;
    juce::Font captionFont { FontOptions().toFont() };
    float boxWidth;
    float boxHeight;
    bool committingFromOutsideClick = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogTextInput)
};
