/*
 * Holds the stateless sample-domain steps around inference. makeSegmentPlan gives the starts,
 * extractPaddedChunk cuts the model input around a segment's valid part, and centerTrimOffset
 * finds that part again in the output, where makeTransitionWeight supplies the overlap weights.
 * computeMixNormalization measures the mix, and the same result must go to normalizeInPlace and
 * denormalizeInPlace for the level to be restored.
 */
#include "StemDspPipeline.h"

#include <algorithm>
#include <cmath>

namespace StemDsp
{
SegmentPlan makeSegmentPlan (int length, int segmentLength, double overlap)
{
    SegmentPlan plan;
    plan.segmentLength = segmentLength;
    // A segment of 1000 with overlap 0.25 gives stride 750; a length of 2000 then starts segments
    // at 0, 750 and 1500.
    plan.stride = (int) ((double) segmentLength * (1.0 - overlap));

    if (length <= 0 || plan.stride < 1)
        return plan;

    plan.starts.reserve ((size_t) ((length - 1) / plan.stride + 1));
    // Counted in 64 bits because the last step past length could overflow an int.
    for (juce::int64 start = 0; start < length; start += plan.stride)
        plan.starts.push_back ((int) start);

    return plan;
}

std::vector<float> makeTransitionWeight (int segmentLength)
{
    std::vector<float> weights ((size_t) std::max (segmentLength, 0), 1.0f);
    const auto half = segmentLength / 2;
    if (half < 1)
        return weights;

    // Length 4 gives 0.5, 1, 1, 0.5. An odd length peaks above 1: 5 gives 1.5 in the middle. No
    // weight is 0, so a covered sample has something to divide by.
    for (int i = 0; i < segmentLength; ++i)
        weights[(size_t) i] = (float) (i < half ? i + 1 : segmentLength - i) / (float) half;

    return weights;
}

void extractPaddedChunk (const float* const* channels, int numChannels, int totalLength, int start,
                         int validLength, int segmentLength, juce::AudioBuffer<float>& chunk)
{
    // With segmentLength 10, validLength 4 and start 20, first is 17 and end 27. If totalLength is
    // 24, 7 samples are copied and the last 3 stay zero.
    const auto first = start - (segmentLength - validLength) / 2;
    const auto end = first + segmentLength;

    chunk.setSize (numChannels, segmentLength, false, false, true);
    chunk.clear();

    const auto copyStart = std::max (first, 0);
    const auto copyEnd = std::min (end, totalLength);
    if (copyEnd <= copyStart)
        return;

    for (int c = 0; c < numChannels; ++c)
        std::copy (channels[c] + copyStart, channels[c] + copyEnd, chunk.getWritePointer (c, copyStart - first));
}

int centerTrimOffset (int segmentLength, int validLength) noexcept
{
    // Must round as extractPaddedChunk does, or the trimmed output would shift by a sample when
    // the difference is odd.
    return (segmentLength - validLength) / 2;
}

namespace
{
    double channelAverage (const juce::AudioBuffer<float>& mix, int index) noexcept
    {
        // Needs at least one channel, which computeMixNormalization checks before calling.
        double sum = 0.0;
        for (int c = 0; c < mix.getNumChannels(); ++c)
            sum += (double) mix.getReadPointer (c)[index];
        return sum / (double) mix.getNumChannels();
    }
}

MixNormalization computeMixNormalization (const juce::AudioBuffer<float>& mix)
{
    const auto n = mix.getNumSamples();
    if (mix.getNumChannels() < 1 || n < 1)
        return {};

    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += channelAverage (mix, i);
    const auto mean = sum / (double) n;

    if (n < 2)
        return { (float) mean, 0.0f };

    // A second pass, since the deviations need the finished mean. Channels that cancel out, such
    // as 1 and -1, average 0 and add no spread.
    double squares = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto deviation = channelAverage (mix, i) - mean;
        squares += deviation * deviation;
    }

    return { (float) mean, (float) std::sqrt (squares / (double) (n - 1)) };
}

void normalizeInPlace (juce::AudioBuffer<float>& buffer, const MixNormalization& normalization)
{
    const auto scale = normalization.stdDev > 1.0e-8f ? 1.0f / normalization.stdDev : 1.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = (samples[i] - normalization.mean) * scale;
    }
}

void denormalizeInPlace (juce::AudioBuffer<float>& buffer, const MixNormalization& normalization)
{
    // The threshold has to match normalizeInPlace: if only one of them scaled, the round trip
    // would change the level.
    const auto scale = normalization.stdDev > 1.0e-8f ? normalization.stdDev : 1.0f;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            samples[i] = samples[i] * scale + normalization.mean;
    }
}
}
