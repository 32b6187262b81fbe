#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <utility>

// The zoom and pan arithmetic the waveform and its minimap share. Positions are 0..1 of the track.
namespace WaveformZoom
{
    // The span factor of one wheel event: a smooth wheel scales by 1.25 per -0.06 of movement, a
    // stepped one by 0.8 per notch up (zoom in) and 1.25 per notch down; 1 without vertical movement.
    inline float wheelFactor (const juce::MouseWheelDetails& wheel) noexcept
    {
        if (juce::approximatelyEqual (wheel.deltaY, 0.0f))
            return 1.0f;

        const auto d = wheel.isReversed ? -wheel.deltaY : wheel.deltaY;

        if (wheel.isSmooth)
            return std::pow (1.25f, d / -0.06f);

        return d > 0.0f ? 0.8f : 1.25f;
    }

    // The span factor of a pinch: the span shrinks as the fingers spread.
    inline float pinchFactor (float scale) noexcept
    {
        return scale <= 0.0f ? 1.0f : 1.0f / scale;
    }

    // The range scaled by factor around anchor, the span kept within [minSpan, 1].
    inline std::pair<float, float> around (float anchor, float start, float end, float factor, float minSpan) noexcept
    {
        const auto span = std::max (end - start, 1.0e-6f);
        const auto newSpan = juce::jlimit (minSpan, 1.0f, factor * span);
        const auto r = newSpan / span;
        return { anchor - (anchor - start) * r, anchor + (end - anchor) * r };
    }

    // Whether a wheel event pans (mostly sideways) rather than zooms.
    inline bool pans (const juce::MouseWheelDetails& wheel) noexcept
    {
        return std::abs (wheel.deltaX) > std::abs (wheel.deltaY);
    }

    // The pan of a sideways wheel, in units of the shown width (-512 pixels per unit of delta).
    inline float panWidths (const juce::MouseWheelDetails& wheel, float width, float leftInset) noexcept
    {
        return wheel.deltaX * -512.0f / std::max (width - leftInset, 1.0f);
    }

    // The smallest span that keeps a quarter of a second in view on tracks longer than 5 s.
    inline float minimumSpan (float lengthSeconds) noexcept
    {
        return lengthSeconds > 0.0f ? std::min (0.05f, std::max (0.25f / lengthSeconds, 0.00001f)) : 0.05f;
    }
}
