#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace StemDsp
{
// Puts the weighted, overlapping segments of several sources back together: each source's sum of
// weighted segments, divided by the summed weights. The weights are shared by all sources and
// channels, so they are added once per segment.
class OverlapAccumulator
{
public:
    // numSources buffers of numChannels x length zeros; memory is reused when large enough.
    void prepare (int numSources, int numChannels, int length);

    // Adds count samples of segment, from segmentOffset on, times weights from their start, at
    // position of source's sum (every channel of the accumulator).
    void addSegment (int source, const juce::AudioBuffer<float>& segment, int segmentOffset,
                     const std::vector<float>& weights, int position, int count);

    void addWeight (const std::vector<float>& weights, int position, int count);

    // Divides source's sum by the weights (0 where no segment contributed) and moves it into
    // destination; the accumulator's slot is left empty.
    void finalize (int source, juce::AudioBuffer<float>& destination);

private:
    std::vector<juce::AudioBuffer<float>> sums;
    std::vector<float> weightSum;
    int numSources = 0;
    int numChannels = 0;
    int length = 0;
};
}
