#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Draws a TextInput's text (its box is drawn by the field) and gives its open editor a transparent
// background, so the field's own box shows through while editing.
class TextInputLookAndFeelTextbox : public juce::LookAndFeel_V4
{
public:
    TextInputLookAndFeelTextbox();
    ~TextInputLookAndFeelTextbox() override;

    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    struct Inset
    {
        int horizontal = 5, vertical = 5;
    };

    Inset textInset;
    bool showFocusOutline = true;
    juce::Colour textColour { 0xff000000 };

    // The area the text is drawn in, for a label of that size.
    juce::Rectangle<float> textArea (int width, int height) const noexcept;

private:
    void styleOpenEditor (juce::TextEditor& editor) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextInputLookAndFeelTextbox)
};
