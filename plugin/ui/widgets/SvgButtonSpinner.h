#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The busy indicator an SvgButton shows over itself. It ticks at 50 Hz for the button's whole
// life; while hidden its repaints cost nothing.
class SvgButtonSpinner : public juce::Component,
                         private juce::Timer
{
public:
    SvgButtonSpinner();
    ~SvgButtonSpinner() override;

    void paint (juce::Graphics& g) override;

    juce::Colour colour { 0xffffffff };

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvgButtonSpinner)
};
