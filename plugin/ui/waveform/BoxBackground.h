#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The saved chops' shaded backgrounds and the gap band under a waveform's bars. Each box is four
// gradient fills over its whole area, the costliest drawing of the waveform at high scales, while
// the boxes change only with the chops, the hover, the voices and the drags: so they are drawn into
// the bars' picture, under the bars, and copied with it (WaveformDisplayComponent::setUnderlay).
//
// Threads: the message thread.
struct BoxBackground
{
    enum class Look { plain, lit, gapBand };

    struct Part
    {
        juce::Rectangle<float> area;
        Look look = Look::plain;

        bool operator== (const Part& o) const noexcept { return area == o.area && look == o.look; }
        bool operator!= (const Part& o) const noexcept { return ! operator== (o); }
    };

    // Paints the parts in order.
    static void paint (juce::Graphics& g, const std::vector<Part>& parts);

private:
    static void paintPart (juce::Graphics& g, const Part& part);
    static void paintBox (juce::Graphics& g, juce::Rectangle<float> area, bool lit);
};
