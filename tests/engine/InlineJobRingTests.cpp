#include "engine/voice/InlineJobRing.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

// Plain C++ (no framework): these also run under ThreadSanitizer.

// Three jobs wait; each posts a follow-up into the same ring when it runs (as a task posted from
// the audio thread does). A limit counts the jobs run, so a drain limited to what was pending at
// its start leaves the follow-ups for the next drain.
TEST (InlineJobRing, ADrainRunsAtMostItsLimitAndJobsPushedMeanwhileWait)
{
    constexpr auto unlimited = std::numeric_limits<int>::max();

    // ran: what the drain runs; pendingAfter: what then waits; thenRan: what the next drain
    // without a limit runs.
    struct Row { const char* name; int limit; std::vector<int> ran; int pendingAfter; std::vector<int> thenRan; };
    const Row rows[] = {
        { "limited to the pending jobs: the follow-ups wait", 3,         { 0, 1, 2 },                3, { 100, 101, 102 } },
        { "a smaller limit: the rest wait in order",          2,         { 0, 1 },                   3, { 2, 100, 101, 102 } },
        { "no job",                                           0,         {},                         3, { 0, 1, 2, 100, 101, 102 } },
        { "no limit: runs until the ring is empty",           unlimited, { 0, 1, 2, 100, 101, 102 }, 0, {} },
    };

    for (const auto& row : rows)
    {
        InlineJobRing ring;
        std::vector<int> ran;

        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (ring.push ([&ring, &ran, i]
            {
                ran.push_back (i);
                ring.push ([&ran, i] { ran.push_back (100 + i); });
            }));

        EXPECT_EQ (ring.drain (row.limit), (int) row.ran.size()) << row.name;
        EXPECT_EQ (ran, row.ran) << row.name;
        EXPECT_EQ (ring.getNumPending(), row.pendingAfter) << row.name;

        ran.clear();
        ring.drain();
        EXPECT_EQ (ran, row.thenRan) << row.name;
        EXPECT_EQ (ring.getNumPending(), 0) << row.name;
    }
}

// A job that posts its successor keeps a drain without a limit going, across more jobs than the
// ring has slots.
TEST (InlineJobRing, AnUnlimitedDrainFollowsAChainPastTheRingsSize)
{
    constexpr int chainLength = 3 * InlineJobRing::capacity;

    InlineJobRing ring;
    int ran = 0;

    struct Link
    {
        InlineJobRing* ring;
        int* ran;

        void operator()() const
        {
            if (++*ran < chainLength)
                ring->push (Link { ring, ran });
        }
    };

    ASSERT_TRUE (ring.push (Link { &ring, &ran }));

    EXPECT_EQ (ring.drain(), chainLength);
    EXPECT_EQ (ran, chainLength);
    EXPECT_EQ (ring.getNumPending(), 0);
}
