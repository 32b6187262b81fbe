/*
 * Overlap-adds weighted segments and divides the sums by the total weight. Call prepare first,
 * then for a segment addSegment per source and addWeight once with the same weights, position and
 * count, and at the end finalize once per source. Calling addWeight per source would make the
 * results too quiet.
 */
#include "OverlapAccumulator.h"

namespace StemDsp
{
void OverlapAccumulator::prepare (int sourceCount, int channelCount, int sampleCount)
{
    numSources = sourceCount;
    numChannels = channelCount;
    length = sampleCount;

    sums.resize ((size_t) numSources);
    for (auto& sum : sums)
    {
        // Reused memory still holds old samples, hence the clear that follows.
        sum.setSize (numChannels, length, false, false, true);
        sum.clear();
    }

    weightSum.assign ((size_t) length, 0.0f);
}

void OverlapAccumulator::addSegment (int source, const juce::AudioBuffer<float>& segment, int segmentOffset,
                                     const std::vector<float>& weights, int position, int count)
{
    jassert (position >= 0 && position + count <= length && count <= (int) weights.size());
    jassert (segmentOffset >= 0 && segmentOffset + count <= segment.getNumSamples());

    auto& sum = sums[(size_t) source];
    for (int c = 0; c < numChannels; ++c)
    {
        auto* destination = sum.getWritePointer (c, position);
        const auto* samples = segment.getReadPointer (c, segmentOffset);
        for (int k = 0; k < count; ++k)
            destination[k] += samples[k] * weights[(size_t) k];
    }
}

void OverlapAccumulator::addWeight (const std::vector<float>& weights, int position, int count)
{
    jassert (position >= 0 && position + count <= length && count <= (int) weights.size());

    auto* destination = weightSum.data() + position;
    for (int k = 0; k < count; ++k)
        destination[k] += weights[(size_t) k];
}

void OverlapAccumulator::finalize (int source, juce::AudioBuffer<float>& destination)
{
    auto& sum = sums[(size_t) source];
    for (int c = 0; c < sum.getNumChannels(); ++c)
    {
        auto* samples = sum.getWritePointer (c);
        // Two segments of 0.8 weighted 0.5 and 1.0 sum to 1.2; divided by 1.5 that is 0.8 again.
        // weightSum stays unchanged for the other sources.
        for (int j = 0; j < sum.getNumSamples(); ++j)
            samples[j] = weightSum[(size_t) j] > 1.0e-8f ? samples[j] / weightSum[(size_t) j] : 0.0f;
    }

    // The move hands over the memory without copying, so this source needs prepare before it can
    // take segments again.
    destination = std::move (sum);
    sum = juce::AudioBuffer<float>();
}
}
