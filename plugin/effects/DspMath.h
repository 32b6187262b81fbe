#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// What the effects' filters and reverb networks compute alike, on the audio thread.
namespace DspMath
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The one-pole smoothing coefficient for a corner frequency.
inline float onePole (double frequencyHz, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-twoPi * frequencyHz / sampleRate));
}

// A state too small to hear is set to zero, so that a fading tail never reaches denormal values;
// a NaN is set to zero too.
inline void flushToZero (float& x) noexcept
{
    if (! (std::abs (x) > 1.0e-8f))
        x = 0.0f;
}
}
