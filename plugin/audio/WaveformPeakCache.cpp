/*
 * Reduces a stretch of audio to one peak per display column; an empty result leaves the previous
 * peaks and revision standing.
 */
#include "WaveformPeakCache.h"
#include "WaveformPeaks.h"

void WaveformPeakCache::buildPeaks (const juce::AudioBuffer<float>& audio, int startSample, int endSample)
{
    const auto computed = computeWaveformPeaks (audio, startSample, endSample, columnCount);

    if (! computed.empty())
        setPeaks (std::deque<WaveformPeak> (computed.begin(), computed.end()));
}
