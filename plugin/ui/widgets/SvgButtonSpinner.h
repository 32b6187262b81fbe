#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The busy indicator an SvgButton shows over itself. It owns no timer: the view that owns the
// button advances it (50 times a second, from its refresh on the editor's tick) while the button
// is busy; each step repaints the spinner, whose drawing follows the clock.
class SvgButtonSpinner : public juce::Component
{
public:
    static constexpr int stepsPerSecond = 50;

    SvgButtonSpinner();
    ~SvgButtonSpinner() override;

    void paint (juce::Graphics& g) override;

    // One step of the animation; nothing while hidden.
    void advance();

    juce::Colour colour { 0xffffffff };

private:

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SvgButtonSpinner)
};
