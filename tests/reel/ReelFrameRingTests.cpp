/*
 * Checks a ring of eight frame images that a writer claims and publishes with time stamps and a
 * reader frees in order. Claiming alone moves nothing: a slot counts as waiting once it is
 * published.
 */
#include "reel/ReelFrameRing.h"

#include <gtest/gtest.h>

TEST (ReelFrameRing, AFrameIsDueAtOnceThenEverySixtiethOfASecond)
{
    ReelFrameRing ring;
    EXPECT_TRUE (ring.isFrameDue (0.0));
    ring.publish (ring.claimWriteSlot(), 1.0);
    EXPECT_FALSE (ring.isFrameDue (1.0 + 0.5 / 60.0));
    EXPECT_TRUE (ring.isFrameDue (1.0 + 1.0 / 60.0));
}

TEST (ReelFrameRing, SevenFramesWaitAtMostAndTheReaderFreesSlots)
{
    ReelFrameRing ring;

    for (int frame = 0; frame < 7; ++frame)
    {
        const auto slot = ring.claimWriteSlot();
        ASSERT_EQ (slot, frame);
        ring.publish (slot, frame / 30.0);
    }

    EXPECT_EQ (ring.getNumWaiting(), 7);
    // Slots 0 to 6 wait and the write index is 7; stepping on to 0 would meet the read index,
    // which is how an empty ring looks.
    EXPECT_EQ (ring.claimWriteSlot(), -1) << "one slot always stays empty";

    ring.release (2);
    EXPECT_EQ (ring.getNumWaiting(), 5);
    EXPECT_EQ (ring.slotAfterRead (0), 2);
    EXPECT_EQ (ring.getTime (ring.slotAfterRead (0)), 2 / 30.0);

    // The writer wraps to slot 0 after the last slot.
    ring.publish (ring.claimWriteSlot(), 7 / 30.0);
    EXPECT_EQ (ring.writeIndex.load(), 0);
    ring.publish (ring.claimWriteSlot(), 8 / 30.0);
    EXPECT_EQ (ring.claimWriteSlot(), -1);
    EXPECT_EQ (ring.getNumWaiting(), 7);
}

TEST (ReelFrameRing, ImagesAreKeptForTheSameSizeAndRemadeForAnother)
{
    ReelFrameRing ring;
    EXPECT_FALSE (ring.prepareImages (54, 96));
    const auto first = ring.getImage (0);
    EXPECT_TRUE (ring.prepareImages (54, 96));
    EXPECT_EQ (ring.getImage (0), first) << "the same eight images serve the next session";
    // The result tells whether the old images were kept, so a first call and a new size both give
    // false.
    EXPECT_FALSE (ring.prepareImages (108, 192));
    EXPECT_EQ (ring.getImage (7).getWidth(), 108);
}
