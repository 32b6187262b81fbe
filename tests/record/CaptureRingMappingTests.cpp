/*
 * Checks which shared-memory rings CaptureManager::mapRing takes on and which it refuses. A table
 * of hand-written headers goes straight to the manager, then the same decision is driven through
 * CaptureCompanionClient by a fake helper's messages. An accepted ring clears
 * status.captureErrorCode and starts delivery to the sink; a refused one leaves sharedMemoryFailed
 * and no ring. The last test shows that readers keep using the values copied at the check.
 */
#include "FakeCaptureHelper.h"
#include "RecordTestKit.h"

#include "support/JuceTestEnvironment.h"

#include "record/CaptureCompanionClient.h"
#include "platform/linux/PrivateFiles.h"
#include "shared/CaptureMessages.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

using namespace TavikCaptureIpc;
using RecordTestKit::TestRing;

namespace
{
struct RingCase
{
    const char* name;
    size_t regionBytes;
    // The size told to mapRing, kept apart from regionBytes, the size really created, so that the
    // two can disagree.
    int announcedBytes;
    std::uint32_t ready, capacity, channels, dataOffset;
    bool accepted;
};

// The header fields a helper would write, set by hand.
void writeHeader (PcmRingHeader* header, const RingCase& c)
{
    header->capacityFrames = c.capacity;
    header->channelCount = c.channels;
    header->dataOffset = c.dataOffset;
    header->ready = c.ready;
}

class CaptureRingMappingTest : public ::testing::Test
{
protected:
    // Declaration order matters: the monitor refers to status and sink, and the manager to the
    // monitor, so each is destroyed before what it uses.
    ExternalRecordStatus status;
    RecordTestKit::CountingSink sink;
    CaptureRingMonitor monitor { status, sink };
    CaptureManager manager { status, monitor };
};
}

TEST_F (CaptureRingMappingTest, HeaderRefusalsAndTheirEdges)
{
    constexpr auto full = (int) pcmRingBytes;
    // The edge is header plus samples: 448 + 524288 * 2 * 4 = 4194752 bytes, so that size passes
    // and 4194751 fails. With 3 channels the samples alone take 6291456 bytes. The wrapping row
    // multiplies 2^31 * 2^31 * 4 = 2^64, which is 0 in 64 bits and would seem to fit. In the row
    // announced too large, 448 + 16 * 2 * 4 = 576 bytes fit either size, so only the false size
    // can refuse it.
    const RingCase cases[] = {
        { "the helper's ring",           pcmRingBytes, full,     1, 524288, 2, 448, true },
        { "fits to the byte",            pcmRingBytes, 4194752,  1, 524288, 2, 448, true },
        { "one byte short of its data",  pcmRingBytes, 4194751,  1, 524288, 2, 448, false },
        { "shorter than a header",       447,          447,      0, 0,      0, 0,   false },
        { "header not finished",         pcmRingBytes, full,     0, 524288, 2, 448, false },
        { "capacity 0",                  pcmRingBytes, full,     1, 0,      2, 448, false },
        { "capacity 3",                  pcmRingBytes, full,     1, 3,      2, 448, false },
        { "capacity 1",                  pcmRingBytes, full,     1, 1,      2, 448, true },
        { "no channels",                 pcmRingBytes, full,     1, 1024,   0, 448, false },
        { "data inside the header",      pcmRingBytes, full,     1, 1024,   2, 447, false },
        { "data past the region",        pcmRingBytes, full,     1, 524288, 3, 448, false },
        { "announced larger than it is", 4096,         8192,     1, 16,     2, 448, false },
        { "a product that wraps to 0",   448,          448,      1, 1u << 31, 1u << 31, 448, false },
        { "a product past the region"  ,  pcmRingBytes, full,     1, 1u << 30, 1u << 4, 448, false },
        { "data past the region's end",  pcmRingBytes, full,     1, 1,      1, 0xffffff00u, false },
    };

    for (const auto& c : cases)
    {
        TestRing ring (RecordTestKit::uniqueRingName ("map"), c.regionBytes, false);
        ASSERT_NE (ring.header(), nullptr) << c.name;

        if (c.regionBytes >= sizeof (PcmRingHeader))
            writeHeader (ring.header(), c);

        // A value neither outcome leaves behind, so the 0 expected after an accepted ring proves
        // that mapRing cleared the code.
        status.captureErrorCode = 99;
        EXPECT_EQ (manager.mapRing (ring.name, c.announcedBytes), c.accepted) << c.name;
        EXPECT_EQ (status.captureErrorCode.load(), c.accepted ? 0 : (int) sharedMemoryFailed) << c.name;
        EXPECT_EQ (manager.hasRing(), c.accepted) << c.name;

        // The plug-in never removes a name it did not make.
        const auto fd = ::shm_open (ring.name.c_str(), O_RDONLY, 0);
        EXPECT_GE (fd, 0) << c.name;
        ::close (fd);

        // Runs after refusals as well, so every row starts with no ring mapped.
        manager.unmapRing();
    }
}

TEST_F (CaptureRingMappingTest, ARegionOthersMayWriteIsNeverMapped)
{
    TestRing ring (RecordTestKit::uniqueRingName ("open"));
    const auto fd = ::shm_open (ring.name.c_str(), O_RDWR, 0);
    ASSERT_GE (fd, 0);
    // The ring is otherwise a normal initialised one, so the mode alone causes the refusal. fchmod
    // sets the bits exactly, where a mode given at creation would be cut by the umask.
    ASSERT_EQ (::fchmod (fd, 0666), 0);
    ::close (fd);

    EXPECT_FALSE (manager.mapRing (ring.name, (int) pcmRingBytes));
    EXPECT_EQ (status.captureErrorCode.load(), (int) sharedMemoryFailed);
    EXPECT_FALSE (manager.hasRing());
}

TEST_F (CaptureRingMappingTest, TheClientConfirmsOnlyAnAcceptedRing)
{
    PrivateTemporaryFolder folder ("tavik-record-map-");
    const auto rendezvous = folder.getFolder().getChildFile ("rendezvous");
    // The fake writes the rendezvous file in its constructor, so port and token are there before
    // the client looks for them.
    FakeCaptureHelper fake (rendezvous);
    CaptureCompanionClient client (status, manager);
    client.rendezvousFile = [rendezvous] { return rendezvous; };
    client.helperProgram = [] { return juce::File ("/bin/true"); };
    client.startSession();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return fake.take (MessageType::hello).isValid(); }, 10000));
    fake.send (makeHelloOk ("s", 1));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return client.isSessionOpen(); }, 10000));

    // Left uninitialised, so its ready field is still 0 and the check refuses it although the size
    // is right.
    TestRing refused (RecordTestKit::uniqueRingName ("cli"), pcmRingBytes, false);
    fake.send (makeSharedMemoryReady (juce::String (refused.name), (int) pcmRingBytes));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return status.captureErrorCode.load() == (int) sharedMemoryFailed; }, 10000));

    TestRing good (RecordTestKit::uniqueRingName ("cli"));
    fake.send (makeSharedMemoryReady (juce::String (good.name), (int) pcmRingBytes));
    juce::ValueTree mapped;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (mapped = fake.take (MessageType::sharedMemoryMapped)).isValid(); }, 10000));
    EXPECT_EQ ((int) mapped[MessageProperty::sharedMemoryRole], 0);
    EXPECT_EQ ((int) mapped[MessageProperty::protocolVersion], 3);
    EXPECT_EQ (status.captureErrorCode.load(), 0);
    EXPECT_TRUE (manager.hasRing());
    // take() removes what it returns, so a second confirmation here would mean the refused ring
    // had been confirmed too.
    EXPECT_FALSE (fake.take (MessageType::sharedMemoryMapped).isValid());

    // A malformed announcement changes nothing.
    fake.send (makeSharedMemoryReady ({}, (int) pcmRingBytes));
    // Serves as a marker: it follows the malformed announcement on the same connection, so once
    // its code shows up the announcement has been dealt with.
    fake.send (makeErrorReport (targetNotFound));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return status.captureErrorCode.load() == (int) targetNotFound; }, 10000));
    EXPECT_TRUE (manager.hasRing());

    client.closeSession();
    EXPECT_FALSE (manager.hasRing());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return fake.take (MessageType::shutdownSession).isValid(); }, 10000));
}

TEST (CaptureRingCheckTest, ARegionTooSmallForAHeaderIsNeverRead)
{
    alignas (PcmRingHeader) std::uint8_t bytes[448] {};
    // The array holds a full 448-byte header, so this write stays inside it; only the length
    // passed below is one byte short.
    reinterpret_cast<PcmRingHeader*> (bytes)->ready = 1;
    EXPECT_FALSE (pcmRingCheck (bytes, 447).has_value());
    EXPECT_FALSE (pcmRingCheck (nullptr, pcmRingBytes).has_value());
}

// The helper can rewrite the header at any time: what the monitor and the panel index with are the
// copies the check took, so a header that later claims a larger ring or data elsewhere moves no read.
TEST_F (CaptureRingMappingTest, AHeaderRewrittenAfterTheCheckMovesNothingTheReadersTouch)
{
    TestRing ring (RecordTestKit::uniqueRingName ("late"));
    // Taken before the header is overwritten, because view() runs the check on the header as it
    // stands at that moment.
    const auto writer = ring.view();
    pcmRingAnnounceFormat (ring.header(), 48000.0);
    ASSERT_TRUE (manager.mapRing (ring.name, (int) pcmRingBytes));
    const auto checked = manager.getRing();

    auto* header = ring.header();
    header->capacityFrames = 1u << 31;
    header->channelCount = 1u << 31;
    header->dataOffset = 0xfffff000u;

    const std::vector<float> block (48000 * 2, 0.5f);
    ASSERT_TRUE (pcmRingPushInterleaved (writer, block.data(), 48000, 2, 0));
    // Nothing here starts the monitor by hand: mapRing did. 2880 frames are 60 ms at 48 kHz, and
    // reaching them shows that reading goes on with the copied layout.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return sink.written.load() >= 2880; }, 10000));

    const auto after = manager.getRing();
    EXPECT_EQ (after.capacity, checked.capacity);
    EXPECT_EQ (after.channels, checked.channels);
    EXPECT_EQ (after.dataOffset, (std::uint32_t) pcmRingDataOffset);
    manager.unmapRing();
}
