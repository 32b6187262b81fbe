#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// How a DialogTextInput draws its text, and the shape of the editor laid over its box while it
// edits. The editor draws no frame of its own: the field's frame is the only one.
class DialogInputBoxLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float fontHeight = 14.0f;

    DialogInputBoxLookAndFeel();
    ~DialogInputBoxLookAndFeel() override;

    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawLabel (juce::Graphics& g, juce::Label& label) override;
    juce::Font getLabelFont (juce::Label& label) override;

    int textInset = 5;
    float boxTop = 0.0f;    // the owning field sets its caption height
    juce::Font textFont;

private:
    juce::Font sizedFont() const;
    void shapeEditor (juce::Label& label, juce::TextEditor& editor) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DialogInputBoxLookAndFeel)
};
