/*
 * Exercises the phaser and flanger units through UnitRig and compares them with values that can be
 * worked out by hand: a capped centre frequency, an unchanged sine level, and the positions and
 * signs of echoes. The settings are filled in before prepare, which settles the smoothers on them,
 * so a test starts at its target values and not on a ramp towards them. After that the rig
 * processes buffers in place and hands the same settings over again at each block.
 */
#include "UnitRig.h"
#include "effects/PhaserEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace effect_test;

TEST (PhaserTest, OutputDoesNotDependOnTheBlockSize)
{
    const auto input = noise (2, 6000, 7);

    // Every call builds a new rig, so all renders start from the same state. The input is copied
    // because the rig overwrites its buffer.
    auto render = [&] (int blockSize)
    {
        UnitRig rig (Model::effectPhaser);
        rig.settings.PhaserRate = 7.0f;
        rig.settings.PhaserDepth = 1.0f;
        rig.settings.PhaserFeedback = 0.7f;
        rig.prepare (48000.0, 4096, 2);
        auto buffer = input;
        rig.run (buffer, blockSize);
        return buffer;
    };

    // Even the reference spans two blocks, 4096 and 1904 samples. The comparison is exact, so a
    // sweep that advanced per block, or merely rounded differently at block edges, would fail.
    const auto reference = render (4096);
    for (const int blockSize : { 1, 3, 5, 64, 333 })
    {
        SCOPED_TRACE (blockSize);
        const auto other = render (blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (other.getSample (c, i), reference.getSample (c, i)) << "sample " << i;
    }
}

TEST (PhaserTest, CentreIsCappedAndNormalisedOnTheSweepScale)
{
    struct Row { const char* name; double sampleRate; float centreHz; float expectedCentre; float expectedNormalised; };
    // The normalised value is log10 (centre / 20) / 3, three decades up from 20 Hz: 800 Hz gives
    // 1.602 / 3, about 0.534. At 16 kHz the cap is 0.49 * 16000 = 7840 Hz, and a centre on the cap
    // counts as 1, the top of the scale.
    const Row rows[] {
        { "default at 48 kHz", 48000.0, 800.0f, 800.0f, (std::log10 (800.0f) - std::log10 (20.0f)) / 3.0f },
        { "8 kHz at 16 kHz capped", 16000.0, 8000.0f, 7840.0f, 1.0f },
        { "100 Hz at 44.1 kHz", 44100.0, 100.0f, 100.0f, (std::log10 (100.0f) - std::log10 (20.0f)) / 3.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        UnitRig rig (Model::effectPhaser);
        rig.settings.PhaserCentreHz = row.centreHz;
        rig.settings.PhaserDepth = 1.0f;
        rig.settings.PhaserRate = 10.0f;
        rig.prepare (row.sampleRate, 64, 2);
        const auto& phaser = rig.as<PhaserEffect>().getPhaser();
        EXPECT_FLOAT_EQ (phaser.getCentre(), row.expectedCentre);
        EXPECT_NEAR (phaser.getNormalisedCentre(), row.expectedNormalised, 1.0e-6f);

        // The full-depth sweep never rises above the capped scale.
        float highest = 0.0f;
        auto buffer = noise (2, 64, 7);
        // The cutoff is read once after each block, which is why the blocks are short: 200 of them
        // cover 12800 samples. The buffer is fed its own output again, as only the cutoff matters
        // here.
        for (int block = 0; block < 200; ++block)
        {
            rig.run (buffer);
            highest = std::max (highest, phaser.getCurrentCutoff());
        }
        // The limit is 20000 Hz at 44.1 and 48 kHz, where 0.49 times the rate lies above it, and
        // 7840 Hz at 16 kHz. The factor leaves room for float rounding.
        EXPECT_LE (highest, std::min (0.49f * (float) row.sampleRate, 20000.0f) * 1.0001f);
    }
}

TEST (PhaserTest, DepthZeroIsAFixedAllpassAtTheCentre)
{
    struct Row { const char* name; float centreHz; };
    const Row rows[] { { "100 Hz", 100.0f }, { "800 Hz", 800.0f }, { "8 kHz", 8000.0f } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        UnitRig rig (Model::effectPhaser);
        rig.settings.PhaserDepth = 0.0f;
        rig.settings.PhaserFeedback = 0.0f;
        rig.settings.PhaserCentreHz = row.centreHz;
        rig.prepare (48000.0, 512, 1);

        // Allpass without feedback: a steady sine keeps its level at every frequency.
        for (const double hz : { 50.0, 700.0, 3000.0, 12000.0 })
        {
            auto buffer = sine (1, 48000, hz, 48000.0);
            rig.run (buffer);
            EXPECT_NEAR (rig.as<PhaserEffect>().getPhaser().getCurrentCutoff(), row.centreHz, row.centreHz * 1.0e-4f);
            // The rig is not reset between frequencies, so the start of each sine still carries
            // the previous one's tail. Measuring in the second half of the buffer leaves that and
            // the onset behind.
            EXPECT_NEAR (amplitudeAt (buffer.getReadPointer (0), 24000, 24000, hz, 48000.0), 0.5, 0.005) << hz << " Hz";
        }
    }
}

// Reads the unit's impulse response. With feedback 0.5 the echoes are 1 at sample 72, -0.5 at 145
// and 0.25 at 218: each pass through the loop multiplies by the negated feedback, so the sign
// alternates.
TEST (FlangerTest, DepthZeroIsACombAtOnePointFiveMilliseconds)
{
    struct Row { const char* name; float feedback; };
    const Row rows[] { { "no feedback", 0.0f }, { "half", 0.5f }, { "most", 0.9f } };
    constexpr int delay = 72; // 1.5 ms at 48 kHz

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        UnitRig rig (Model::effectFlanger);
        rig.settings.FlangerDepth = 0.0f;
        rig.settings.FlangerFeedback = row.feedback;
        rig.prepare (48000.0, 256, 2);

        auto buffer = constant (2, 1024, 0.0f);
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        rig.run (buffer);

        for (int c = 0; c < 2; ++c)
        {
            EXPECT_NEAR (buffer.getSample (c, delay), 1.0f, 1.0e-5f);
            // The fed-back output is the previous sample's, so each echo comes one sample later.
            EXPECT_NEAR (buffer.getSample (c, 2 * delay + 1), -row.feedback, 1.0e-5f);
            EXPECT_NEAR (buffer.getSample (c, 3 * delay + 2), row.feedback * row.feedback, 1.0e-5f);
            // Halfway to the first echo, at sample 36, there must be silence: depth zero leaves a
            // single delay tap.
            EXPECT_NEAR (buffer.getSample (c, delay / 2), 0.0f, 1.0e-6f);
        }
    }
}

// The rig passes the smaller of the buffer's and the prepared channel count, so a unit prepared
// for two channels is handed one here.
TEST (FlangerTest, MonoBufferOnAStereoUnitIsProcessed)
{
    UnitRig rig (Model::effectFlanger);
    rig.settings.FlangerDepth = 0.0f;
    rig.settings.FlangerFeedback = 0.0f;
    rig.prepare (48000.0, 256, 2);

    auto buffer = constant (1, 256, 0.0f);
    buffer.setSample (0, 0, 1.0f);
    rig.run (buffer);
    EXPECT_NEAR (buffer.getSample (0, 72), 1.0f, 1.0e-5f);
}
