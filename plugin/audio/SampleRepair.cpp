/*
 * Scans all channels in place and counts what it changes; samples within the ceiling keep their
 * exact value.
 */
#include "SampleRepair.h"

#include <cmath>

juce::int64 SampleRepair::repair (juce::AudioBuffer<float>& audio) noexcept
{
    juce::int64 repaired = 0;

    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        auto* samples = audio.getWritePointer (c);

        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const auto value = samples[i];

            if (std::abs (value) <= ceiling)
                continue;   // false for NaN too

            // 20 becomes 16 and -20 becomes -16, but either infinity becomes 0, not the ceiling.
            samples[i] = std::isfinite (value) ? std::copysign (ceiling, value) : 0.0f;
            ++repaired;
        }
    }

    return repaired;
}
