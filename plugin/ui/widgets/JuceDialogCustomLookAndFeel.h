#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the dialog windows: a flat white rounded box with black text laid out from 30 pixels
// below the top, no icon, and black text buttons with white text. A dialog holds one as a member;
// whoever opens the dialog installs it, and the dialog's children inherit it.
class JuceDialogCustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr float cornerSize = 3.0f;
    static constexpr int textTop = 30;
    static constexpr float titleHeight = 20.0f;
    static constexpr float messageHeight = 16.0f;

    JuceDialogCustomLookAndFeel();
    ~JuceDialogCustomLookAndFeel() override;

    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                       juce::TextLayout& textLayout) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;

    // Bases of the title and message fonts; an owning window may put embedded typefaces here.
    juce::Font titleFont;
    juce::Font messageFont;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceDialogCustomLookAndFeel)
};
