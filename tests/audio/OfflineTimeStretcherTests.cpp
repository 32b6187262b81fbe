/*
 * Checks output lengths, block sizes and retained state of a stretcher that is prepared with
 * channels, rate, semitones and time ratio, then fed buffers. Preparing again with the same
 * channels and rate keeps the carried fraction and the stored input; other channels or another
 * rate change the layout.
 */
#include "audio/OfflineTimeStretcher.h"
#include "StretchTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace StretchTestSignals;

TEST (OfflineTimeStretcherTest, FractionalFramesCarryBetweenCalls)
{
    OfflineTimeStretcher stretcher;
    stretcher.prepare (2, 44100.0f, 0.0f, 1.5f);
    juce::AudioBuffer<float> in (2, 1), out;
    in.clear();

    // At 1.5 frames per input sample the first call gives 1 and carries 0.5, the second reaches
    // 2.0 and carries nothing, and the third repeats the first.
    struct Row { int frames; double carried; };
    for (const auto& row : { Row { 1, 0.5 }, Row { 2, 0.0 }, Row { 1, 0.5 } })
    {
        stretcher.process (in, out);
        EXPECT_EQ (out.getNumSamples(), row.frames);
        EXPECT_EQ (out.getNumChannels(), 2);
        EXPECT_DOUBLE_EQ (stretcher.getCarriedFraction(), row.carried);
    }

    // Only the ratio changes here, so the 0.5 left by the last row must survive this prepare.
    stretcher.prepare (2, 44100.0f, 0.0f, 0.25f);
    stretcher.process (in, out);   // 0.25 + 0.5 is less than one frame
    EXPECT_EQ (out.getNumSamples(), 0);
    EXPECT_DOUBLE_EQ (stretcher.getCarriedFraction(), 0.75);
}

TEST (OfflineTimeStretcherTest, AMonoRenderAfterAStereoOneReconfigures)
{
    OfflineTimeStretcher stretcher;
    EXPECT_EQ (stretcher.getChannels(), 2);
    EXPECT_EQ (stretcher.getBlockSamples(), 5292);

    struct Row { int channels; float rate; int block; };
    // The expected blocks are 0.12 seconds long: 0.12 x 48000 is 5760.
    const Row rows[] = { { 2, 44100.0f, 5292 }, { 1, 44100.0f, 5292 }, { 1, 48000.0f, 5760 }, { 2, 22050.0f, 2646 } };
    for (const auto& row : rows)
    {
        stretcher.prepare (row.channels, row.rate, 0.0f, 1.0f);
        EXPECT_EQ (stretcher.getChannels(), row.channels);
        EXPECT_EQ (stretcher.getBlockSamples(), row.block);

        juce::AudioBuffer<float> in (row.channels, 20000), out;
        const auto s = sine (20000, 0.01);
        for (int c = 0; c < row.channels; ++c)
            in.copyFrom (c, 0, s.data(), 20000);
        stretcher.process (in, out);
        ASSERT_EQ (out.getNumChannels(), row.channels);
        EXPECT_GT (out.getRMSLevel (row.channels - 1, 15000, 5000), 0.3f) << row.channels << " " << row.rate;
    }
}

TEST (OfflineTimeStretcherTest, ALongRenderInManyCallsLosesNoTimeAndSemitonesApplyWithoutClearing)
{
    OfflineTimeStretcher stretcher;
    stretcher.prepare (1, 44100.0f, 0.0f, 1.37f);
    juce::AudioBuffer<float> in (1, 1000), out;
    const auto s = sine (1000, 0.01);
    in.copyFrom (0, 0, s.data(), 1000);

    long total = 0;
    for (int call = 0; call < 200; ++call)
    {
        // Only the semitones change halfway, so neither the output count nor the stored input may
        // start over.
        if (call == 100)
            stretcher.prepare (1, 44100.0f, 12.0f, 1.37f);
        stretcher.process (in, out);
        total += out.getNumSamples();
    }

    // 200 calls of 1000 samples at 1.37 give 274000 frames; the small addend keeps the product's
    // rounding from dropping one.
    EXPECT_EQ (total, (long) std::floor (1.37 * 200000.0 + 1e-9));
    EXPECT_EQ (stretcher.getTransposeFactor(), 2.0f);
    EXPECT_GT (stretcher.getLastInputOffset(), -10000) << "semitones alone do not clear the stretcher";
}
