#include "ui/rack/CompressorActivityHistory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The meter ring's hand-over from the audio thread to the activity graph: the writer stores
// entries, then the index with release order; the reader loads the index with acquire order, then
// the entries. Run under ThreadSanitizer too.

namespace
{
// Entry k of the stream carries a count of its own (k, wrapping before floats lose whole numbers)
// as its level and as its gain, so a reader can tell whole entries of the stream apart.
constexpr int countWraps = 1000000;

float countOf (long long k) { return (float) (k % countWraps); }

void writeEntries (CompressorMeterRings::Track& ring, long long first, int count)
{
    auto index = ring.writtenIndex();

    for (auto k = first; k < first + count; ++k)
        index = ring.put (index, countOf (k), -countOf (k) / 1000.0f);

    ring.publish (index);
}
}

TEST (CompressorRingHandOver, AReaderSeesWholeEntriesInOrderWhileTheWriterRuns)
{
    CompressorMeterRings rings;
    rings.reset();
    auto& ring = rings.tracks[3];
    std::atomic<bool> done { false };
    std::atomic<int> updates { 0 };
    constexpr int minimumBlocks = 20000, perBlock = 3, wantedUpdates = 20;
    long long blocks = 0;   // the writer's; read once it has joined

    // The writer runs on until the reader has taken a few updates, however the threads are paced.
    std::thread writer ([&]
    {
        for (; blocks < minimumBlocks || updates.load() < wantedUpdates; ++blocks)
            writeEntries (ring, blocks * perBlock, perBlock);

        done = true;
    });

    CompressorActivityHistory history;

    while (! done.load())
    {
        if (! history.update (ring, 8))
            continue;

        ++updates;

        // Every value read is one the writer stored whole, or the ring's initial silence.
        for (int i = 0; i < history.getPointCount(); ++i)
        {
            const auto level = history.inputAt (i);
            const auto written = level == CompressorMeterRings::silentDb
                              || (level >= 0.0f && level < (float) countWraps && level == (float) (int) level);
            EXPECT_TRUE (written) << level;
        }
    }

    writer.join();
    EXPECT_GE (updates.load(), wantedUpdates);

    // Quiet again: the last update holds the newest entries, oldest first.
    history.update (ring, 8);
    const auto total = blocks * perBlock;
    EXPECT_FLOAT_EQ (history.inputAt (7), countOf (total - 1));
    EXPECT_FLOAT_EQ (history.gainAt (7), -countOf (total - 1) / 1000.0f);
    EXPECT_FLOAT_EQ (history.inputAt (0), countOf (total - 8));
}
