/*
 * Reduces audio to a fixed number of minimum and maximum pairs, merging all channels into each
 * pair; the whole-buffer overload forwards to the ranged one.
 */
#include "WaveformPeaks.h"

std::vector<WaveformPeak> computeWaveformPeaks (const juce::AudioBuffer<float>& audio, int count)
{
    return computeWaveformPeaks (audio, 0, audio.getNumSamples(), count);
}

std::vector<WaveformPeak> computeWaveformPeaks (const juce::AudioBuffer<float>& audio, int startSample, int endSample, int count)
{
    startSample = juce::jmax (0, startSample);
    endSample = juce::jmin (endSample, audio.getNumSamples());

    if (startSample >= endSample || count <= 0)
        return {};

    std::vector<WaveformPeak> peaks ((size_t) count);
    // The division rounds down and the last entry takes the remainder: 1000 samples in 300 entries
    // give 3 each, and 103 to the last. With fewer samples than entries this is 0, so only the
    // last entry reads audio.
    const auto perPeak = (endSample - startSample) / count;

    for (int i = 0; i < count; ++i)
    {
        const auto start = startSample + i * perPeak;
        const auto end = i == count - 1 ? endSample : start + perPeak;
        auto& peak = peaks[(size_t) i];

        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto* data = audio.getReadPointer (c);

            for (int s = start; s < end; ++s)
            {
                peak.min = juce::jmin (peak.min, data[s]);
                peak.max = juce::jmax (peak.max, data[s]);
            }
        }
    }

    return peaks;
}
