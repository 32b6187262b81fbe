/*
 * Creates two rings through CaptureRingRegion and maps the first again by name, as a reader would,
 * to check its header, its format announcements and what is left after the name is unlinked.
 */
#include "capture_helper/CaptureRingRegion.h"
#include "shared/TavikSharedMemory.h"

#include <gtest/gtest.h>

using namespace TavikCaptureIpc;

TEST (CaptureRingRegion, ARingIsCreatedUnderAFreshNameReadyForAReader)
{
    TavikCapture::CaptureRingRegion first, second;
    ASSERT_TRUE (first.create());
    ASSERT_TRUE (second.create());

    EXPECT_EQ (first.getName().length(), 29);
    EXPECT_TRUE (first.getName().startsWith ("/qcb."));
    EXPECT_NE (first.getName(), second.getName());

    TavikSharedMemory reader;
    ASSERT_TRUE (reader.openAndMap (first.getName().toStdString(), pcmRingBytes));
    const auto* ring = static_cast<const PcmRingHeader*> (reader.getAddress());
    EXPECT_EQ (ring->ready.load(), 1u);
    EXPECT_EQ (ring->capacityFrames.load(), pcmRingCapacityFrames);
    EXPECT_EQ (ring->dataOffset.load(), pcmRingDataOffset);

    // Announcing the same rate twice must still count two generations. The checks read through the
    // reader's mapping, so they also show that both mappings see the same memory.
    first.announceFormat (48000.0);
    first.announceFormat (48000.0);
    EXPECT_EQ (ring->formatGeneration.load(), 2u);
    EXPECT_EQ (ring->sampleRate.load(), 48000u);

    // Once the reader has mapped it, the name goes and the mapping stays.
    first.unlinkName();
    TavikSharedMemory late;
    EXPECT_FALSE (late.openAndMap (first.getName().toStdString(), pcmRingBytes));
    EXPECT_EQ (ring->ready.load(), 1u);
}
