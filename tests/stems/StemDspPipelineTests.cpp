/*
 * Checks the numeric steps of stem separation on inputs small enough to work out by hand: planning
 * overlapping segments, weighting them, cutting padded chunks, normalising a mix and undoing it,
 * averaging overlapping results, and resampling a channel. The tests share no state. Several start
 * with stale values in the output, so that a function which forgets to write a sample is caught.
 */
#include "shared/stems/StemResampler.h"
#include "stem_helper/OverlapAccumulator.h"
#include "stem_helper/StemDspPipeline.h"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

using namespace StemDsp;

TEST (StemSegments, PlanStartsEveryStrideBelowTheLength)
{
    // With an overlap of 0.25 the stride is three quarters of the segment, rounded down: 40 gives
    // 30, 4 gives 3, and 1 gives 0. Starts are the multiples of the stride below the length, so
    // for length 10 the segment at 9 holds one real sample.
    struct Row { int length, segmentLength, stride; std::vector<int> starts; };
    const Row rows[] = {
        { 10, 4, 3, { 0, 3, 6, 9 } },
        { 100, 40, 30, { 0, 30, 60, 90 } },
        { 30, 40, 30, { 0 } },            // shorter than the stride: one segment
        { 35, 40, 30, { 0, 30 } },        // between the stride and the segment: two
        { 0, 40, 30, {} },
        { -5, 40, 30, {} },
        { 10, 1, 0, {} },                 // no stride: no plan rather than one that never ends
    };

    for (const auto& row : rows)
    {
        const auto plan = makeSegmentPlan (row.length, row.segmentLength, 0.25);
        EXPECT_EQ (plan.segmentLength, row.segmentLength);
        EXPECT_EQ (plan.stride, row.stride) << row.length << " / " << row.segmentLength;
        EXPECT_EQ (plan.starts, row.starts) << row.length << " / " << row.segmentLength;
    }
}

TEST (StemSegments, TransitionWeightsRiseAndFall)
{
    // The weights climb in steps of one half and mirror: 1, 2, 2, 1 halved for length 4, and 1, 2,
    // 3, 2, 1 halved for length 5. An odd length therefore peaks above 1, which is harmless
    // because the accumulator divides by the summed weights.
    EXPECT_EQ (makeTransitionWeight (4), (std::vector<float> { 0.5f, 1.0f, 1.0f, 0.5f }));
    EXPECT_EQ (makeTransitionWeight (5), (std::vector<float> { 0.5f, 1.0f, 1.5f, 1.0f, 0.5f }));
    EXPECT_EQ (makeTransitionWeight (1), (std::vector<float> { 1.0f }));
    EXPECT_TRUE (makeTransitionWeight (0).empty());
}

TEST (StemSegments, ChunkIsCentredOnTheValidPart)
{
    const float left[] = { 1, 2, 3 };
    const float right[] = { -1, -2, -3 };
    const float* channels[] = { left, right };
    // Wrong in channels and length and holding a stray 9, so the call has to resize the buffer and
    // overwrite what it held.
    juce::AudioBuffer<float> chunk (1, 64);
    chunk.clear();
    chunk.setSample (0, 10, 9.0f);

    extractPaddedChunk (channels, 2, 3, 0, 3, 8, chunk);

    ASSERT_EQ (chunk.getNumChannels(), 2);
    ASSERT_EQ (chunk.getNumSamples(), 8);
    // Five samples of padding split as 2 before and 3 after, since (8 - 3) / 2 rounds down to 2.
    // centerTrimOffset must give the same 2, or the trimmed output would be shifted against its
    // input.
    const float expectedLeft[] = { 0, 0, 1, 2, 3, 0, 0, 0 };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (chunk.getSample (0, i), expectedLeft[i]) << i;
        EXPECT_EQ (chunk.getSample (1, i), -expectedLeft[i]) << i;
    }
    EXPECT_EQ (centerTrimOffset (8, 3), 2);
}

TEST (StemSegments, ChunkInsideTheSignalCopiesItsSegment)
{
    std::vector<float> samples (20);
    // Sample i holds i + 1, so a value tells which position was read.
    std::iota (samples.begin(), samples.end(), 1.0f);
    const float* channels[] = { samples.data() };
    juce::AudioBuffer<float> chunk;

    // The last, short segment: 4 valid samples centred in 8, reading 2 samples before its start.
    extractPaddedChunk (channels, 1, 20, 16, 4, 8, chunk);
    // The offset is (8 - 4) / 2 = 2, so reading starts at 16 - 2 = 14, which holds 15. Positions
    // 20 and 21 lie past the signal and become zeros, while the two samples before the segment are
    // real ones.
    const float expected[] = { 15, 16, 17, 18, 19, 20, 0, 0 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (chunk.getSample (0, i), expected[i]) << i;
}

TEST (StemNormalization, ScalesByTheSpreadOfTheChannelAverage)
{
    juce::AudioBuffer<float> mix (2, 4);
    const float left[] = { 1, 3, 5, 7 };
    const float right[] = { 3, 5, 7, 9 };
    for (int i = 0; i < 4; ++i)
    {
        mix.setSample (0, i, left[i]);
        mix.setSample (1, i, right[i]);
    }

    // Average 2, 4, 6, 8: mean 5, unbiased spread sqrt (20 / 3).
    const auto normalization = computeMixNormalization (mix);
    EXPECT_FLOAT_EQ (normalization.mean, 5.0f);
    // The squared distances from 5 are 9, 1, 1 and 9; their sum 20 is divided by 4 - 1, not by 4.
    EXPECT_FLOAT_EQ (normalization.stdDev, std::sqrt (20.0f / 3.0f));

    auto copy = mix;
    normalizeInPlace (copy, normalization);
    // The mean and spread come from the channel average but apply to each channel, so the first
    // left sample 1 becomes (1 - 5) / 2.58, about -1.55.
    EXPECT_NEAR (copy.getSample (0, 0), (1.0f - 5.0f) / std::sqrt (20.0f / 3.0f), 1.0e-6f);
    denormalizeInPlace (copy, normalization);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (copy.getSample (c, i), mix.getSample (c, i), 1.0e-5f);
}

TEST (StemNormalization, ConstantAndSilentMixesAreOnlyShifted)
{
    struct Row { const char* name; float value; };
    for (const auto& row : { Row { "constant", 0.3f }, Row { "silent", 0.0f } })
    {
        juce::AudioBuffer<float> mix (2, 100);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (mix.getWritePointer (c), row.value, 100);

        const auto normalization = computeMixNormalization (mix);
        EXPECT_FLOAT_EQ (normalization.mean, row.value) << row.name;
        // Exactly zero, not merely small: a tiny rounding remainder used as a divisor would blow
        // up the shifted samples.
        EXPECT_EQ (normalization.stdDev, 0.0f) << row.name;

        normalizeInPlace (mix, normalization);
        EXPECT_EQ (mix.getMagnitude (0, 100), 0.0f) << row.name;
        denormalizeInPlace (mix, normalization);
        EXPECT_FLOAT_EQ (mix.getSample (1, 99), row.value) << row.name;
    }
}

TEST (StemOverlap, WeightedSegmentsAverageAndUncoveredSamplesAreZero)
{
    OverlapAccumulator accumulator;
    // Two sources, one channel, six samples.
    accumulator.prepare (2, 1, 6);

    juce::AudioBuffer<float> ones (1, 4), threes (1, 4);
    juce::FloatVectorOperations::fill (ones.getWritePointer (0), 1.0f, 4);
    juce::FloatVectorOperations::fill (threes.getWritePointer (0), 3.0f, 4);
    const std::vector<float> weights { 1.0f, 3.0f, 3.0f, 1.0f };

    // Two segments of source 0 overlap at samples 2 and 3; sample 5 is never covered.
    accumulator.addSegment (0, ones, 0, weights, 0, 4);
    // Added once per stretch of time, not once per source: the sources share one sum of weights.
    accumulator.addWeight (weights, 0, 4);
    accumulator.addSegment (0, threes, 1, weights, 2, 3);
    accumulator.addSegment (1, threes, 0, weights, 2, 3);
    accumulator.addWeight (weights, 2, 3);

    juce::AudioBuffer<float> first, second;
    accumulator.finalize (0, first);
    accumulator.finalize (1, second);

    // Sample 2 gets 1 * 3 from the first segment and 3 * 1 from the second, over weights 3 + 1: 6
    // / 4. Sample 3 gets 1 * 1 + 3 * 3 = 10 over 1 + 3. Sample 5 has no weight and must come out
    // as 0, not as 0 / 0.
    const float expectedFirst[] = { 1, 1, (3 + 3) / 4.0f, (1 + 9) / 4.0f, 3, 0 };
    // Source 1 had no first segment, yet samples 2 and 3 are still divided by the shared weight 4.
    const float expectedSecond[] = { 0, 0, 3 / 4.0f, 9 / 4.0f, 3, 0 };
    ASSERT_EQ (first.getNumSamples(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ (first.getSample (0, i), expectedFirst[i]) << i;
        EXPECT_FLOAT_EQ (second.getSample (0, i), expectedSecond[i]) << i;
    }
}

TEST (StemResampler, EqualRatesCopyAndPadWithZeros)
{
    const float source[] = { 1, 2, 3 };
    // The nines show that the two samples past the source are written as zeros and not just left
    // alone.
    float longer[5] = { 9, 9, 9, 9, 9 };
    float shorter[2] = {};

    resampleChannel (source, 3, 44100.0, longer, 5, 44100.0);
    resampleChannel (source, 3, 48000.0, shorter, 2, 48000.0);

    EXPECT_EQ (std::vector<float> (longer, longer + 5), (std::vector<float> { 1, 2, 3, 0, 0 }));
    EXPECT_EQ (std::vector<float> (shorter, shorter + 2), (std::vector<float> { 1, 2 }));
}

TEST (StemResampler, ASecondOf48kBecomesASecondOf44k1InTimeWithTheSource)
{
    std::vector<float> source (48000);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = (float) std::sin (2.0 * M_PI * 440.0 * (double) i / 48000.0);

    std::vector<float> a (44100);
    resampleChannel (source.data(), 48000, 48000.0, a.data(), 44100, 44100.0);

    // No delay: output j stands for source position j * ratio.
    const auto ratio = 48000.0 / 44100.0;
    // Output 1000 stands for source position 1000 * 48000 / 44100, about 1088.4. Both ends are
    // left out, as the sine starts and stops abruptly there.
    for (int j = 1000; j < 44000; j += 997)
        EXPECT_NEAR (a[(size_t) j], std::sin (2.0 * M_PI * 440.0 * (j * ratio) / 48000.0), 1.0e-4) << j;
}

TEST (StemResampler, ARequestPastTheSourceReadsZeros)
{
    const std::vector<float> source (10, 1.0f);
    std::vector<float> destination (100, 9.0f);
    // Two source samples pass per output here, so output 99 asks for position 198 of a source that
    // ends at 10.
    resampleChannel (source.data(), 10, 44100.0, destination.data(), 100, 22050.0);
    EXPECT_EQ (destination.back(), 0.0f);

    // A source of one sample is read no further than its end: its instant is the first output's.
    const std::vector<float> single (1, 1.0f);
    std::vector<float> fromOne (4, 9.0f);
    resampleChannel (single.data(), 1, 48000.0, fromOne.data(), 4, 44100.0);
    EXPECT_GT (fromOne[0], 0.5f);
    EXPECT_EQ (fromOne.back(), 0.0f);

    std::vector<float> fromNothing (4, 9.0f);
    // A length of 0 must give silence even though the pointer is valid.
    resampleChannel (source.data(), 0, 48000.0, fromNothing.data(), 4, 44100.0);
    EXPECT_EQ (fromNothing, std::vector<float> (4, 0.0f));

    // A rate that is no rate converts nothing.
    for (const auto rate : { 0.0, -48000.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        std::vector<float> unconverted (4, 9.0f);
        resampleChannel (source.data(), 10, rate, unconverted.data(), 4, 44100.0);
        EXPECT_EQ (unconverted, std::vector<float> (4, 0.0f)) << rate;
    }
}
