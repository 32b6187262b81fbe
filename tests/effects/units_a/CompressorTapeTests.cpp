/*
 * Checks the steady gain of the compressor, the activity meter it feeds, and the gain and tone
 * limit of the tape saturation. The effect tests write settings into a rig, prepare it, run a
 * buffer through it in place and compare samples or meter buckets with values worked out by hand.
 * The meter belongs to the test and is handed to the compressor by pointer, so it has to be reset
 * before it is attached. The folding tests skip the rig and call recordCompressorActivity directly
 * with small arrays.
 */
#include "EffectUnitRig.h"
#include "effects/CompressorEffect.h"
#include "effects/TapeSaturationEffect.h"

#include <gtest/gtest.h>

using namespace effect_test;

namespace
{
// Gives the meter a bucket layout and fills it with -1. Real peaks and the ratios expected here
// are not negative, so a bucket still at -1 was not written. The default limit of 1 << 20 samples
// is far above the blocks used here and does not cut a fold short.
void resetMeter (CompressorActivityMeter& meter, int bucketLength, int offset = 0, int limit = 1 << 20)
{
    meter.bucketLength = bucketLength;
    meter.firstBucketOffset = offset;
    meter.sampleLimit = limit;
    meter.disabled = false;
    meter.peakLevels.fill (-1.0f);
    meter.ratios.fill (-1.0f);
}

// Fills in and prepares a rig owned by the caller and returns the same one. The settings are
// written before prepare, so the compressor starts with them.
EffectUnitRig& compressorRig (EffectUnitRig& rig, float thresholdDb, float ratio, float makeupDb = 0.0f, bool enabled = true)
{
    rig.settings.CompressorEnabled = enabled;
    rig.settings.CompressorThresholdDb = thresholdDb;
    rig.settings.CompressorRatio = ratio;
    rig.settings.CompressorMakeupDb = makeupDb;
    rig.prepare (48000.0, 256, 2);
    return rig;
}
}

TEST (CompressorEffectTest, SteadyLevelsAndTheGainLaw)
{
    struct Row
    {
        const char* name;
        float thresholdDb, ratio, makeupDb, input, expected;
    };

    // Above the threshold, the level rises by 1/ratio of the excess. A full-scale level is 18 dB
    // over -18 dB, and at 4:1 it comes out at -18 + 18/4 = -13.5 dB, which is 0.2113489. Make-up
    // gain multiplies that result: 6 dB is a factor of 1.9952623 and 12 dB is 3.9810717.
    const Row rows[] = {
        { "ratio 1 changes nothing", -40.0f, 1.0f, 0.0f, 0.8f, 0.8f },
        { "threshold 0 dB never touches a signal below full scale", 0.0f, 20.0f, 0.0f, 0.99f, 0.99f },
        { "4:1 from -18 dB on a full-scale level", -18.0f, 4.0f, 0.0f, 1.0f, 0.21134890f },
        { "below the threshold nothing happens", -18.0f, 4.0f, 0.0f, 0.1f, 0.1f },
        { "make-up gain after the reduction", -18.0f, 4.0f, 6.0f, 1.0f, 0.21134890f * 1.9952623f },
        { "make-up gain alone at ratio 1", -18.0f, 1.0f, 12.0f, 0.25f, 0.25f * 3.9810717f },
    };

    for (const auto& row : rows)
    {
        EffectUnitRig rig;
        compressorRig (rig, row.thresholdDb, row.ratio, row.makeupDb);
        // One second of a constant level lets the gain settle, and the last sample is then
        // compared.
        auto buffer = constant (2, 48000, row.input);
        rig.run (buffer, 256);

        EXPECT_NEAR (buffer.getSample (0, 47999), row.expected, 1.0e-4f) << row.name;
        EXPECT_NEAR (buffer.getSample (1, 47999), row.expected, 1.0e-4f) << row.name;
    }
}

TEST (CompressorEffectTest, RatioOneIsAnExactIdentityAndTheMeterShowsNoReduction)
{
    EffectUnitRig rig;
    compressorRig (rig, -30.0f, 1.0f);
    CompressorActivityMeter meter;
    resetMeter (meter, 64);
    rig.unit<CompressorEffect> (Model::effectCompressor).setActivityMeter (&meter);

    auto buffer = noise (2, 256, 31);
    // A copy is kept because the run overwrites the buffer. The comparison is exact, so at ratio 1
    // the gain has to be exactly 1 and not just close to it.
    const juce::AudioBuffer<float> input (buffer);
    rig.run (buffer, 256);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (buffer.getSample (c, i), input.getSample (c, i));

    // 256 samples in buckets of 64 fill the first four buckets.
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_GT (meter.peakLevels[(std::size_t) b], 0.3f) << b;
        EXPECT_EQ (meter.ratios[(std::size_t) b], 1.0f) << b;
    }
}

TEST (CompressorEffectTest, TheMeterSeesTheReductionBeforeMakeUp)
{
    EffectUnitRig rig;
    compressorRig (rig, -18.0f, 4.0f, 12.0f);
    CompressorActivityMeter meter;
    auto& compressor = rig.unit<CompressorEffect> (Model::effectCompressor);

    // The reduction settles before the meter is attached, so all four buckets see the same steady
    // gain and none of the attack.
    auto settle = constant (2, 48000, 1.0f);
    rig.run (settle, 256);

    resetMeter (meter, 64);
    compressor.setActivityMeter (&meter);
    auto block = constant (2, 256, 1.0f);
    rig.run (block, 256);

    for (int b = 0; b < 4; ++b)
    {
        EXPECT_FLOAT_EQ (meter.peakLevels[(std::size_t) b], 1.0f) << b;
        // The ratio is the 13.5 dB reduction alone. With the 12 dB of make-up included it would be
        // about 0.84.
        EXPECT_NEAR (meter.ratios[(std::size_t) b], 0.2113489f, 1.0e-4f) << b;
    }
    // Buckets that got no samples.
    EXPECT_EQ (meter.peakLevels[4], 0.0f);
    // The meter was filled with -1, so a peak of 0 and a ratio of 1 show that recording also
    // writes the buckets that get no samples.
    EXPECT_EQ (meter.ratios[4], 1.0f);
    EXPECT_EQ (meter.peakLevels[127], 0.0f);
}

TEST (CompressorEffectTest, WhileIdleTheMeterIsStillFedWithoutReduction)
{
    EffectUnitRig rig;
    // The compressor is switched off here, so the signal passes unchanged, but the meter still
    // gets the input peaks with a ratio of 1.
    compressorRig (rig, -18.0f, 4.0f, 0.0f, false);
    CompressorActivityMeter meter;
    resetMeter (meter, 128);
    rig.unit<CompressorEffect> (Model::effectCompressor).setActivityMeter (&meter);

    auto block = constant (2, 256, 0.9f);
    rig.run (block, 256);

    EXPECT_FLOAT_EQ (block.getSample (0, 100), 0.9f);
    EXPECT_FLOAT_EQ (meter.peakLevels[0], 0.9f);
    EXPECT_FLOAT_EQ (meter.ratios[0], 1.0f);
    EXPECT_FLOAT_EQ (meter.peakLevels[1], 0.9f);
}

TEST (CompressorActivityMeterTest, FoldingBlocksIntoBuckets)
{
    // Input: a ramp 0.01 * (i + 1) on the left, the right quieter; output half of the input.
    std::vector<float> inLeft (100), inRight (100), outLeft (100), outRight (100);
    // The left channel rises steadily and is louder than the right at every sample, so the peak of
    // a bucket is the left value at its last sample. That makes the expected peaks easy to read
    // off: sample 39 gives 0.40.
    for (int i = 0; i < 100; ++i)
    {
        inLeft[(std::size_t) i] = 0.01f * (float) (i + 1);
        inRight[(std::size_t) i] = -0.005f * (float) (i + 1);
        outLeft[(std::size_t) i] = 0.5f * inLeft[(std::size_t) i];
        outRight[(std::size_t) i] = 0.5f * inRight[(std::size_t) i];
    }
    const float* input[] = { inLeft.data(), inRight.data() };
    const float* output[] = { outLeft.data(), outRight.data() };

    struct Row
    {
        const char* name;
        int bucketLength, offset, limit, samples;
        bool disabled;
        float peaks[3];
    };

    // With buckets of 40 the last samples are 39, 79 and 99, giving 0.40, 0.80 and 1.00. An offset
    // of 30 leaves room for only 10 samples in the first bucket, so the buckets end at samples 9,
    // 49 and 89. A limit of 50 ends the second bucket at sample 49 and leaves the third empty. A
    // limit of 0 leaves the meter as it was, with the -1 markers still in place.
    const Row rows[] = {
        { "whole buckets", 40, 0, 1000, 100, false, { 0.40f, 0.80f, 1.00f } },
        { "the first bucket was partly filled before", 40, 30, 1000, 100, false, { 0.10f, 0.50f, 0.90f } },
        { "the sample limit cuts the fold short", 40, 0, 50, 100, false, { 0.40f, 0.50f, 0.0f } },
        { "a disabled meter is left alone", 40, 0, 1000, 100, true, { -1.0f, -1.0f, -1.0f } },
        { "no samples: empty buckets only", 40, 0, 0, 100, false, { -1.0f, -1.0f, -1.0f } },
    };

    for (const auto& row : rows)
    {
        CompressorActivityMeter meter;
        resetMeter (meter, row.bucketLength, row.offset, row.limit);
        meter.disabled = row.disabled;
        recordCompressorActivity (meter, input, 2, 100, output, 2, 100, 2, row.samples);

        for (int b = 0; b < 3; ++b)
        {
            EXPECT_NEAR (meter.peakLevels[(std::size_t) b], row.peaks[b], 1.0e-6f) << row.name << ", bucket " << b;
            // The ratio is compared only where a peak was recorded, since empty and untouched
            // buckets do not hold 0.5.
            if (row.peaks[b] > 0.0f)
            {
                EXPECT_FLOAT_EQ (meter.ratios[(std::size_t) b], 0.5f) << row.name << ", bucket " << b;
            }
        }
    }
}

TEST (CompressorActivityMeterTest, ALouderPeakReplacesTheStoredOneOnly)
{
    // The first two samples have the same peak of 0.5 but different ratios, 1.0 and 0.2, so the
    // stored ratio tells which of them was kept.
    const float in[] = { 0.5f, -0.5f, 0.2f };
    const float out[] = { 0.5f, -0.1f, 0.2f };
    const float* input[] = { in };
    const float* output[] = { out };

    CompressorActivityMeter meter;
    resetMeter (meter, 3);
    recordCompressorActivity (meter, input, 1, 3, output, 1, 3, 1, 3);
    EXPECT_FLOAT_EQ (meter.peakLevels[0], 0.5f);
    EXPECT_FLOAT_EQ (meter.ratios[0], 1.0f) << "the first of two equal peaks wins";

    // A ratio the fold would not produce is planted, so that any overwrite by the equal peak shows
    // up.
    meter.ratios[0] = 0.25f;
    recordCompressorActivity (meter, input, 1, 3, output, 1, 3, 1, 3);
    EXPECT_FLOAT_EQ (meter.ratios[0], 0.25f) << "an equal peak does not replace the stored one";
}

TEST (TapeSaturationEffectTest, SmallSignalGainAndFullScale)
{
    struct Row
    {
        const char* name;
        float drive, input, expected;
    };

    // The expected values fit a curve tanh(k * x) / tanh(k), with k going from 1 at drive 0 to 5
    // at drive 1. For small x its gain is k / tanh(k), 1.313 and 5.0005 at the two ends, and an
    // input of 1 or -1 comes back unchanged for any k.
    const Row rows[] = {
        { "drive 0 raises small signals by 1 / tanh 1", 0.0f, 0.001f, 0.001f * 1.3130353f },
        { "drive 1 raises small signals by 5 / tanh 5", 1.0f, 0.001f, 0.001f * 5.0004540f },
        { "full scale stays full scale", 0.7f, 1.0f, 1.0f },
        { "and symmetric", 0.7f, -1.0f, -1.0f },
    };

    for (const auto& row : rows)
    {
        EffectUnitRig rig;
        rig.settings.TapeSatEnabled = true;
        rig.settings.TapeSatMix = 1.0f;
        rig.settings.TapeSatDrive = row.drive;
        rig.prepare (48000.0, 256, 2);

        // A constant passes the tone low-pass unchanged once it has settled.
        auto buffer = constant (2, 4800, row.input);
        rig.run (buffer, 256);
        // Dividing by the expected value makes the tolerance relative, so the 0.001 rows are
        // checked as strictly as full scale.
        EXPECT_NEAR (buffer.getSample (0, 4799) / row.expected, 1.0f, 1.0e-4f) << row.name;
    }
}

TEST (TapeSaturationEffectTest, ToneIsCappedBelowNyquist)
{
    struct Row
    {
        double sampleRate;
        float toneHz, expectedHz;
    };

    // The cap is 0.49 times the sample rate. At 32 kHz that is 15680 Hz and wins over the 20 kHz
    // setting; at 44.1 kHz it is 21609 Hz, so the setting passes unchanged.
    for (const auto& row : { Row { 32000.0, 20000.0f, 15680.0f }, Row { 44100.0, 20000.0f, 20000.0f }, Row { 48000.0, 12000.0f, 12000.0f } })
    {
        EffectUnitRig rig;
        rig.settings.TapeSatEnabled = true;
        rig.settings.TapeSatToneHz = row.toneHz;
        rig.prepare (row.sampleRate, 256, 2);
        EXPECT_FLOAT_EQ (rig.unit<TapeSaturationEffect> (Model::effectTapeSat).getToneFrequency(), row.expectedHz) << row.sampleRate;
    }
}
