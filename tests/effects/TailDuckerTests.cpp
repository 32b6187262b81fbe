/*
 * Runs a ducker over blocks of constant input and checks the gain it gives for every sample, both
 * while the source is active and after it stops. Each test fills in tail settings, builds a rig
 * from them and calls its run function, which feeds the settings and the input to the ducker block
 * by block and strings the gains together. With TailMode at 0 the gain moves in straight lines and
 * follows the source flag; in the other mode it follows the input level. State carries over from
 * one run to the next on the same rig, so a second run continues where the first stopped. Many
 * expected values are sample counts worked out from the sample rate, so changing a rate means
 * working them out again.
 */
#include "effects/TailDucker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr int blockSize = 512;
// The subtraction gives about 0.14999998, which is not the same float as the literal 0.15f, so
// exact comparisons must use this constant.
constexpr float floorGain = 1.0f - 0.85f; // the default depth, in the ducker's own precision

// A prepared ducker at rest, as the rack leaves it after prepare.
struct DuckerRig
{
    TailDucker ducker;
    Model::EffectsRackTail tail;
    std::array<int, Model::numEffectTypes> order = Model::EffectsRack {}.OrderKeys;
    // The order is held by pointer and points at this rig's own array. A copied rig would still
    // point into the one it was copied from.
    TailDucker::Candidates candidates { false, false, &order };
    // The right channel is copied from the left, so the left one has to be declared first.
    std::vector<float> left = std::vector<float> (blockSize, 0.0f), right = left;

    explicit DuckerRig (double rate, Model::EffectsRackTail settings = {}) : tail (settings)
    {
        // The ramp length is rounded down from the single-precision 0.03f, which is slightly below
        // 0.03. At 44100 Hz the product is just under 1323, so 1322 samples are passed.
        ducker.prepare (rate, blockSize, (int) std::floor (rate * (double) 0.03f));
        // The settings go in before settle and reset, so that each test starts at rest with its
        // own values.
        ducker.updateParameters (tail);
        ducker.settle();
        ducker.reset();
    }

    // Runs this many samples of a constant input; returns g for every sample.
    std::vector<float> run (int numSamples, float level, bool sourceActive)
    {
        // One gain is collected per input sample, so index i in the result is sample i of this run
        // and not of the rig's whole life.
        std::vector<float> gains;
        std::fill (left.begin(), left.end(), level);
        std::fill (right.begin(), right.end(), level);
        const float* channels[] = { left.data(), right.data() };

        while (numSamples > 0)
        {
            // The last block may be shorter. A run of 44100 samples is 86 blocks of 512 and one of
            // 68.
            const int n = std::min (numSamples, blockSize);
            ducker.updateParameters (tail);
            ducker.computeGains (channels, 2, n, tail, sourceActive, candidates);
            // The gains are copied out after each block, because the next call writes its own
            // gains.
            gains.insert (gains.end(), ducker.getDuckGains(), ducker.getDuckGains() + n);
            numSamples -= n;
        }
        return gains;
    }
};
}

TEST (TailDuckerTest, DuckModeFollowsTheInputLevelAboveTheThreshold)
{
    // Each row gets a fresh rig, so no envelope is left over from a louder row.
    struct Row
    {
        const char* name;
        float floorDb, amplitude;
        bool sourceActive;
        float expected, tolerance;
    };

    // The expected gain is 1 minus 0.85 times the share of the way from the threshold to 0 dB. An
    // amplitude of 0.316 is about -10 dB, half way up from -20 dB, which gives 1 - 0.85 * 0.5 =
    // 0.575. With the threshold held at -0.5 dB, 0.97162 is about -0.25 dB and again half way,
    // while 0.94 is about -0.54 dB and stays below.
    const Row rows[] = {
        { "full scale ducks to the floor", -20.0f, 1.0f, true, 0.15f, 1.0e-4f },
        { "-10 dBFS ducks half way", -20.0f, 0.316f, true, 0.575f, 0.003f },
        { "-30 dBFS is below the threshold", -20.0f, 0.0316f, true, 1.0f, 0.0f },
        { "silence", -20.0f, 0.0f, true, 1.0f, 0.0f },
        { "source never active", -20.0f, 1.0f, false, 1.0f, 0.0f },
        { "threshold held at -0.5 dB", 0.0f, 0.97162f, true, 0.575f, 0.003f },
        { "threshold held at -0.5 dB, below it", 0.0f, 0.94f, true, 1.0f, 0.0f },
    };

    for (const auto& row : rows)
    {
        Model::EffectsRackTail tail;
        tail.TailEnvFloorDb = row.floorDb;
        DuckerRig rig (44100.0, tail);

        // One second lets the follower settle, so the last gain can be compared with the steady
        // value.
        const auto gains = rig.run (44100, row.amplitude, row.sourceActive);
        EXPECT_NEAR (gains.back(), row.expected, row.tolerance) << row.name;
        EXPECT_EQ (rig.ducker.getDuckGain(), gains.back()) << row.name;
        EXPECT_EQ (rig.ducker.getDuckTargetType(), TailDucker::noTarget) << row.name;
    }
}

TEST (TailDuckerTest, DuckModeReleasesWhenTheSourceStops)
{
    // The input stays at full scale in both runs, so the release comes from the source flag alone
    // and not from a quieter signal.
    DuckerRig rig (44100.0);
    rig.run (44100, 1.0f, true);
    ASSERT_LT (rig.ducker.getDuckGain(), 0.2f);

    // The follower decays by 1/e per 250 ms and is set to 0 below 1e-12.
    const auto gains = rig.run (44100 * 8, 1.0f, false);
    // Two seconds are 8 time constants, which brings the envelope down to about 0.0003, or -69 dB,
    // where no ducking is left. Falling from 1 to 1e-12 takes about 27.6 time constants, or 6.9
    // seconds, so the run of 8 seconds reaches the exact 0.
    EXPECT_GT (gains[100], gains[0]);
    EXPECT_EQ (gains[44100 * 2], 1.0f);
    EXPECT_EQ (rig.ducker.getDuckEnvelope(), 0.0f);
}

TEST (TailDuckerTest, TailModeFallsLinearlyToTheFloor)
{
    Model::EffectsRackTail tail;
    tail.TailMode = 0;
    DuckerRig rig (48000.0, tail);

    // The input is silent, yet the gain falls, because in this mode the source flag drives it and
    // not the level.
    const auto gains = rig.run (2000, 0.0f, true);
    // The slope is 1/480 per sample, a full-scale fall in 10 ms at 48 kHz. A depth of 0.85 takes
    // 0.85 * 480 = 408 samples, so index 407 is the first at the floor. It is compared with a
    // tolerance for accumulated rounding, while the later samples must equal the floor exactly.
    for (int i = 0; i < 407; ++i)
        ASSERT_NEAR (gains[(std::size_t) i], 1.0f - (float) (i + 1) / 480.0f, 1.0e-5f) << "sample " << i;
    EXPECT_NEAR (gains[407], floorGain, 1.0e-5f);
    EXPECT_EQ (gains[409], floorGain);
    EXPECT_EQ (gains.back(), floorGain);
}

TEST (TailDuckerTest, TailModeHoldsThenRisesAfterTheSourceStops)
{
    Model::EffectsRackTail tail;
    tail.TailMode = 0;
    tail.TailHoldMs = 100.0f;
    DuckerRig rig (44100.0, tail);

    rig.run (2000, 0.0f, true);
    ASSERT_EQ (rig.ducker.getDuckGain(), floorGain);
    // The counter stands at its full 100 ms, 4410 samples, while the source is active, so the hold
    // starts counting only once the source stops.
    EXPECT_EQ (rig.ducker.getHoldSamplesLeft(), 4410);

    const auto gains = rig.run (20000, 0.0f, false);
    for (int i = 0; i < 4410; ++i)
        ASSERT_EQ (gains[(std::size_t) i], floorGain) << "hold, sample " << i;
    // The rise is 1/11025 per sample, a full-scale rise in 250 ms at 44.1 kHz. Climbing 0.85 takes
    // about 9371 samples, so offset 9360 is still below 1 and offset 9380 has been stopped at
    // exactly 1.
    EXPECT_NEAR (gains[4410] - floorGain, 1.0f / 11025.0f, 1.0e-6f);
    EXPECT_NEAR (gains[4410 + 1000] - floorGain, 1001.0f / 11025.0f, 1.0e-4f);
    EXPECT_LT (gains[4410 + 9360], 1.0f);
    EXPECT_EQ (gains[4410 + 9380], 1.0f);
}

TEST (TailDuckerTest, TailModeWithNoDepthNeverMoves)
{
    Model::EffectsRackTail tail;
    tail.TailMode = 0;
    tail.TailDuck = 0.0f;
    DuckerRig rig (44100.0, tail);

    for (auto g : rig.run (5000, 1.0f, true))
        ASSERT_EQ (g, 1.0f);
}

TEST (TailDuckerTest, DryDuckGainFollowsTheDryLevel)
{
    struct Row
    {
        const char* name;
        int mode;
        float dryLevel;
        bool dryFollowsWet;
    };

    const Row rows[] = {
        { "TAIL, dry level 1 keeps the dry share", 0, 1.0f, false },
        { "TAIL, dry level 0 ducks the dry share as deeply", 0, 0.0f, true },
        { "DUCK never ducks a dry share", 1, 0.0f, false },
    };

    for (const auto& row : rows)
    {
        Model::EffectsRackTail tail;
        tail.TailMode = row.mode;
        tail.TailDryLevel = row.dryLevel;
        DuckerRig rig (44100.0, tail);
        // One effect is active in every row, so a missing target comes from the mode or the dry
        // level and not from a lack of candidates.
        rig.candidates.delayActive = true;

        rig.run (4096, 1.0f, true); // past the 30 ms ramp
        // The extra block is computed directly, since run returns only the wet gains and the dry
        // gains are needed as well.
        const float* channels[] = { rig.left.data(), rig.right.data() };
        rig.ducker.computeGains (channels, 2, blockSize, tail, true, rig.candidates);

        if (row.dryFollowsWet)
        {
            EXPECT_EQ (rig.ducker.getDuckTargetType(), Model::effectDelay) << row.name;
            for (int i = 0; i < blockSize; ++i)
                ASSERT_EQ (rig.ducker.getDryDuckGains()[i], rig.ducker.getDuckGains()[i]) << row.name;
        }
        else
        {
            EXPECT_EQ (rig.ducker.getDuckTargetType(), TailDucker::noTarget) << row.name;
        }
    }
}

TEST (TailDuckerTest, TheDuckTargetIsTheLaterActiveCandidate)
{
    const auto defaultOrder = Model::EffectsRack {}.OrderKeys;
    auto reverbFirst = defaultOrder;
    // Swapping these two slots puts the reverb ahead of the delay, which turns the expected target
    // round when both are active.
    std::swap (reverbFirst[16], reverbFirst[17]);
    std::array<int, Model::numEffectTypes> neither {};
    // Every slot holds the filter, so neither candidate can be found in the order.
    neither.fill (Model::effectFilter);

    struct Row
    {
        const char* name;
        bool applyReverb, applyDelay, reverbActive, delayActive;
        const std::array<int, Model::numEffectTypes>* order;
        int expected;
    };

    const Row rows[] = {
        { "both, default order: the reverb", true, true, true, true, &defaultOrder, Model::effectReverb },
        { "both, reverb first: the delay", true, true, true, true, &reverbFirst, Model::effectDelay },
        { "only the delay active", true, true, false, true, &defaultOrder, Model::effectDelay },
        { "only the reverb active", true, true, true, false, &reverbFirst, Model::effectReverb },
        { "delay not ducked, only it active", true, false, false, true, &defaultOrder, TailDucker::noTarget },
        { "delay not ducked, both active", true, false, true, true, &reverbFirst, Model::effectReverb },
        { "neither active", true, true, false, false, &defaultOrder, TailDucker::noTarget },
        { "both, neither in the order", true, true, true, true, &neither, TailDucker::noTarget },
    };

    for (const auto& row : rows)
    {
        Model::EffectsRackTail tail;
        tail.TailMode = 0;
        tail.TailDryLevel = 0.5f;
        tail.TailApplyToReverb = row.applyReverb;
        tail.TailApplyToDelay = row.applyDelay;
        DuckerRig rig (44100.0, tail);
        // The row's order is copied into the rig, and the candidates point at that copy.
        rig.order = *row.order;
        rig.candidates = { row.delayActive, row.reverbActive, &rig.order };

        rig.run (blockSize, 0.5f, true);
        EXPECT_EQ (rig.ducker.getDuckTargetType(), row.expected) << row.name;
    }
}

TEST (TailDuckerTest, NonFiniteInputKeepsTheFollowerFinite)
{
    DuckerRig rig (44100.0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // The same rig takes all three values in turn, so each one also starts from the recovery after
    // the one before.
    for (float bad : { nan, inf, -inf })
    {
        for (auto g : rig.run (blockSize, bad, true))
            ASSERT_TRUE (std::isfinite (g));
        ASSERT_TRUE (std::isfinite (rig.ducker.getDuckEnvelope()));

        // A capped level of 1e6 releases through the threshold within 17.3 release time constants.
        const auto gains = rig.run (44100 * 5, 0.0316f, true);
        // Five seconds are 20 time constants of 250 ms, more than the 17.3 needed, so a gain still
        // below 1 means the bad input left a larger level behind.
        EXPECT_EQ (gains.back(), 1.0f);
    }
}

TEST (TailDuckerTest, ResetPutsTheDuckerAtRest)
{
    Model::EffectsRackTail tail;
    tail.TailMode = 0;
    tail.TailHoldMs = 50.0f;
    tail.TailDryLevel = 0.0f;
    DuckerRig rig (44100.0, tail);
    rig.candidates.reverbActive = true;
    rig.run (4096, 1.0f, true);
    // This makes sure there is a target to clear; otherwise the check after the reset would prove
    // nothing.
    ASSERT_EQ (rig.ducker.getDuckTargetType(), Model::effectReverb);

    rig.ducker.reset();
    EXPECT_EQ (rig.ducker.getDuckGain(), 1.0f);
    EXPECT_EQ (rig.ducker.getHoldSamplesLeft(), 0);
    EXPECT_EQ (rig.ducker.getDuckEnvelope(), 0.0f);
    EXPECT_EQ (rig.ducker.getDuckTargetType(), TailDucker::noTarget);
    EXPECT_FALSE (rig.ducker.getDryDuckAmount().isSmoothing());
    // The stored gains have to be 1 as well, so that reading them before the next computeGains
    // changes no signal.
    for (int i = 0; i < blockSize; ++i)
    {
        ASSERT_EQ (rig.ducker.getDuckGains()[i], 1.0f);
        ASSERT_EQ (rig.ducker.getDryDuckGains()[i], 1.0f);
    }
}
