/*
 * Turns peaks into filled rectangles around the plot's centre line: for each column the plain one
 * first, then the one scaled by the envelope's gain, which lands on top of it.
 */
#include "ChopWaveformColumns.h"

#include "ChopEnvelopeGain.h"

#include <algorithm>
#include <cmath>

namespace
{
    juce::uint8 alphaByte (float alpha) noexcept
    {
        if (alpha <= 0.0f)
            return 0;

        return alpha >= 1.0f ? (juce::uint8) 0xff : (juce::uint8) std::nearbyint (alpha * 255.0f);
    }
}

void drawChopWaveformColumns (juce::Graphics& g, const std::vector<WaveformPeak>& peaks, const ChopEnvelopeParameters& envelope,
                              juce::Colour shapedColour, juce::Point<float> origin, juce::Point<float> size, float chopSeconds,
                              float defaultFadeOutSeconds, float baseAlpha, float shapedAlpha)
{
    if (peaks.empty())
        return;

    const auto n = (float) peaks.size();
    const auto spacing = size.x / n;
    // With more peaks than pixels the spacing falls below 1; the columns then stay one pixel wide
    // and overlap.
    const auto columnWidth = std::max (spacing, 1.0f);
    const auto half = size.y / 2.0f;
    const auto cy = origin.y + half;
    const auto base = juce::Colours::white.withAlpha (alphaByte (baseAlpha));
    const auto shaped = shapedColour.withAlpha (alphaByte (shapedAlpha));
    // Samples grow upwards and y grows downwards, hence the minus: with half 50 and cy 60, a
    // sample of 0.5 lands at 35.
    const auto rowOf = [&] (float sample) { return -std::clamp (sample, -1.0f, 1.0f) * half + cy; };

    for (size_t i = 0; i < peaks.size(); ++i)
    {
        const auto x = origin.x + (float) i * spacing;
        const auto top = rowOf (peaks[i].max), bottom = rowOf (peaks[i].min);
        g.setColour (base);
        g.fillRect (x, top, columnWidth, std::max (bottom - top, 1.0f));

        // The gain is taken at the column's middle: with 100 columns over 2 s, column 0 asks for
        // 0.01 s.
        const auto gain = chopEnvelopeGainAt (envelope, chopSeconds, defaultFadeOutSeconds, ((float) i + 0.5f) * chopSeconds / n);
        // Both edges move towards the centre line, so a gain of 0 leaves a line one pixel high.
        const auto shapedTop = cy - (cy - top) * gain, shapedBottom = (bottom - cy) * gain + cy;
        g.setColour (shaped);
        g.fillRect (x, shapedTop, columnWidth, std::max (shapedBottom - shapedTop, 1.0f));
    }
}
