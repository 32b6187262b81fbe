#include "WaveformPeaks.h"

std::vector<WaveformPeak> computeWaveformPeaks (const juce::AudioBuffer<float>& audio, int count)
{
    const auto samples = audio.getNumSamples();

    if (samples <= 0 || count <= 0)
        return {};

    std::vector<WaveformPeak> peaks ((size_t) count);
    const auto perPeak = samples / count;

    for (int i = 0; i < count; ++i)
    {
        const auto start = i * perPeak;
        const auto end = i == count - 1 ? samples : start + perPeak;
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
