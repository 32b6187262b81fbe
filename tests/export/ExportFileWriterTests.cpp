/*
 * Runs ExportFileWriter on real files in a temporary folder and checks what remains on disk after
 * success, failure and a stop request. A caller configures the writer, passes buffers to
 * writeBufferChunked and ends with finish(), and the target changes only if finish() succeeds.
 * Until then the audio lies in hidden parts, which are removed when the writer is destroyed or its
 * owner thread is told to exit. The part limit is lowered before configure() so that a few
 * thousand frames cross a boundary. Whole folder listings are compared, so a leftover hidden file
 * fails a test as well.
 */
#include "ExportTestKit.h"

#include "export/writers/ExportFileWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using ExportTestKit::OwnerThread;
using ExportTestKit::TestFolder;

namespace
{
    std::unique_ptr<juce::AudioFormatReader> readerFor (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // createReaderFor hands over a raw pointer that the caller owns, null if no registered
        // format can read the file, so callers check it before use.
        return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
    }

    juce::int64 framesIn (const juce::File& file)
    {
        const auto reader = readerFor (file);
        // -1 keeps an unreadable file apart from a readable one with no frames.
        return reader != nullptr ? reader->lengthInSamples : -1;
    }

    // 16-bit stereo WAV at 44.1 kHz, the shape most cases need.
    void configureWav (ExportFileWriter& writer, const juce::File& target, bool split, juce::Thread* owner = nullptr)
    {
        writer.configure (split, target.getFullPathName(), "wav", "c", 2, 44100.0f, 16, owner);
    }

    void keepOldContent (const juce::File& file, const juce::String& text)
    {
        // A failed assert returns from this helper alone, and the calling test carries on.
        ASSERT_TRUE (file.replaceWithText (text));
    }

    // The folder holds the old file alone, as it was: nothing of the failed output is left.
    void expectOnlyTheOldFile (const TestFolder& folder, const juce::String& name, const juce::String& text)
    {
        // The list must match in full, so a hidden part left behind is caught too.
        EXPECT_EQ (folder.names(), juce::StringArray (name));
        EXPECT_EQ ((folder / name).loadFileAsString(), text);
    }
}

TEST (ExportFileWriter, AStereo24BitWavBecomesExactlyTheTargetWithItsComment)
{
    const TestFolder folder;
    ExportFileWriter writer;
    // Splitting is on, yet one file is expected: 480,000 frames of 2 channels at 3 bytes make
    // 2,880,000 bytes, far below the default limit, so the name gets no part suffix.
    writer.configure (true, (folder / "Take.wav").getFullPathName(), "wav", "Made in a test", 2, 48000.0f, 24, nullptr);

    ASSERT_TRUE (writer.writeBufferChunked (ExportTestKit::sine (2, 480000, 48000.0), 0));
    ASSERT_TRUE (writer.finish());

    EXPECT_EQ (folder.names(), juce::StringArray ("Take.wav"));
    const auto reader = readerFor (folder / "Take.wav");
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->lengthInSamples, 480000);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    // The framework's reader keeps the two INFO keys it knows; the third travels beside them.
    EXPECT_EQ (reader->metadataValues.getValue ("ICMT", {}), "Made in a test");
    EXPECT_EQ (reader->metadataValues.getValue ("CMNT", {}), "Made in a test");
}

// A requested depth that the format can't hold is replaced in configure(), before any audio is
// written: FLAC turns 32 into 24 and 8 into 16, AIFF turns 32 into 24 but keeps 8, and Opus
// reports 32 whatever was asked.
TEST (ExportFileWriter, BitDepthsAreMappedToWhatEachFormatHolds)
{
    struct Case { const char* format; int requested; int written; };
    const Case cases[] = {
        { "flac", 32, 24 }, { "flac", 24, 24 }, { "flac", 16, 16 }, { "flac", 8, 16 },
        { "aiff", 32, 24 }, { "aiff", 8, 8 },   { "aiff", 16, 16 },
        { "opus", 24, 32 }, { "opus", 16, 32 },
        { "wav", 8, 8 },    { "wav", 32, 32 },
    };

    for (const auto& c : cases)
    {
        const TestFolder folder;
        ExportFileWriter writer;
        // The ".x" is not kept, so the real path has to be asked from getOutputFile() further
        // down.
        writer.configure (false, (folder / "Depth.x").getFullPathName(), c.format, "c", 2, 44100.0f, c.requested, nullptr);
        EXPECT_EQ (writer.getBitDepth(), c.written) << c.format << " " << c.requested;

        ASSERT_TRUE (writer.writeBufferChunked (ExportTestKit::sine (2, 4410), 0)) << c.format << " " << c.requested;
        ASSERT_TRUE (writer.finish()) << c.format << " " << c.requested;

        // JUCE's basic formats include no Opus reader, so for Opus the reported depth and the
        // successful finish are all that is checked.
        if (juce::String (c.format) != "opus")
        {
            const auto reader = readerFor (writer.getOutputFile());
            ASSERT_NE (reader, nullptr) << c.format;
            EXPECT_EQ ((int) reader->bitsPerSample, c.written) << c.format << " " << c.requested;
        }
    }
}

TEST (ExportFileWriter, TheExtensionIsRebuiltFromTheFormatName)
{
    const TestFolder folder;
    ExportFileWriter writer;
    writer.configure (false, (folder / "Mix.WAV").getFullPathName(), "wav", "c", 1, 44100.0f, 16, nullptr);

    ASSERT_TRUE (writer.writeBufferChunked (ExportTestKit::sine (1, 1000), 0));
    ASSERT_TRUE (writer.finish());
    EXPECT_EQ (folder.names(), juce::StringArray ("Mix.wav"));
}

// A single buffer larger than a part is cut exactly at the limit: 2,500 frames become 1,000, 1,000
// and 500. The first part keeps the plain name and the numbering starts at "_p2".
TEST (ExportFileWriter, OneLongBufferFillsEveryPartButTheLastToTheBoundary)
{
    const TestFolder folder;
    ExportFileWriter writer;
    EXPECT_EQ (ExportFileWriter::defaultMaxPartBytes, 1073741824);

    // 4,000 bytes stand in for 1 GiB: 1,000 frames of 16-bit stereo per part.
    writer.setMaxPartBytes (4000);
    configureWav (writer, folder / "Name.wav", true);
    ASSERT_TRUE (writer.writeBufferChunked (ExportTestKit::sine (2, 2500), 0));
    ASSERT_TRUE (writer.finish());

    EXPECT_EQ (folder.names(), juce::StringArray ({ "Name.wav", "Name_p2.wav", "Name_p3.wav" }));
    EXPECT_EQ (framesIn (folder / "Name.wav"), 1000);
    EXPECT_EQ (framesIn (folder / "Name_p2.wav"), 1000);
    EXPECT_EQ (framesIn (folder / "Name_p3.wav"), 500);
}

// A block that would cross the limit opens a new part instead of being cut. One block is 300
// frames or 1,200 bytes, so three take 3,600 and a fourth would reach 4,800, past 4,000. Ten
// blocks therefore fall into parts of 3, 3, 3 and 1, which is 900, 900, 900 and 300 frames.
TEST (ExportFileWriter, BlocksArePutWholeIntoAPartThatHoldsThem)
{
    const TestFolder folder;
    ExportFileWriter writer;
    writer.setMaxPartBytes (4000);
    configureWav (writer, folder / "Blocks.wav", true);
    const auto block = ExportTestKit::sine (2, 300);

    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE (writer.writeBufferChunked (block, 0));

    ASSERT_TRUE (writer.finish());
    EXPECT_EQ (folder.names(), juce::StringArray ({ "Blocks.wav", "Blocks_p2.wav", "Blocks_p3.wav", "Blocks_p4.wav" }));

    for (const auto& [name, frames] : { std::pair<const char*, int> { "Blocks.wav", 900 }, { "Blocks_p2.wav", 900 },
                                        { "Blocks_p3.wav", 900 }, { "Blocks_p4.wav", 300 } })
        EXPECT_EQ (framesIn (folder / name), frames) << name;
}

TEST (ExportFileWriter, AnUnfinishedOutputLeavesNoFileAndTheTargetAsItWas)
{
    const TestFolder folder;
    keepOldContent (folder / "Take.wav", "old take");
    {
        // The writer lives in its own scope so that its destructor runs without finish() having
        // been called; the three parts written by then must go with it.
        ExportFileWriter writer;
        writer.setMaxPartBytes (4000);
        configureWav (writer, folder / "Take.wav", true);
        ASSERT_TRUE (writer.writeBufferChunked (ExportTestKit::sine (2, 2500), 0));
    }

    expectOnlyTheOldFile (folder, "Take.wav", "old take");
}

TEST (ExportFileWriter, AFinishWithNothingWrittenFailsAndKeepsTheTarget)
{
    const TestFolder folder;
    keepOldContent (folder / "Empty.wav", "old");
    ExportFileWriter writer;
    configureWav (writer, folder / "Empty.wav", false);
    const auto buffer = ExportTestKit::sine (2, 100);

    // The second argument is the frame to start from, so starting at the buffer's length leaves
    // nothing to write. That counts as success and creates no file, not even a hidden one; only
    // finish() reports the empty output.
    EXPECT_TRUE (writer.writeBufferChunked (buffer, buffer.getNumSamples()));
    EXPECT_EQ (folder.names(), juce::StringArray ("Empty.wav"));
    EXPECT_FALSE (writer.finish());
    EXPECT_EQ ((folder / "Empty.wav").loadFileAsString(), "old");
}

// Only the target itself may be replaced. The 1,500 frames need two parts, and the second would
// land on an existing "Song_p2.wav", so finish() fails as a whole and "Song.wav" keeps its old
// content too, although its own name was free to take.
TEST (ExportFileWriter, LaterPartsNeverOverwriteAFileThatHappensToHaveTheirName)
{
    const TestFolder folder;
    keepOldContent (folder / "Song.wav", "old song");
    keepOldContent (folder / "Song_p2.wav", "someone else's file");
    ExportFileWriter writer;
    writer.setMaxPartBytes (4000);
    configureWav (writer, folder / "Song.wav", true);

    ASSERT_TRUE (writer.writeBufferChunked (ExportTestKit::sine (2, 1500), 0));
    EXPECT_FALSE (writer.finish());

    EXPECT_EQ (folder.names(), juce::StringArray ({ "Song.wav", "Song_p2.wav" }));
    EXPECT_EQ ((folder / "Song.wav").loadFileAsString(), "old song");
    EXPECT_EQ ((folder / "Song_p2.wav").loadFileAsString(), "someone else's file");
}

TEST (ExportFileWriter, ASuccessfulOutputReplacesThePreviousTarget)
{
    const TestFolder folder;
    keepOldContent (folder / "Song.wav", "old song");
    ExportFileWriter writer;
    // The part limit stays at its default here, so the 1,500 frames, 6,000 bytes, fit into one
    // file and no "_p2" appears.
    configureWav (writer, folder / "Song.wav", true);

    ASSERT_TRUE (writer.writeBufferChunked (ExportTestKit::sine (2, 1500), 0));
    ASSERT_TRUE (writer.finish());
    EXPECT_EQ (folder.names(), juce::StringArray ("Song.wav"));
    EXPECT_EQ (framesIn (folder / "Song.wav"), 1500);
}

TEST (ExportFileWriter, TheOwnerThreadsExitRequestStopsASplitOutputAndRemovesItsParts)
{
    const TestFolder folder;
    keepOldContent (folder / "Long.wav", "old");
    // Declared before the writer so that it outlives it, as the writer is given its address.
    OwnerThread owner;
    ExportFileWriter writer;
    writer.setMaxPartBytes (4000);
    configureWav (writer, folder / "Long.wav", true, &owner);

    ASSERT_TRUE (writer.writeBufferChunked (ExportTestKit::sine (2, 2500), 0));
    EXPECT_EQ (folder.names().size(), 4);   // the old target and three hidden parts
    owner.signalThreadShouldExit();

    // The refused write does the cleaning up itself: the writer is still alive and finish() is
    // never called when the folder is checked.
    EXPECT_FALSE (writer.writeBufferChunked (ExportTestKit::sine (2, 500), 0));
    expectOnlyTheOldFile (folder, "Long.wav", "old");
}

TEST (ExportFileWriter, ATargetWhoseFolderCannotBeMadeFailsWithNothingLeft)
{
    const TestFolder folder;
    keepOldContent (folder / "plain", "a file where the folder should be");
    ExportFileWriter writer;
    // "plain" is a file, so no folder of that name can be made. configure() reports nothing, and
    // the failure first shows in the write and then again in finish().
    configureWav (writer, (folder / "plain").getChildFile ("Take.wav"), false);

    EXPECT_FALSE (writer.writeBufferChunked (ExportTestKit::sine (2, 100), 0));
    EXPECT_FALSE (writer.finish());
    EXPECT_EQ (folder.names(), juce::StringArray ("plain"));
}

TEST (ExportFileWriter, AFormatThatRefusesTheParametersFailsWithNothingLeft)
{
    const TestFolder folder;
    ExportFileWriter writer;
    // 20 bits is not a depth JUCE's WAV writer accepts; the error surfaces at the first write, and
    // no empty file may stay behind.
    writer.configure (false, (folder / "Odd.wav").getFullPathName(), "wav", "c", 2, 44100.0f, 20, nullptr);

    EXPECT_FALSE (writer.writeBufferChunked (ExportTestKit::sine (2, 100), 0));
    EXPECT_TRUE (folder.names().isEmpty());
}
