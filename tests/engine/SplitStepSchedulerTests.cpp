/*
 * Checks how pending stretcher steps are shared out over audio blocks: how many run in a block,
 * whose run first, and what becomes of a stretcher that is not served. The first two tests feed
 * plain numbers to the static rules. The others drive real stretchers: process() starts a hop and
 * leaves its steps pending, add() lists the stretcher, and run() spends the block's steps on the
 * nearest deadline. A stretcher needs a started hop before add() takes it.
 */
#include "engine/voice/SplitStepScheduler.h"

#include "audio/VoiceTimeStretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using Candidate = SplitStepScheduler::Candidate;

struct Need
{
    int samplesBeforeNeed;
    int remaining;
};

std::vector<Candidate> candidatesFor (std::initializer_list<Need> needs)
{
    std::vector<Candidate> list;

    // The stretcher pointer stays null: the static functions tested with these lists decide from
    // the two numbers.
    for (const auto& n : needs)
        list.push_back ({ nullptr, n.samplesBeforeNeed, n.remaining });

    return list;
}
}

TEST (SplitStepScheduler, StepsPerBlockFollowTheDeadlines)
{
    struct Row { const char* name; std::initializer_list<Need> needs; int block; bool voiceStarted; int64_t catchUps; int expected; };
    // Steps are spread over the whole blocks before their deadline, and the sum is rounded up
    // once. 1228 samples hold two blocks of 512, so 13 steps give 6.5 and 7 run. In the last row
    // 2/2 + 5/3 + 1/3 is 3 on paper, but a float sum may land just above it, and plain rounding up
    // would run a fourth step.
    const Row rows[] = {
        { "nothing pending", {}, 512, false, 0, 0 },
        { "due within the next block: all of it", { { 300, 10 } }, 512, false, 0, 10 },
        { "two blocks away: half of it", { { 1228, 13 } }, 512, false, 0, 7 },
        { "catch-ups already paid for some", { { 1228, 13 } }, 512, false, 2, 6 },
        { "catch-ups never cut the steps that are due", { { 300, 10 } }, 512, false, 40, 10 },
        { "due and spread work add up", { { 300, 10 }, { 1228, 13 } }, 512, false, 0, 17 },
        { "a voice start postpones what is not due", { { 300, 10 }, { 1228, 13 } }, 512, true, 0, 10 },
        { "a voice start keeps work due within two blocks", { { 700, 6 } }, 512, true, 0, 6 },
        { "a voice start with nothing due runs nothing", { { 1228, 13 } }, 512, true, 0, 0 },
        { "blocks under two samples count as two", { { 5, 4 } }, 1, false, 0, 2 },
        { "a passed deadline is due now", { { -3, 5 } }, 512, false, 0, 5 },
        { "finished candidates add nothing", { { 300, 0 }, { 1228, 0 } }, 512, false, 0, 0 },
        { "float noise above a whole number adds no step", { { 1024, 2 }, { 1536, 5 }, { 1536, 1 } }, 512, false, 0, 3 },
    };

    for (const auto& row : rows)
    {
        const auto list = candidatesFor (row.needs);
        EXPECT_EQ (SplitStepScheduler::stepsToRun (list.data(), (int) list.size(), row.block, row.voiceStarted, row.catchUps),
                   row.expected) << row.name;
    }
}

TEST (SplitStepScheduler, TheNearestDeadlineRunsFirst)
{
    struct Row { const char* name; std::initializer_list<Need> needs; bool voiceStarted; int expected; };
    // Each expected value is an index into the list, or -1 when no candidate may run. After a
    // voice start the limit is two blocks, 1024 samples: 1000 lies within it and 1228 does not, so
    // index 1 is chosen.
    const Row rows[] = {
        { "nearest deadline", { { 900, 5 }, { 300, 5 }, { 600, 5 } }, false, 1 },
        { "finished candidates are passed over", { { 300, 0 }, { 600, 5 } }, false, 1 },
        { "equal deadlines keep the earlier stretcher", { { 600, 5 }, { 600, 5 } }, false, 0 },
        { "a far deadline still runs without a voice start", { { 5000, 5 } }, false, 0 },
        { "a voice start passes over a far deadline", { { 5000, 5 } }, true, -1 },
        { "a voice start takes the deadline within two blocks", { { 1228, 5 }, { 1000, 3 } }, true, 1 },
        { "none", {}, false, -1 },
    };

    for (const auto& row : rows)
    {
        const auto list = candidatesFor (row.needs);
        EXPECT_EQ (SplitStepScheduler::nextCandidate (list.data(), (int) list.size(), 512, row.voiceStarted), row.expected) << row.name;
    }
}

// Two voice stretchers in split mode, one with a near and one with a far deadline: a block's steps
// go to the near one first, and no step is run twice or lost.
TEST (SplitStepScheduler, RunsStepsOfRealStretchersNearestFirst)
{
    constexpr int block = 512;
    std::vector<std::unique_ptr<VoiceTimeStretcher>> stretchers;
    juce::AudioBuffer<float> in (2, block), out (2, block);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < block; ++i)
            in.setSample (c, i, 0.5f * std::sin (0.03f * (float) (i + c)));

    for (int s = 0; s < 2; ++s)
    {
        stretchers.push_back (std::make_unique<VoiceTimeStretcher> (1592612848 + s));
        auto& st = *stretchers.back();
        st.prepare (2, 48000.0f);
        st.setSplitComputation (true);

        // The first hop starts at the first sample; the second stretcher's second hop starts
        // inside its third block, so its deadline lies further on.
        const auto blocks = s == 0 ? 1 : 3;

        for (int b = 0; b < blocks; ++b)
        {
            st.process (in, out);

            // Earlier hops are computed in full, so that just the hop started in the last block is
            // left pending and no deadline passes with steps outstanding, which would count as
            // forced.
            if (b < blocks - 1)
                while (st.runNextStep()) {}
        }
    }

    auto& near = *stretchers[0];
    auto& far = *stretchers[1];
    ASSERT_GT (near.getPendingSteps(), 0);
    ASSERT_GT (far.getPendingSteps(), 0);
    ASSERT_LT (near.getSamplesBeforeHopIsNeeded(), far.getSamplesBeforeHopIsNeeded());

    SplitStepScheduler scheduler;
    // The far one goes in first, so that serving the near one first cannot come from the order of
    // adding.
    scheduler.add (far);
    scheduler.add (near);
    ASSERT_EQ (scheduler.size(), 2);

    const auto nearSteps = near.getPendingSteps();
    const auto farSteps = far.getPendingSteps();
    // Worked out before run(), which uses up the pending steps this number is based on.
    const auto expected = SplitStepScheduler::stepsToRun (&scheduler[0], 2, block, false, 0);
    const auto ran = scheduler.run (block, false, 0);

    EXPECT_EQ (ran, juce::jmin (expected, nearSteps + farSteps));
    EXPECT_EQ (near.getPendingSteps(), juce::jmax (0, nearSteps - ran)) << "the near deadline is served first";
    // The far stretcher gets what the near one leaves over: with 10 near steps and 12 run, near
    // drops to 0 and far loses 2.
    EXPECT_EQ (far.getPendingSteps(), farSteps - juce::jmax (0, ran - nearSteps));
    EXPECT_EQ (near.forcedSteps + far.forcedSteps, 0) << "scheduled steps are not forced";
}

TEST (SplitStepScheduler, TakesOnlyStretchersWithStepsPendingUpToItsCapacity)
{
    VoiceTimeStretcher idle (1);
    idle.prepare (2, 48000.0f);
    idle.setSplitComputation (true);

    SplitStepScheduler scheduler;
    scheduler.add (idle);
    EXPECT_EQ (scheduler.size(), 0) << "no hop started";

    juce::AudioBuffer<float> in (2, 64), out (2, 64);
    in.clear();
    in.setSample (0, 10, 0.5f);
    idle.process (in, out);
    ASSERT_GT (idle.getPendingSteps(), 0);

    // The same stretcher is added again and again, as duplicates are not filtered out; the three
    // calls past the capacity are ignored.
    for (int i = 0; i < SplitStepScheduler::capacity + 3; ++i)
        scheduler.add (idle);

    EXPECT_EQ (scheduler.size(), SplitStepScheduler::capacity);
    scheduler.clear();
    EXPECT_EQ (scheduler.size(), 0);
}

TEST (SplitStepScheduler, AStretcherLeftAloneCatchesUpOnceAtItsDeadline)
{
    VoiceTimeStretcher stretcher (7);
    stretcher.prepare (2, 48000.0f);
    stretcher.setSplitComputation (true);
    juce::AudioBuffer<float> in (2, 512), out (2, 512);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            in.setSample (c, i, 0.5f * std::sin (0.02f * (float) i));

    stretcher.process (in, out);
    const auto pending = stretcher.getPendingSteps();
    ASSERT_GT (pending, 0);
    // The first hop's result is needed 1440 samples after its start, so one block leaves 928 and a
    // second 416. The third block ends at sample 1536, past the deadline, so process() has to
    // finish the steps itself.
    EXPECT_EQ (stretcher.getSamplesBeforeHopIsNeeded(), 1440 - 512);

    stretcher.process (in, out);
    EXPECT_EQ (stretcher.catchUps, 0) << "the deadline lies in the third block";

    stretcher.process (in, out);
    EXPECT_EQ (stretcher.forcedSteps, pending);
    EXPECT_EQ (stretcher.catchUps, 1);
}
