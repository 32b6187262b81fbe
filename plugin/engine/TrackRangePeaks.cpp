#include "TrackRangePeaks.h"

#include <algorithm>
#include <cmath>

namespace
{
    int64_t sampleIndex (float percent, int64_t numSamples) noexcept
    {
        if (! std::isfinite (percent))
            return 0;

        const auto clamped = std::clamp ((double) percent, 0.0, 100.0);
        return std::clamp ((int64_t) std::llround ((double) numSamples * (clamped * 0.01)), (int64_t) 0, numSamples);
    }
}

std::vector<WaveformPeak> computeRangePeaks (const juce::AudioBuffer<float>& audio, int numPeaks, float startPercent, float endPercent)
{
    const auto numSamples = (int64_t) audio.getNumSamples();

    if (numPeaks <= 0 || numSamples == 0)
        return {};

    const auto start = sampleIndex (startPercent, numSamples);
    const auto end = sampleIndex (endPercent, numSamples);

    if (start >= end)
        return {};

    const auto windowLength = std::max ((int64_t) 1, (end - start) / numPeaks);
    std::vector<WaveformPeak> peaks ((size_t) numPeaks);

    for (int i = 0; i < numPeaks; ++i)
    {
        const auto from = std::min (start + i * windowLength, end);
        const auto to = i == numPeaks - 1 ? end : std::min (start + (i + 1) * windowLength, end);
        auto& peak = peaks[(size_t) i];

        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        {
            const auto* samples = audio.getReadPointer (channel);

            for (auto s = from; s < to; ++s)
            {
                peak.min = std::min (peak.min, samples[s]);
                peak.max = std::max (peak.max, samples[s]);
            }
        }
    }

    return peaks;
}
