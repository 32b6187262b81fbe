/*
 * Turns two percentages into a sample range, cuts it into equal windows and scans each for its
 * peak, through the pyramid when one is given.
 */
#include "TrackRangePeaks.h"

#include <algorithm>
#include <cmath>

namespace
{
    int sampleIndex (float percent, int numSamples) noexcept
    {
        // An infinite end also becomes 0, which leaves the range empty rather than reaching the
        // last sample.
        if (! std::isfinite (percent))
            return 0;

        const auto clamped = std::clamp ((double) percent, 0.0, 100.0);
        return (int) std::clamp (std::llround ((double) numSamples * (clamped * 0.01)), 0LL, (long long) numSamples);
    }
}

std::vector<WaveformPeak> computeRangePeaks (const juce::AudioBuffer<float>& audio, int numPeaks, float startPercent, float endPercent,
                                             const PeakPyramid* pyramid)
{
    const auto numSamples = audio.getNumSamples();

    if (numPeaks <= 0 || numSamples == 0)
        return {};

    const auto start = sampleIndex (startPercent, numSamples);
    const auto end = sampleIndex (endPercent, numSamples);

    if (start >= end)
        return {};

    // Ten samples in 4 peaks give a step of 2: windows 0-2, 2-4, 4-6 and 6-10. Three samples in 5
    // peaks give a step of 1, and the last two windows stay empty.
    const auto step = (long long) std::max (1, (end - start) / numPeaks);
    std::vector<WaveformPeak> peaks ((size_t) numPeaks);

    for (int i = 0; i < numPeaks; ++i)
    {
        // Windows are clamped to the range: a column past its end reads nothing.
        const auto from = (int) std::min ((long long) end, start + i * step);
        const auto to = i == numPeaks - 1 ? end : (int) std::min ((long long) end, from + step);

        if (from < to)
            peaks[(size_t) i] = pyramid != nullptr ? pyramid->scan (audio, from, to) : PeakPyramid::scanRaw (audio, from, to);
    }

    return peaks;
}
