/*
 * Checks the frequency shifter, tremolo and auto-pan by feeding them signals whose correct output
 * is known. Sines go through the shifter and the level is measured at the wanted and the mirror
 * frequency. Constant buffers of 1.0 go through the tremolo and the panner, so the output samples
 * are the gain curve itself and can be compared at chosen LFO phases. A new rig per case makes the
 * LFO start from phase 0, which the sample positions in the tables depend on.
 */
#include "UnitRig.h"
#include "effects/AutoPanEffect.h"
#include "effects/TremoloEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace effect_test;

TEST (FrequencyShifterTest, PositiveShiftMovesDownNegativeMovesUp)
{
    struct Row { const char* name; float shiftHz; double expectedHz; double mirrorHz; };
    // The sign is inverted: the output frequency is the input minus FreqShiftHz, so +100 turns
    // 1000 Hz into 900 Hz. The mirror is the unwanted sideband on the other side, at 1100 Hz.
    const Row rows[] { { "+100 down", 100.0f, 900.0, 1100.0 }, { "-100 up", -100.0f, 1100.0, 900.0 }, { "+300 down", 300.0f, 700.0, 1300.0 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        UnitRig rig (Model::effectFreqShift);
        rig.settings.FreqShiftHz = row.shiftHz;
        rig.prepare (44100.0, 512, 2);

        auto buffer = sine (2, 44100, 1000.0, 44100.0, 0.5f);
        rig.run (buffer);
        for (int c = 0; c < 2; ++c)
        {
            const auto* out = buffer.getReadPointer (c);
            EXPECT_NEAR (amplitudeAt (out, 22050, 22050, row.expectedHz, 44100.0), 0.5, 0.005);
            // The limit is 50 dB below the input level, an amplitude of about 0.0016.
            EXPECT_LT (amplitudeAt (out, 22050, 22050, row.mirrorHz, 44100.0), 0.5 * std::pow (10.0, -50.0 / 20.0));
        }
    }
}

TEST (FrequencyShifterTest, MirrorStaysMoreThan44DbDownAcrossTheBand)
{
    // The two lowest inputs lie under the 100 Hz shift, so their result passes through zero and
    // folds back: 20 - 100 = -80 is heard as 80 Hz. The highest mirror, 20100 Hz, is still below
    // the Nyquist frequency of 22050 Hz.
    for (const double inputHz : { 20.0, 40.0, 250.0, 1000.0, 5000.0, 12000.0, 18000.0, 20000.0 })
    {
        SCOPED_TRACE (inputHz);
        UnitRig rig (Model::effectFreqShift);
        rig.settings.FreqShiftHz = 100.0f;
        rig.prepare (44100.0, 1024, 1);

        auto buffer = sine (1, 3 * 44100, inputHz, 44100.0, 0.5f);
        rig.run (buffer);
        const auto* out = buffer.getReadPointer (0);
        // The first second is left out to let the filters settle, and the two seconds after it
        // hold whole cycles of each measured tone, so neighbouring tones do not leak into the
        // reading.
        const double wanted = amplitudeAt (out, 44100, 88200, std::abs (inputHz - 100.0), 44100.0);
        const double mirror = amplitudeAt (out, 44100, 88200, inputHz + 100.0, 44100.0);
        EXPECT_NEAR (wanted, 0.5, 0.01);
        // 44 dB is a ratio of about 158.
        EXPECT_GT (20.0 * std::log10 (wanted / mirror), 44.0);
    }
}

TEST (FrequencyShifterTest, ZeroShiftFromResetIsAnAllpassCopyOfTheInput)
{
    UnitRig rig (Model::effectFreqShift);
    rig.prepare (44100.0, 512, 1);
    auto buffer = sine (1, 44100, 440.0, 44100.0);
    const auto input = buffer;
    rig.run (buffer);

    EXPECT_NEAR (amplitudeAt (buffer.getReadPointer (0), 22050, 22050, 440.0, 44100.0), 0.5, 0.005);
    float largestDifference = 0.0f;
    for (int i = 22050; i < 44100; ++i)
        largestDifference = std::max (largestDifference, std::abs (buffer.getSample (0, i) - input.getSample (0, i)));
    // The level at 440 Hz is unchanged but the waveform is not, so a zero shift still runs through
    // the phase-shifting filters and is no bypass.
    EXPECT_GT (largestDifference, 0.1f); // phase-shifted, not the input itself
}

TEST (TremoloTest, GainFollowsTheRaisedCosine)
{
    struct Row { const char* name; float depth; float lowest; };
    // The gain swings between 1 and 1 - depth, so 0.85 leaves 0.15 at the lowest point.
    const Row rows[] { { "default 0.85", 0.85f, 0.15f }, { "full", 1.0f, 0.0f }, { "none", 0.0f, 1.0f } };
    constexpr double period = 4593.75; // 44,100 / 9.6

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        UnitRig rig (Model::effectTremolo);
        rig.settings.TremoloDepth = row.depth;
        rig.prepare (44100.0, 512, 2);
        // Slightly longer than ten periods (45940 against 45937.5 samples), so the tenth dip is
        // included.
        auto buffer = constant (2, 10 * 4594, 1.0f);
        rig.run (buffer);

        const auto* gain = buffer.getReadPointer (0);
        // The LFO starts at its peak, so the effect begins without a jump in level.
        EXPECT_FLOAT_EQ (gain[0], 1.0f);
        EXPECT_NEAR (*std::min_element (gain, gain + buffer.getNumSamples()), row.lowest, 1.0e-5f);
        EXPECT_NEAR (*std::max_element (gain, gain + buffer.getNumSamples()), 1.0f, 1.0e-6f);

        // Each cycle peaks again at a whole multiple of 4,593.75 samples.
        for (int cycle = 1; cycle < 10 && row.depth > 0.0f; ++cycle)
        {
            // The period is not a whole number, so positions are rounded from the exact product.
            // An LFO that rounded its period to 4594 would drift away from these points with each
            // cycle.
            const int at = (int) std::lround (cycle * period);
            EXPECT_GT (gain[at], 1.0f - 1.0e-5f) << "cycle " << cycle;
            EXPECT_NEAR (gain[(int) std::lround ((cycle - 0.5) * period)], row.lowest, 2.0e-6f + row.depth * 1.0e-6f) << "cycle " << cycle;
        }

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (1, i), gain[i]);
    }
}

TEST (AutoPanTest, PanLawsAndChannelRules)
{
    struct Row { const char* name; int channels; float depth; int at; float expected0; float expected1; };
    const float root2 = std::sqrt (2.0f);
    // At 48 kHz, sample 12000 is phase 0.25 of a 1 Hz LFO. The law is equal power scaled to 1 at
    // the centre: the squared gains add up to 2, so a hard pan gives root 2 on one side and 0 on
    // the other.
    const Row rows[] {
        { "centre at phase 0", 2, 1.0f, 0, 1.0f, 1.0f },
        { "full right at phase 0.25", 2, 1.0f, 12000, 0.0f, root2 },
        { "full left at phase 0.75", 2, 1.0f, 36000, root2, 0.0f },
        { "depth 0 stays centred", 2, 0.0f, 12000, 1.0f, 1.0f },
        { "four channels", 4, 1.0f, 12000, 0.0f, root2 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        UnitRig rig (Model::effectAutoPan);
        rig.settings.AutoPanDepth = row.depth;
        rig.prepare (48000.0, 480, row.channels);
        auto buffer = constant (row.channels, 48000, 1.0f);
        rig.run (buffer);
        EXPECT_NEAR (buffer.getSample (0, row.at), row.expected0, 1.0e-5f);
        EXPECT_NEAR (buffer.getSample (1, row.at), row.expected1, 1.0e-5f);
        // Channels beyond the first pair must pass through unchanged.
        for (int c = 2; c < row.channels; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (c, i), 1.0f);
    }
}

TEST (AutoPanTest, MonoBufferIsUntouchedAndTheLfoWaits)
{
    UnitRig rig (Model::effectAutoPan);
    rig.settings.AutoPanDepth = 1.0f;
    rig.prepare (48000.0, 480, 1);
    auto buffer = noise (1, 4800, 7);
    const auto input = buffer;
    rig.run (buffer);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
    // With nothing to pan between, the phase must not advance either.
    EXPECT_EQ (rig.as<AutoPanEffect>().getPhase(), 0.0);
}
