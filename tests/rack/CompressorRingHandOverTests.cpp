#include "ui/rack/CompressorActivityHistory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The meter ring's hand-over from the audio thread to the activity graph: the writer stores
// entries, then the index with release order; the reader loads the index with acquire order, then
// the entries. Run under ThreadSanitizer too.

namespace
{
// Entry k of the stream carries k as its level and -k / 1000 as its gain, so a reader can tell
// that what it read belongs to what the index promised.
void writeEntries (CompressorMeterRings::Track& ring, int first, int count)
{
    auto index = ring.writtenIndex();

    for (int k = first; k < first + count; ++k)
        index = ring.put (index, (float) k, -(float) k / 1000.0f);

    ring.publish (index);
}
}

TEST (CompressorRingHandOver, AReaderSeesWholeEntriesInOrderWhileTheWriterRuns)
{
    CompressorMeterRings rings;
    rings.reset();
    auto& ring = rings.tracks[3];
    std::atomic<bool> done { false };
    constexpr int blocks = 20000, perBlock = 3;

    std::thread writer ([&]
    {
        for (int b = 0; b < blocks; ++b)
            writeEntries (ring, b * perBlock, perBlock);

        done = true;
    });

    CompressorActivityHistory history;
    int updates = 0;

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
                              || (level >= 0.0f && level < (float) (blocks * perBlock) && level == (float) (int) level);
            EXPECT_TRUE (written) << level;
        }
    }

    writer.join();
    EXPECT_GT (updates, 0);

    // Quiet again: the last update holds the newest entries, oldest first.
    history.update (ring, 8);
    const auto newest = (float) (blocks * perBlock - 1);
    EXPECT_FLOAT_EQ (history.inputAt (7), newest);
    EXPECT_FLOAT_EQ (history.gainAt (7), -newest / 1000.0f);
    EXPECT_FLOAT_EQ (history.inputAt (0), newest - 7.0f);
}
