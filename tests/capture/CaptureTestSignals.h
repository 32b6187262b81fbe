#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstddef>

// What the capture tests share: waiting for a condition (half a minute at most), and the energy of
// one frequency in captured audio.
namespace CaptureTestSignals
{
    // True as soon as condition() holds; false after about thirty seconds (a helper under a
    // sanitizer, beside other work, has taken more than five to start).
    template <typename Condition>
    bool waitUntil (Condition&& condition)
    {
        for (int attempt = 0; attempt < 1200; ++attempt)
        {
            if (condition())
                return true;

            juce::Thread::sleep (25);
        }

        return false;
    }

    // The energy per sample at frequencyHz (Goertzel) of count samples at 48 kHz, sample(i) giving
    // the i-th.
    template <typename Sample>
    double energyAt (Sample&& sample, size_t count, double frequencyHz)
    {
        const auto coefficient = 2.0 * std::cos (juce::MathConstants<double>::twoPi * frequencyHz / 48000.0);
        double previous = 0.0, beforePrevious = 0.0;

        for (size_t i = 0; i < count; ++i)
        {
            const auto current = (double) sample (i) + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }

        return (previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious) / (double) count;
    }
}
