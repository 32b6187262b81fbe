/*
 * Exercises the sample ring on heap memory laid out like the shared region. SetUp() initialises
 * the header and keeps the view that pcmRingCheck() returns; pushFrames() writes samples whose
 * values name their frame and channel, and slot() reads them back, so a misplaced copy shows up as
 * a wrong number. Tests set header fields directly to reach a full ring, a wrapping index or a
 * rewritten header without pushing billions of frames. The indexes are running 32-bit frame
 * counts: their difference is what is unread, their low bits choose the slot. Tests with several
 * cases call SetUp() again for each.
 */
#include "shared/PcmRing.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace TavikCaptureIpc;

// Two processes read this header through their own mappings, so its layout is a contract between
// them, and a moved field stops the build here. The indexes, the attached flag, the block counters
// and the statistics each begin at a multiple of 64, which keeps fields with different writers out
// of one 64-byte stretch.
static_assert (offsetof (PcmRingHeader, ready) == 0);
static_assert (offsetof (PcmRingHeader, formatGeneration) == 4);
static_assert (offsetof (PcmRingHeader, sampleRate) == 8);
static_assert (offsetof (PcmRingHeader, channelCount) == 12);
static_assert (offsetof (PcmRingHeader, capacityFrames) == 16);
static_assert (offsetof (PcmRingHeader, dataOffset) == 20);
static_assert (offsetof (PcmRingHeader, writeIndex) == 64);
static_assert (offsetof (PcmRingHeader, readIndex) == 128);
static_assert (offsetof (PcmRingHeader, monitorIndex) == 192);
static_assert (offsetof (PcmRingHeader, consumerAttached) == 256);
static_assert (offsetof (PcmRingHeader, droppedBlocks) == 320);
static_assert (offsetof (PcmRingHeader, pushedBlocks) == 324);
static_assert (offsetof (PcmRingHeader, statsSequence) == 384);
static_assert (offsetof (PcmRingHeader, totalFramesLow) == 388);
static_assert (offsetof (PcmRingHeader, totalFramesHigh) == 392);
static_assert (offsetof (PcmRingHeader, lastTimestampLow) == 396);
static_assert (offsetof (PcmRingHeader, lastTimestampHigh) == 400);

namespace
{
constexpr std::uint32_t capacity = pcmRingCapacityFrames;

// A sample value that names its frame and channel.
float tag (std::uint32_t frame, std::uint32_t channel) { return (float) (frame % 1000000) + 0.25f * (float) channel; }

// Frame by frame: firstFrame 100 with two channels gives 100, 100.25, 101, 101.25. Values below a
// million in quarter steps are exact in a float, so the tests may compare with EXPECT_EQ, and the
// frames of one full ring all differ.
std::vector<float> interleaved (std::uint32_t firstFrame, std::uint32_t numFrames, std::uint32_t channels)
{
    std::vector<float> samples;

    for (std::uint32_t f = 0; f < numFrames; ++f)
        for (std::uint32_t c = 0; c < channels; ++c)
            samples.push_back (tag (firstFrame + f, c));

    return samples;
}

class PcmRingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Needed although the region starts zeroed: tests call SetUp() between cases, and samples
        // or counters of the previous case would show through.
        std::fill_n (region.get(), pcmRingBytes / 8, 0);
        ring = reinterpret_cast<PcmRingHeader*> (region.get());
        pcmRingInitialise (ring);
        // Must follow the initialisation, since a ring that is not ready fails the check and there
        // would be no view to dereference.
        view = *pcmRingCheck (ring, pcmRingBytes);
    }

    float slot (std::uint32_t index, std::uint32_t channel) const
    {
        // The capacity is a power of two, so the mask is a modulo: index 524293 reads slot 5. The
        // constant is used instead of the header's field, so a test that rewrites the header still
        // reads the true slots.
        return view.samples[(std::size_t) (index & (capacity - 1)) * pcmRingChannelCount + channel];
    }

    bool pushFrames (std::uint32_t firstFrame, std::uint32_t numFrames, std::uint32_t channels = 2)
    {
        const auto samples = interleaved (firstFrame, numFrames, channels);
        return pcmRingPushInterleaved (view, samples.data(), numFrames, channels, 0);
    }

    // Unread frames are writeIndex - readIndex modulo 2^32. The attached flag is what makes the
    // read index limit the writer; without it old frames are overwritten.
    void attachAt (std::uint32_t writeIndex, std::uint32_t readIndex)
    {
        ring->writeIndex = writeIndex;
        ring->readIndex = readIndex;
        ring->consumerAttached = 1;
    }

    // Zero-filled as the helper creates it; 8-byte aligned like a mapping.
    std::unique_ptr<std::uint64_t[]> region { new std::uint64_t[pcmRingBytes / 8]() };
    PcmRingHeader* ring = nullptr;
    PcmRingView view;
};
}

TEST_F (PcmRingTest, InitialisationWritesTheFormatAndReadyLast)
{
    EXPECT_EQ (ring->ready.load(), 1u);
    EXPECT_EQ (ring->capacityFrames.load(), 524288u);
    EXPECT_EQ (ring->channelCount.load(), 2u);
    EXPECT_EQ (ring->dataOffset.load(), 448u);
    EXPECT_EQ (ring->sampleRate.load(), 0u);
    EXPECT_EQ (ring->formatGeneration.load(), 0u);
    EXPECT_EQ (reinterpret_cast<char*> (view.samples) - reinterpret_cast<char*> (ring), 448);
    // 448 bytes of header + 524288 frames x 2 channels x 4 bytes.
    EXPECT_EQ (pcmRingBytes, (std::size_t) 4194752);
}

TEST_F (PcmRingTest, AnEmptyPushChangesNothing)
{
    pushFrames (0, 5);
    // A snapshot of the whole header after a real push, so that any counter, index or timestamp
    // touched by the empty pushes shows in the comparison below.
    std::vector<char> before (reinterpret_cast<char*> (ring), reinterpret_cast<char*> (ring) + pcmRingDataOffset);

    EXPECT_TRUE (pushFrames (5, 0));
    float silence[2] = {};
    const float* planes[] = { silence };
    EXPECT_TRUE (pcmRingPush (view, planes, 0, 1, 99));
    // Having no frames counts before the missing samples and channels: with two frames, either one
    // gets the block refused.
    EXPECT_TRUE (pcmRingPushInterleaved (view, nullptr, 0, 0, 99));

    EXPECT_EQ (std::memcmp (before.data(), ring, pcmRingDataOffset), 0);
}

TEST_F (PcmRingTest, ABlockLargerThanTheRingIsRefusedEvenWithoutAConsumer)
{
    // With no consumer there is no unread frame to protect, but a block of capacity + 1 would
    // overwrite its own first frame.
    EXPECT_FALSE (pushFrames (0, capacity + 1));
    EXPECT_EQ (ring->droppedBlocks.load(), 1u);
    EXPECT_EQ (ring->writeIndex.load(), 0u);

    attachAt (0, 0);
    // An empty ring takes exactly its capacity, so no slot is held back to tell full from empty.
    EXPECT_TRUE (pushFrames (0, capacity));
    EXPECT_EQ (ring->writeIndex.load(), capacity);
    EXPECT_EQ (ring->pushedBlocks.load(), 1u);
    EXPECT_EQ (slot (capacity - 1, 1), tag (capacity - 1, 1));
}

TEST_F (PcmRingTest, AnAttachedConsumersUnreadFramesAreNeverOverwritten)
{
    struct Case { const char* name; std::uint32_t writeIndex; std::uint32_t frames; bool accepted; };
    const Case cases[] = {
        { "11 into room for 10", 1000, 11, false },
        { "10 into room for 10", 1000, 10, true },
        { "11 into room for 10, indexes about to wrap", 0xfffffff0u, 11, false },
        { "10 into room for 10, indexes about to wrap", 0xfffffff0u, 10, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        // Leaves capacity - 10 frames unread and so room for 10. For writeIndex 1000 the read
        // index falls below zero and becomes 4294444018; the unsigned difference still comes out
        // right.
        attachAt (c.writeIndex, c.writeIndex - capacity + 10);

        EXPECT_EQ (pushFrames (0, c.frames), c.accepted);
        // A refused block is refused whole: the index does not advance by the part that would have
        // fitted.
        EXPECT_EQ (ring->writeIndex.load(), c.accepted ? c.writeIndex + c.frames : c.writeIndex);
        EXPECT_EQ (ring->droppedBlocks.load(), c.accepted ? 0u : 1u);
        EXPECT_EQ (ring->pushedBlocks.load(), c.accepted ? 1u : 0u);
    }
}

TEST_F (PcmRingTest, WithoutAConsumerTheOldestFramesAreOverwritten)
{
    // 128 blocks of 4096 fill the ring exactly, and the last pass pushes the remaining 5 frames
    // over the oldest ones.
    for (std::uint32_t frame = 0; frame < capacity + 5; frame += 4096)
        ASSERT_TRUE (pushFrames (frame, std::min<std::uint32_t> (4096, capacity + 5 - frame)));

    // A reader at frame 0 is more than a ring behind: slots 0..4 hold frames capacity..capacity+4.
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ (slot (i, 0), tag (capacity + i, 0));

    // The first slot beyond the overwritten ones still holds its frame from the first round.
    EXPECT_EQ (slot (5, 0), tag (5, 0));
    EXPECT_EQ (ring->droppedBlocks.load(), 0u);
}

TEST_F (PcmRingTest, ABlockAtTheRingsEndIsSplitAndContinuesAtSlotZero)
{
    for (const auto channels : { 2u, 1u })   // the byte copy and the channel-wise copy
    {
        SCOPED_TRACE (channels);
        SetUp();
        // Three slots are left before the end, so of 8 frames three go to the last slots and five
        // to slots 0 to 4.
        ring->writeIndex = capacity - 3;
        ASSERT_TRUE (pushFrames (0, 8, channels));

        for (std::uint32_t f = 0; f < 8; ++f)
            EXPECT_EQ (slot (capacity - 3 + f, 1), channels == 2 ? tag (f, 1) : tag (f, 0)) << f;

        EXPECT_EQ (slot (5, 0), 0.0f);   // nothing past the block
        // The index keeps counting past the capacity; it is reduced to a slot only when samples
        // are placed or read.
        EXPECT_EQ (ring->writeIndex.load(), capacity + 5);
    }
}

TEST_F (PcmRingTest, SourceChannelsMapOntoTheRingsTwo)
{
    // The left slot is expected to hold channel 0 in all cases. With four channels a wrong step
    // between frames would show as well, because the tags of the next frame would not match.
    struct Case { const char* name; std::uint32_t channels; std::uint32_t sourceOfRightChannel; };
    const Case cases[] = { { "mono fills both", 1, 0 }, { "stereo as it is", 2, 1 }, { "four keep the first two", 4, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        ASSERT_TRUE (pushFrames (0, 6, c.channels));

        for (std::uint32_t f = 0; f < 6; ++f)
        {
            EXPECT_EQ (slot (f, 0), tag (f, 0));
            EXPECT_EQ (slot (f, 1), tag (f, c.sourceOfRightChannel));
        }
    }
}

TEST_F (PcmRingTest, PlanarInputWritesZerosForAMissingPlane)
{
    const float left[] = { 1.0f, 2.0f, 3.0f };
    const float right[] = { -1.0f, -2.0f, -3.0f };
    // Starts at the last slot, so the first block is split after one frame and the planar copy has
    // to continue at slot 0.
    ring->writeIndex = capacity - 1;

    const float* const mono[] = { left };
    ASSERT_TRUE (pcmRingPush (view, mono, 3, 1, 1));
    // A null plane gives silence on the right, whereas the one-channel block above repeats its
    // plane on both sides.
    const float* const silentRight[] = { left, nullptr };
    ASSERT_TRUE (pcmRingPush (view, silentRight, 3, 2, 2));
    // The third plane is ignored; the expected values hold just the first two.
    const float* const stereo[] = { left, right, left };
    ASSERT_TRUE (pcmRingPush (view, stereo, 3, 3, 3));

    const float expected[9][2] = { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 1, 0 }, { 2, 0 }, { 3, 0 }, { 1, -1 }, { 2, -2 }, { 3, -3 } };

    for (std::uint32_t f = 0; f < 9; ++f)
    {
        EXPECT_EQ (slot (capacity - 1 + f, 0), expected[f][0]) << f;
        EXPECT_EQ (slot (capacity - 1 + f, 1), expected[f][1]) << f;
    }
}

TEST_F (PcmRingTest, AnInterleavedBlockWithoutSamplesOrChannelsIsRefused)
{
    const float samples[4] = {};
    EXPECT_FALSE (pcmRingPushInterleaved (view, nullptr, 2, 2, 0));
    EXPECT_FALSE (pcmRingPushInterleaved (view, samples, 2, 0, 0));
    EXPECT_EQ (ring->droppedBlocks.load(), 2u);
    EXPECT_EQ (ring->writeIndex.load(), 0u);
    // Refused blocks count as dropped but leave the statistics alone.
    EXPECT_EQ (ring->statsSequence.load(), 0u);
}

TEST_F (PcmRingTest, TheWriteIndexWrapsAt2To32WithoutDisturbingSlotsOrRoom)
{
    attachAt (0xffffffffu, 0xfffffff0u);   // 15 frames unread

    // 2^32 is a multiple of the capacity, so the wrap from 0xffffffff to 0 also steps from the
    // last slot to slot 0 and no frame is skipped.
    ASSERT_TRUE (pushFrames (100, 2));
    EXPECT_EQ (ring->writeIndex.load(), 1u);
    EXPECT_EQ (slot (capacity - 1, 0), tag (100, 0));   // frame 2^32 - 1
    EXPECT_EQ (slot (0, 0), tag (101, 0));              // frame 2^32, i.e. 0

    // 17 unread now: exactly capacity - 17 more fit.
    EXPECT_FALSE (pushFrames (0, capacity - 16));
    EXPECT_TRUE (pushFrames (0, capacity - 17));
    EXPECT_EQ (ring->writeIndex.load(), 1u + capacity - 17);
}

TEST_F (PcmRingTest, StatisticsCountEveryAcceptedFrameAndKeepTheLastTimestamp)
{
    // Close to the top of the low half, so the first push carries: 0xfffffffe + 4 leaves 2 in the
    // low half and 1 in the high one. The next 3 frames bring the total to 2^32 + 5.
    ring->totalFramesLow = 0xfffffffeu;
    ASSERT_TRUE (pushFrames (0, 4));
    const float* const mono[] = { nullptr };
    // Negative and wider than 32 bits, so the timestamp survives only if both halves and the sign
    // are put together again. The plane is null, yet its silent frames count like any others.
    ASSERT_TRUE (pcmRingPush (view, mono, 3, 1, -5000000000ll));
    EXPECT_FALSE (pushFrames (0, capacity + 1));

    const auto stats = pcmRingReadStatistics (ring);
    EXPECT_EQ (stats.totalFrames, 0xfffffffeull + 7);
    EXPECT_EQ (ring->totalFramesHigh.load(), 1u);
    EXPECT_EQ (stats.lastTimestamp, -5000000000ll);
    // Two steps for each of the two accepted blocks; the refused one adds none.
    EXPECT_EQ (ring->statsSequence.load(), 4u);
    EXPECT_EQ (ring->pushedBlocks.load(), 2u);
    EXPECT_EQ (ring->droppedBlocks.load(), 1u);
}

TEST_F (PcmRingTest, EachCaptureStartCountsAGenerationEvenAtTheSameRate)
{
    pcmRingAnnounceFormat (ring, 48000.0);
    pcmRingAnnounceFormat (ring, 48000.0);
    EXPECT_EQ (ring->formatGeneration.load(), 2u);
    EXPECT_EQ (ring->sampleRate.load(), 48000u);

    pcmRingAnnounceFormat (ring, 0.0);   // an unknown rate announces nothing
    EXPECT_EQ (ring->formatGeneration.load(), 2u);

    // The fraction is cut off, not rounded: 44100.9 is announced as 44100.
    pcmRingAnnounceFormat (ring, 44100.9);
    EXPECT_EQ (ring->sampleRate.load(), 44100u);
    EXPECT_EQ (ring->formatGeneration.load(), 3u);
}

// The plug-in maps the same region read-write, so a faulty or hostile peer can rewrite the header.
// The writer indexes only with what it checked once: a rewritten header moves no copy anywhere.
TEST_F (PcmRingTest, AHeaderRewrittenByThePeerChangesNothingTheWriterTouches)
{
    struct Case
    {
        const char* name;
        std::uint32_t capacityFrames, channelCount, dataOffset;
    };

    const Case cases[] = {
        { "data offset past the region", capacity, 2, 0xfffff000u },
        { "data offset inside the header", capacity, 2, 0 },
        { "capacity grown past the region", 1u << 30, 2, 448 },
        { "capacity not a power of two", capacity - 1, 2, 448 },
        { "capacity zero", 0, 2, 448 },
        { "channels grown past the region", capacity, 64, 448 },
        { "channels zero", capacity, 0, 448 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        // Rewritten after SetUp() has taken the view, so the push meets a header that disagrees
        // with what was checked.
        ring->capacityFrames = c.capacityFrames;
        ring->channelCount = c.channelCount;
        ring->dataOffset = c.dataOffset;
        ring->writeIndex = capacity - 8;

        ASSERT_TRUE (pushFrames (0, 4096));
        // The first 8 frames fill the slots up to the end and the other 4088 start at slot 0,
        // which puts frame 4095 in slot 4087.
        EXPECT_EQ (slot (capacity - 8, 1), tag (0, 1));
        EXPECT_EQ (slot (4087, 0), tag (4095, 0));
        EXPECT_EQ (ring->writeIndex.load(), capacity + 4088);
    }

    // Lying indices alone cannot move a copy outside the ring: placement wraps by the checked capacity.
    SetUp();
    // The difference of these indexes is far more than a ring can hold, which no honest reader
    // produces. The test accepts either outcome and asks just that the block is counted once, as
    // pushed or as dropped.
    attachAt (0xfffffff0u, 0x12345678u);
    pushFrames (0, capacity);
    EXPECT_EQ (ring->droppedBlocks.load() + ring->pushedBlocks.load(), 1u);
}

TEST (PcmRingCheckTest, OnlyARingWhoseDataLiesInsideTheRegionPasses)
{
    struct Case
    {
        const char* name;
        std::uint32_t ready, capacityFrames, channelCount, dataOffset;
        std::size_t mappedBytes;
        bool passes;
    };

    // The two wrapping cases are chosen for their arithmetic: 2^31 x 2^31 x 4 is 2^64, which is 0
    // even in 64 bits, and 2^30 x 4 is 2^32, which is 0 in 32 bits. A size computed that way would
    // seem to fit. In the last case the single mono frame takes the final 4 bytes, so its end
    // meets the region's end exactly.
    const Case cases[] = {
        { "the helper's ring", 1, capacity, 2, 448, pcmRingBytes, true },
        { "a byte short", 1, capacity, 2, 448, pcmRingBytes - 1, false },
        { "not ready", 0, capacity, 2, 448, pcmRingBytes, false },
        { "capacity x channels x 4 wraps to 0", 1, 1u << 31, 1u << 31, 448, 448, false },
        { "capacity x 4 wraps to 0", 1, 1u << 30, 4, 448, pcmRingBytes, false },
        { "offset past the region", 1, 1, 1, 0xfffffff0u, pcmRingBytes, false },
        { "offset inside the header", 1, 1, 1, 447, pcmRingBytes, false },
        { "one frame at the very end", 1, 1, 1, (std::uint32_t) pcmRingBytes - 4, pcmRingBytes, true },
    };

    // One full-size region serves all cases; mappedBytes is merely the size that the check is
    // told.
    std::unique_ptr<std::uint64_t[]> region { new std::uint64_t[pcmRingBytes / 8]() };
    auto* header = reinterpret_cast<PcmRingHeader*> (region.get());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        header->ready = c.ready;
        header->capacityFrames = c.capacityFrames;
        header->channelCount = c.channelCount;
        header->dataOffset = c.dataOffset;

        const auto view = pcmRingCheck (header, c.mappedBytes);
        ASSERT_EQ (view.has_value(), c.passes);

        if (view.has_value())
        {
            EXPECT_EQ (view->capacityFrames, c.capacityFrames);
            EXPECT_EQ (view->channelCount, c.channelCount);
            // The sample pointer must come from the header's own offset, not from the usual 448,
            // which the last case would reveal.
            EXPECT_EQ (reinterpret_cast<char*> (view->samples) - reinterpret_cast<char*> (header), (std::ptrdiff_t) c.dataOffset);
        }
    }
}
