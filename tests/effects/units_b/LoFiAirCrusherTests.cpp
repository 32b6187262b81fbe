/*
 * Checks the decimator, the air enhancer and the bit crusher through a UnitRig. Each test writes
 * settings, calls prepare and runs a buffer, because the derived values are read after processing.
 * Table rows pin the numbers worked out from a setting, and other tests compare output with input
 * sample by sample to prove bypass, linking or repeatability. Tests that change a setting between
 * runs rely on the rig keeping its state, since they look at the glide or fade from the old value
 * to the new one.
 */
#include "UnitRig.h"
#include "effects/AirEffect.h"
#include "effects/BitCrusherEffect.h"
#include "effects/LoFiEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

using namespace effect_test;

TEST (LoFiTest, HoldFactorAndCutoffsFollowTheRate)
{
    struct Row { const char* name; double sampleRate; float rateHz; int factor; double effectiveRate; float antiAlias; float reconstruction; };
    // The rate is limited to 700 Hz at the bottom and the sample rate at the top, then the factor
    // is the rounded ratio. For 4400 Hz, 44100 / 4400 = 10.02 gives 10 and an effective 4410 Hz.
    // The anti-alias cutoff is 0.45 of the limited request (1980), the reconstruction cutoff 0.45
    // of the effective rate (1984.5).
    const Row rows[] {
        { "700 Hz at 44.1 kHz", 44100.0, 700.0f, 63, 700.0, 315.0f, 315.0f },
        { "below the floor", 44100.0, 100.0f, 63, 700.0, 315.0f, 315.0f },
        { "default 4400 at 44.1 kHz", 44100.0, 4400.0f, 10, 4410.0, 1980.0f, 1984.5f },
        { "at the sample rate", 48000.0, 48000.0f, 1, 48000.0, 21600.0f, 21600.0f },
        { "above the sample rate", 44100.0, 96000.0f, 1, 44100.0, 19845.0f, 19845.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        UnitRig rig (Model::effectLoFi);
        rig.settings.LoFiRateHz = row.rateHz;
        rig.prepare (row.sampleRate, 256, 2);
        auto buffer = noise (2, 1024, 7);
        rig.run (buffer);

        const auto& lofi = rig.as<LoFiEffect>().getDecimator();
        EXPECT_EQ (lofi.getHoldFactor(), row.factor);
        EXPECT_DOUBLE_EQ (lofi.getEffectiveRate(), row.effectiveRate);
        EXPECT_NEAR (lofi.getAntiAliasCutoff(), row.antiAlias, row.antiAlias * 1.0e-6f);
        EXPECT_NEAR (lofi.getReconstructionCutoff(), row.reconstruction, row.reconstruction * 1.0e-6f);
    }
}

TEST (LoFiTest, FullRateKeepsTheAudioBandAndHoldsInSteps)
{
    UnitRig rig (Model::effectLoFi);
    rig.settings.LoFiRateHz = 48000.0f;
    rig.prepare (48000.0, 512, 1);
    auto buffer = sine (1, 48000, 1000.0, 48000.0, 0.5f);
    rig.run (buffer);
    // The first half second is skipped so that the filters have settled.
    EXPECT_NEAR (amplitudeAt (buffer.getReadPointer (0), 24000, 24000, 1000.0, 48000.0), 0.5, 0.005);

    // A lower rate glides there over 30 ms, the hold factor climbing hold by hold.
    rig.settings.LoFiRateHz = 700.0f;
    std::vector<int> factors;
    // The block is processed in place and fed back in on the next pass. That is fine here because
    // the hold factor depends on the setting and the elapsed time, not on the audio.
    auto block = sine (1, 64, 1000.0, 48000.0, 0.5f);
    // 60 blocks of 64 samples are 80 ms, well past the 30 ms glide, so the last factor read is the
    // final one.
    for (int i = 0; i < 60; ++i)
    {
        rig.run (block);
        factors.push_back (rig.as<LoFiEffect>().getDecimator().getHoldFactor());
    }
    EXPECT_TRUE (std::is_sorted (factors.begin(), factors.end()));
    // A direct jump from 1 to 69 would leave at most two distinct values.
    EXPECT_GT (std::set<int> (factors.begin(), factors.end()).size(), 5u);
    EXPECT_EQ (factors.back(), 69); // llround (48000 / 700)
}

TEST (AirTest, AmountsZeroLeaveOnlyTheTrim)
{
    struct Row { const char* name; float trimDb; bool link; };
    const Row rows[] { { "0 dB", 0.0f, false }, { "0 dB linked", 0.0f, true }, { "-6 dB", -6.0f, false }, { "+20 dB limited to +12", 20.0f, false } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        UnitRig rig (Model::effectAir);
        rig.settings.AirEnhancerTrimDb = row.trimDb;
        rig.settings.AirEnhancerLink = row.link;
        rig.prepare (44100.0, 256, 2);
        const auto input = noise (2, 4096, 7);
        auto buffer = input;
        rig.run (buffer);

        // The trim has an upper limit of +12 dB, so the +20 dB row expects a gain of about 3.98,
        // not 10. The gain applies from the first sample, with no ramp up from unity.
        const float gain = std::pow (10.0f, std::min (row.trimDb, 12.0f) / 20.0f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_FLOAT_EQ (buffer.getSample (c, i), input.getSample (c, i) * gain);
        // The envelope follows the input even when both amounts are zero, so raising an amount
        // later does not start from an empty detector.
        EXPECT_GT (rig.as<AirEffect>().getEnhancer().getMidEnvelope(), 0.0f); // kept tracking
    }
}

TEST (AirTest, QuietHighBandIsLiftedLinkChangesNothingSilenceStaysSilent)
{
    // Builds a fresh rig for each call, so no envelope carries over and the renders differ just by
    // their arguments.
    auto render = [] (const juce::AudioBuffer<float>& input, float high, bool link)
    {
        UnitRig rig (Model::effectAir);
        rig.settings.AirEnhancerMidAmount = 1.0f;
        rig.settings.AirEnhancerHighAmount = high;
        rig.settings.AirEnhancerLink = link;
        rig.prepare (44100.0, 256, 2);
        auto buffer = input;
        rig.run (buffer);
        return buffer;
    };

    const auto quiet = sine (2, 44100, 12000.0, 44100.0, 0.003f); // about -50 dBFS
    const auto lifted = render (quiet, 1.0f, false);
    const auto linked = render (quiet, 1.0f, true);
    // The lift must be at least 1.5 times, about 3.5 dB.
    EXPECT_GT (amplitudeAt (lifted.getReadPointer (0), 22050, 22050, 12000.0, 44100.0), 0.003 * 1.5);
    // Both input channels are identical, so linking their detectors must give the very same
    // samples.
    for (int i = 0; i < quiet.getNumSamples(); ++i)
        ASSERT_EQ (lifted.getSample (0, i), linked.getSample (0, i));

    const auto silence = render (constant (2, 44100, 0.0f), 1.0f, false);
    // Silence must stay exactly zero even though the enhancer raises quiet material.
    EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f);
}

TEST (BitCrusherTest, TableRowsAtTheAmounts)
{
    struct Row { const char* name; float amount; float bits; double rate; float gainDb; double scale; double inputFactor; };
    const double sr = 44100.0;
    // The scale is 2^(bits - 1), so 10 bits give 512 and a step of 1/512, and the cutoff is
    // inputFactor * rate / 2, so row 2 gives 0.7 * 9000 = 6300 Hz. The tiny amount lies 0.001 /
    // 0.25 = 0.004 of the way to row 1: bits move linearly (24 - 10 * 0.004 = 23.96), the rate
    // geometrically from the sample rate.
    const Row rows[] {
        { "row 1 at 0.25", 0.25f, 14.0f, 32000.0, 0.0f, 8192.0, 0.5 },
        { "row 2 at 0.5", 0.5f, 10.0f, 18000.0, -0.5f, 512.0, 0.7 },
        { "row 3 at 0.75", 0.75f, 7.0f, 8000.0, -1.0f, 64.0, 0.9 },
        { "row 4 at 1", 1.0f, 4.0f, 700.0, -1.5f, 8.0, 1.2 },
        { "tiny amount", 0.001f, 23.96f, sr * std::pow (32000.0 / sr, 0.004), 0.0f, std::pow (2.0, 22.96), 0.4502 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        UnitRig rig (Model::effectBitCrush);
        rig.settings.BitCrushAmount = row.amount;
        rig.prepare (sr, 256, 2);
        auto buffer = noise (2, 256, 7);
        rig.run (buffer);

        const auto& crusher = rig.as<BitCrusherEffect>().getCrusher();
        EXPECT_TRUE (crusher.isActive());
        EXPECT_NEAR (crusher.getBits(), row.bits, 1.0e-4f);
        EXPECT_NEAR (crusher.getTargetRate(), row.rate, row.rate * 1.0e-5);
        EXPECT_NEAR (crusher.getGainDb(), row.gainDb, 1.0e-6f);
        EXPECT_NEAR (crusher.getScale(), row.scale, row.scale * 1.0e-4);
        EXPECT_NEAR (crusher.getStepSize(), 1.0 / row.scale, 1.0e-4 / row.scale);
        EXPECT_NEAR (crusher.getInputCutoff(), row.inputFactor * 0.5 * row.rate, row.rate * 1.0e-5);
    }
}

TEST (BitCrusherTest, AmountOneHoldsOnAnEighthGrid)
{
    UnitRig rig (Model::effectBitCrush);
    rig.settings.BitCrushAmount = 1.0f;
    // Blocks of one sample let the held value be read after every sample, so no hold can slip past
    // unseen.
    rig.prepare (44100.0, 1, 1);
    const auto& crusher = rig.as<BitCrusherEffect>().getCrusher();

    std::set<float> held;
    auto input = sine (1, 44100, 50.0, 44100.0, 1.5f); // beyond full scale on both sides
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        // A view of one sample inside the input, not a copy, so run works directly on that memory.
        juce::AudioBuffer<float> one (input.getArrayOfWritePointers(), 1, i, 1);
        rig.run (one);
        held.insert (crusher.getHeldValue (0));
    }

    // Multiplying by 8 is exact in floating point, so the comparison needs no tolerance.
    for (const float v : held)
        ASSERT_EQ (v * 8.0f, std::round (v * 8.0f)) << v;
    EXPECT_EQ (*held.begin(), -1.0f);
    // Four bits give 16 levels from -1 to 1 - 1/8. The sine reaches 1.5, so both ends are clamped
    // and the top is 0.875, not 1.
    EXPECT_EQ (*held.rbegin(), 0.875f);
    EXPECT_EQ (held.size(), 16u);
    // The -1.5 dB gain, about 0.841, comes after the hold. Applied earlier, it would move the held
    // values off the grid.
    EXPECT_NEAR (crusher.getOutputGain(), std::pow (10.0f, -1.5f / 20.0f), 1.0e-6f);
}

TEST (BitCrusherTest, AmountZeroFadesOutThenPassesUntouched)
{
    UnitRig rig (Model::effectBitCrush);
    rig.settings.BitCrushAmount = 0.0f;
    rig.prepare (44100.0, 256, 2);
    const auto& crusher = rig.as<BitCrusherEffect>().getCrusher();

    const auto input = noise (2, 4096, 7);
    auto buffer = input;
    rig.run (buffer);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
    // Starting at zero must not engage the crusher at all, so the first run is already bit-exact
    // without a fade.
    EXPECT_FALSE (crusher.isActive());

    rig.settings.BitCrushAmount = 0.5f;
    buffer = input;
    rig.run (buffer);
    // Confirms that the crusher is running, as the fade below needs something to fade from.
    EXPECT_TRUE (crusher.isActive());

    rig.settings.BitCrushAmount = 0.0f;
    buffer = input;
    rig.run (buffer); // the 1,323-sample fade back to dry, then the unit clears itself
    EXPECT_FALSE (crusher.isActive());
    buffer = input;
    rig.run (buffer);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i));
}

TEST (BitCrusherTest, ResetReplaysTheSameJitterAndDither)
{
    UnitRig rig (Model::effectBitCrush);
    rig.settings.BitCrushAmount = 0.9f;
    rig.prepare (44100.0, 256, 2);
    const auto input = noise (2, 8192, 7);

    auto first = input;
    rig.run (first);
    // Reset has to bring back the state that prepare left, including the random generators,
    // filters and hold position. Anything that kept running would make the second pass differ.
    rig.unit->reset();
    auto second = input;
    rig.run (second);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (first.getSample (c, i), second.getSample (c, i));
}
