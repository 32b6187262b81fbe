#include "shared/CaptureChannel.h"
#include "shared/CaptureMessages.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

using namespace TavikCaptureIpc;

namespace
{
// A channel on one end of a connected pair; the test plays the peer on the other.
struct ChannelPair
{
    ChannelPair()
    {
        int ends[2] = { -1, -1 };
        EXPECT_EQ (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        channel.attach (ends[0]);
        peer = ends[1];
    }

    ~ChannelPair() { ::close (peer); }

    int wakes = 0;
    CaptureChannel channel { [this] { ++wakes; } };
    int peer = -1;
};

juce::ValueTree iconOf (size_t bytes)
{
    juce::ValueTree icon (MessageType::processIcon);
    icon.setProperty (MessageProperty::processIconPixels, juce::MemoryBlock (bytes, true), nullptr);
    return icon;
}
}

// A peer that stops reading never holds up whoever sends: sends only queue, the IO thread writes
// what the socket takes, and a queue that reaches its cap overflows, telling the owner to drop it.
TEST (CaptureChannel, APeerThatStopsReadingOverflowsTheQueueAndBlocksNoOne)
{
    ChannelPair pair;
    const auto message = iconOf (256 * 1024);
    auto queued = 0;

    while (pair.channel.queue (message))
    {
        ++queued;
        ASSERT_TRUE (pair.channel.writeQueued());   // takes what fits, returns at once
        ASSERT_LT (queued, 1000);
    }

    EXPECT_TRUE (pair.channel.isOverflowing());
    EXPECT_GE (queued, (int) (CaptureChannel::queueLimitBytes / (256 * 1024)) - 1);
    EXPECT_EQ (pair.wakes, queued + 1);
    EXPECT_FALSE (pair.channel.queue (iconOf (16)));   // stays overflowing
}

TEST (CaptureChannel, QueuedMessagesArriveWholeAndInOrder)
{
    ChannelPair pair;
    pair.channel.queue (makeErrorReport (CaptureError::targetNotFound));
    pair.channel.queue (makeHelloOk ("00112233445566778899aabbccddeeff", 1));
    EXPECT_TRUE (pair.channel.hasQueued());
    ASSERT_TRUE (pair.channel.writeQueued());
    EXPECT_FALSE (pair.channel.hasQueued());

    // The peer's end read through a second channel.
    CaptureChannel reader ([] {});
    reader.attach (::dup (pair.peer));
    reader.reader.setPayloadLimit (CaptureFrameReader::payloadLimitAfterHello);
    std::vector<juce::ValueTree> got;
    EXPECT_TRUE (reader.readAvailable ([&] (const juce::ValueTree& m) { got.push_back (m); }));
    ASSERT_EQ (got.size(), 2u);
    EXPECT_TRUE (got[0].hasType (MessageType::errorReport));
    EXPECT_TRUE (got[1].hasType (MessageType::helloOk));

    // The channel's own end closed: the reader sees the stream end.
    pair.channel.close();
    EXPECT_FALSE (reader.readAvailable ([] (const juce::ValueTree&) {}));
}
