#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A flat progress bar: a white box with a one-pixel black frame, filled black from the left up to
// the progress. No text, whatever the bar would show.
class JuceDialogProgressBarCustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    JuceDialogProgressBarCustomLookAndFeel();
    ~JuceDialogProgressBarCustomLookAndFeel() override;

    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                          const juce::String& textToShow) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JuceDialogProgressBarCustomLookAndFeel)
};
