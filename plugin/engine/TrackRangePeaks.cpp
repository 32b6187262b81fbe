/*
 * Turns a percentage range of a buffer into sample indices and returns a fixed number of waveform
 * peaks for it.
 */
#include "TrackRangePeaks.h"

#include "audio/WaveformPeaks.h"

#include <algorithm>
#include <cmath>

namespace
{
    int sampleIndex (float percent, int numSamples) noexcept
    {
        if (! std::isfinite (percent))
            return 0;

        const auto clamped = std::clamp ((double) percent, 0.0, 100.0);
        // Rounds to the nearest sample: 12.5 percent of 1000 samples gives 125, and 100 percent
        // gives 1000, the exclusive end.
        return (int) std::clamp (std::llround ((double) numSamples * (clamped * 0.01)), 0LL, (long long) numSamples);
    }
}

std::vector<WaveformPeak> computeRangePeaks (const juce::AudioBuffer<float>& audio, int numPeaks, float startPercent, float endPercent)
{
    const auto numSamples = audio.getNumSamples();

    if (numPeaks <= 0 || numSamples == 0)
        return {};

    const auto start = sampleIndex (startPercent, numSamples);
    const auto end = sampleIndex (endPercent, numSamples);

    if (start >= end)
        return {};

    // A range shorter than the peaks asked for gets one sample per peak and (0, 0) after its end.
    auto peaks = computeWaveformPeaks (audio, start, end, std::min (numPeaks, end - start));
    // With 10 peaks asked for over 4 samples, 4 are computed and 6 are added here.
    peaks.resize ((size_t) numPeaks);
    return peaks;
}
