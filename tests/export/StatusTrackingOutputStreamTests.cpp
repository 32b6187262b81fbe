/*
 * Checks a stream that reports write trouble through a bool owned by the caller. Most cases write
 * inside an inner block, so the stream is destroyed before the flag is read; the flag sits outside
 * that block because it has to outlive the stream. Real files and the Linux device /dev/full
 * provide the failures.
 */
#include "ExportTestKit.h"

#include "export/writers/StatusTrackingOutputStream.h"

#include <gtest/gtest.h>

using namespace SafeAudioFileStreams;
using ExportTestKit::TestFolder;

namespace
{
    void writeBytes (juce::OutputStream& stream, int count, char value = 'a')
    {
        juce::HeapBlock<char> bytes ((size_t) count);
        std::fill (bytes.get(), bytes.get() + count, value);
        stream.write (bytes.get(), (size_t) count);
    }
}

TEST (StatusTrackingOutputStream, AFileCutShortBehindTheStreamsBackRaisesTheFlag)
{
    const TestFolder folder;
    bool failed = false;
    {
        auto stream = openStatusTrackingStream (folder / "out.bin", &failed);
        ASSERT_NE (stream, nullptr);
        writeBytes (*stream, 1000);
        stream->flush();
        ASSERT_FALSE (failed);

        // The flush has already put all 1,000 bytes on disk, so cutting the file to 10 loses data
        // the stream counts as written. Locals die in reverse order, which closes the truncator
        // before the stream.
        juce::FileOutputStream truncator (folder / "out.bin");
        truncator.setPosition (10);
        truncator.truncate();
    }

    EXPECT_TRUE (failed);
}

TEST (StatusTrackingOutputStream, RewritingAHeaderKeepsTheHighestPositionAndEveryByte)
{
    const TestFolder folder;
    bool failed = false;
    {
        auto stream = openStatusTrackingStream (folder / "out.bin", &failed);
        writeBytes (*stream, 1000);
        EXPECT_TRUE (stream->setPosition (0));
        writeBytes (*stream, 10, 'h');
        // No explicit flush: the destructor writes what is pending.
    }

    EXPECT_FALSE (failed);
    EXPECT_EQ ((folder / "out.bin").getSize(), 1000);
    // Ten h over the first ten of 1,000 a: the eleventh character shows that the rewrite stopped
    // where it should.
    EXPECT_TRUE ((folder / "out.bin").loadFileAsString().startsWith ("hhhhhhhhhha"));
}

TEST (StatusTrackingOutputStream, AFullDeviceRaisesTheFlagAndANullFlagIsAllowed)
{
    if (! juce::File ("/dev/full").exists())
        GTEST_SKIP() << "/dev/full is not available";

    bool failed = false;
    {
        auto stream = openStatusTrackingStream (juce::File ("/dev/full"), &failed);
        ASSERT_NE (stream, nullptr);
        writeBytes (*stream, 40000);   // past the buffer, so the device sees it
    }
    EXPECT_TRUE (failed);

    // With no flag to inspect, this half passes by getting through the failed writes, the flush
    // and the destructor without crashing.
    auto unwatched = openStatusTrackingStream (juce::File ("/dev/full"), nullptr);
    ASSERT_NE (unwatched, nullptr);
    writeBytes (*unwatched, 40000);
    unwatched->flush();
}

TEST (StatusTrackingOutputStream, AFileThatCannotBeOpenedGivesNoStream)
{
    bool failed = false;
    EXPECT_EQ (openStatusTrackingStream (juce::File ("/nonexistent-folder/out.bin"), &failed), nullptr);
    // The null result alone reports a failed open; the flag is kept for streams that exist.
    EXPECT_FALSE (failed);
}
