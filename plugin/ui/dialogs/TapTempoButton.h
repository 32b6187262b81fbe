#pragma once

#include "TapTempoSeries.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The tap pad of the source tempo dialog: every mouse press is a tap, and the pad shows what the
// run measures ("TAP TEMPO" before the first). It only shows the tempo; the user types it.
class TapTempoButton : public juce::Component
{
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<juce::int64()>;
    static juce::int64 steadyMilliseconds();

    explicit TapTempoButton (juce::Font font, Clock clock = steadyMilliseconds);

    const juce::String& getLabel() const noexcept   { return label; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    juce::Font font;
    Clock clock;
    TapTempoSeries series;
    juce::String label { "TAP TEMPO" };
    bool isHovered = false;
};
