/*
 * Feeds the stem cache's reader damaged, mismatched, linked and swapped files, and checks that
 * each read ends in the genuine audio or in a refusal that names its reason. A shape brings its
 * bytes, the record entry that goes with them and the failure expected, null when the file must
 * load. The tests put such a file at a stem's name in a private folder, then call the reader
 * directly or run a load over a record the cache writer made. The reader's stop callback also
 * serves as a clock: a first read counts how often it asks, and later reads cancel or swap the
 * file at a chosen ask.
 */
#include "HostileStemFiles.h"
#include "StemJobsTestKit.h"

#include "effects/NonFiniteGuard.h"
#include "fuzz/AllocationWatch.h"
#include "stems/StemCacheFiles.h"
#include "stems/StemCacheLoadThread.h"
#include "stems/StemCacheReader.h"
#include "stems/StemCacheWriteThread.h"
#include "stems/StemIdentityKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>


// The cache reader against files that lie about themselves, each with the record a writer would
// have left to match it: through the reader, and as one stem of a track the loader loads.
namespace
{
using HostileStemFiles::Shape;

// What the reader may hold at once beyond the file's own size times a few: its decoding chunk,
// the digest's and the stream's blocks, the decoder's frame.
constexpr size_t fixedAllowance = 512 * 1024;
// The two limits add up. For a file of 100 KiB the largest allocation may be 8 * 102400 + 524288 =
// 1343488 bytes, so a buffer sized from a huge length in a small file's header goes over the
// limit.
constexpr size_t bytesPerFileByte = 8;

bool allFinite (const juce::AudioBuffer<float>& audio)
{
    return NonFiniteGuard::allFinite (audio.getArrayOfReadPointers(), audio.getNumChannels(), audio.getNumSamples());
}

// Takes names and sizes, not content, of the whole tree under the folder. Two equal listings
// therefore rule out a file added, removed, renamed or resized, and content needs a check of its
// own.
juce::StringArray listing (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getRelativePathFrom (folder) + " " + juce::String (entry.getFileSize()));

    // A directory is iterated in no fixed order, so the names are sorted before two listings are
    // compared.
    names.sort (false);
    return names;
}

class StemCacheReaderTest : public ::testing::Test
{
protected:
    juce::File root() const  { return folder.get().getChildFile ("Stems.nosync"); }
    juce::File track() const { return root().getChildFile ("Track 1 - Loop"); }

    // Puts the shape's bytes where the cache would keep this stem, under the FLAC or the WAV name
    // as the shape asks. The folder comes first, because writing a file does not create its
    // parents.
    juce::File place (const Shape& shape, const juce::String& stem = "Drums") const
    {
        track().createDirectory();
        const auto file = shape.flac ? StemCacheFiles::stemFlacFile (track(), stem) : StemCacheFiles::stemWavFile (track(), stem);
        file.replaceWithData (shape.bytes.getData(), shape.bytes.getSize());
        return file;
    }

    PrivateTestFolder folder;
};

// Runs each shape through the reader alone, with no load thread around it, so the allocation limit
// and the exact failure text belong to the reader.
TEST_F (StemCacheReaderTest, AFileThatLiesIsRefusedWithItsReasonBeforeItSizesAnything)
{
    // Something outside the cache the reader must not touch.
    const auto outside = folder.get().getChildFile ("Beat.wav");
    outside.replaceWithText ("a producer's file");

    for (const auto& shape : HostileStemFiles::shapes())
    {
        SCOPED_TRACE (shape.name);
        // A FLAC shape and a WAV shape have different names, so without this an earlier shape's
        // file would stay beside the next one.
        track().deleteRecursively();
        const auto file = place (shape);
        const auto before = listing (folder.get());

        juce::AudioBuffer<float> out;
        // The watch covers the read alone. The expectations and their messages allocate too, so it
        // stops before they run.
        AllocationWatch::start();
        const auto read = StemCacheReader::readStemFile (file, shape.entry, 2, out);
        const auto largest = AllocationWatch::stop();

        EXPECT_LE (largest, bytesPerFileByte * shape.bytes.getSize() + fixedAllowance) << "its largest allocation";
        EXPECT_TRUE (allFinite (out));
        EXPECT_EQ (listing (folder.get()), before) << "nothing is deleted or written";

        if (shape.failure == nullptr)
        {
            EXPECT_TRUE (read.ok) << read.failure;
            EXPECT_EQ (out.getNumSamples(), shape.entry.numSamples);
            EXPECT_EQ (out.getNumChannels(), 2);
            // The level shows that the samples were decoded and scaled properly, which the right
            // length and channel count alone would not.
            EXPECT_NEAR (out.getMagnitude (0, out.getNumSamples()), 0.5f, 1.0e-3f) << "the tone at its own level";
        }
        else
        {
            EXPECT_FALSE (read.ok);
            EXPECT_TRUE (read.failure.contains (shape.failure)) << read.failure;
            EXPECT_EQ (out.getNumSamples(), 0) << "a refused file leaves nothing";
        }
    }

    // The listing sees only sizes, so the text is compared to rule out a rewrite of the same
    // length.
    EXPECT_EQ (outside.loadFileAsString(), "a producer's file");
}

// The reader asks before every read of the file: a cancel at any read, while the file is opened,
// its digest taken or its frames decoded, ends it with nothing taken.
TEST_F (StemCacheReaderTest, ACancelledReadEndsAtOnceWithNothingTaken)
{
    const auto genuine = HostileStemFiles::shapes().front();
    const auto file = place (genuine);
    int reads = 0;
    juce::AudioBuffer<float> out;
    // A callback that returns false lets the read go on, so this full read counts the asks. It
    // also proves that the first shape is one the reader accepts.
    ASSERT_TRUE (StemCacheReader::readStemFile (file, genuine.entry, 2, out, [&reads] { ++reads; return false; }).ok);

    // The first ask, one in the middle and the last one: with 40 asks the read is cancelled at 1,
    // 20 and 40.
    for (const auto cancelAt : { 1, reads / 2, reads })
    {
        SCOPED_TRACE (cancelAt);
        int asked = 0;
        juce::AudioBuffer<float> cancelled;
        // Once the count is reached every later ask answers true as well, so the reader cannot
        // carry on after a cancel it has seen.
        const auto read = StemCacheReader::readStemFile (file, genuine.entry, 2, cancelled, [&] { return ++asked >= cancelAt; });
        EXPECT_FALSE (read.ok);
        EXPECT_EQ (read.failure, "the read was cancelled");
        EXPECT_LE (asked, cancelAt + 2) << "it stops at once (the reader asks again only to name why it stopped)";
        EXPECT_EQ (cancelled.getNumSamples(), 0);
    }
}

// Follows each shape through a whole load, where one bad stem among three good ones must fail the
// track and ask for a new separation.
TEST_F (StemCacheReaderTest, AStemThatLiesFailsTheLoadWhichDropsTheRecordAndSeparatesAgain)
{
    // Four genuine stems as the writer leaves them, then one replaced by a file that lies, its
    // record entry written to match it.
    FakeStemBackend::Script unusedScript;

    for (const auto& shape : HostileStemFiles::shapes())
    {
        SCOPED_TRACE (shape.name);
        track().deleteRecursively();

        StemCacheWriteRequest request;
        request.identityKey = makeStemIdentityKey (makeTestIdentity());
        request.trackFrames = HostileStemFiles::frames;
        request.trackSampleRate = HostileStemFiles::rate;
        request.stemSampleRate = HostileStemFiles::rate;

        for (const auto& stem : stemTable)
            stemFieldOf (request, stem) = HostileFiles::tone (2, HostileStemFiles::frames);

        StemCacheWriteThread writer (std::move (request), root(), track(), {});
        auto written = writer.writeStems();
        ASSERT_TRUE (written.has_value() && written->ok);
        auto record = written->toRecord();

        // The writer left a FLAC here. It has to go before a WAV shape is placed, since a FLAC is
        // found ahead of a WAV and the genuine stem would be loaded instead.
        StemCacheFiles::stemFlacFile (track(), "Drums").deleteFile();
        place (shape);
        record.DrumsFile = shape.entry;

        // The live generation equals the job's, so the load is current and a failure comes from
        // the file. A stale load would fail without asking for the record to be cleared.
        std::atomic<int64_t> generation { 3 };
        StemJobThread::Job job;
        job.format = { HostileStemFiles::frames, 2, HostileStemFiles::rate, false };
        job.stemGeneration = 3;
        job.liveGeneration = &generation;
        job.backendFactory = [&unusedScript] { return std::unique_ptr<StemSeparation::StemSeparationBackend> (new FakeStemBackend (unusedScript)); };
        StemCacheLoadThread loader (record, std::move (job));
        const auto result = loader.makeResult();

        // The three flags move together: a shape that must load gives only ok, and any other gives
        // a failed load that both clears the record and separates instead.
        EXPECT_EQ (result.ok, shape.failure == nullptr);
        EXPECT_EQ (result.clearCacheRecord, shape.failure != nullptr);
        EXPECT_EQ (result.separateInstead, shape.failure != nullptr);

        for (const auto& stem : stemTable)
            EXPECT_TRUE (allFinite (stemFieldOf (result, stem))) << stem.name;
    }
}

// A stem's name in the cache that is a link is never read through, wherever it leads, nor is a
// track folder that is one: the reader names the link.
TEST_F (StemCacheReaderTest, LinkAtAStemOrItsFolderIsNeverFollowed)
{
    const auto genuine = HostileStemFiles::shapes().front();
    const auto outside = folder.get().getChildFile ("Outside");
    outside.createDirectory();
    const auto beat = outside.getChildFile ("Beat.flac");
    beat.replaceWithData (genuine.bytes.getData(), genuine.bytes.getSize());   // what the link leads to is even genuine

    // Each row plants one link and returns the path the reader is then asked to open.
    const struct { const char* name; std::function<juce::File()> plant; const char* failure; } rows[] = {
        { "a link at the stem's name to a file outside", [&]
          {
              track().createDirectory();
              const auto file = StemCacheFiles::stemFlacFile (track(), "Drums");
              beat.createSymbolicLink (file, true);
              return file;
          }, "its file in the stem cache is a link" },
        { "a dangling link at the stem's name", [&]
          {
              track().createDirectory();
              const auto file = StemCacheFiles::stemFlacFile (track(), "Drums");
              outside.getChildFile ("Gone.flac").createSymbolicLink (file, true);
              return file;
          }, "its file in the stem cache is a link" },
        { "a track folder linked absolutely", [&]
          {
              root().createDirectory();
              outside.createSymbolicLink (track(), true);
              return StemCacheFiles::stemFlacFile (track(), "Drums");
          }, "its folder in the stem cache is a link" },
        { "a track folder linked relatively", [&]
          {
              // A relative link is resolved from the folder that holds it, so this one goes from
              // Stems.nosync up to the test's folder and into Outside.
              root().createDirectory();
              ::symlink ("../Outside", track().getFullPathName().toRawUTF8());
              return StemCacheFiles::stemFlacFile (track(), "Drums");
          }, "its folder in the stem cache is a link" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Links are not followed by a recursive delete unless it is asked to, so the last row's
        // link goes and the Outside folder stays.
        root().deleteRecursively();
        // Outside holds a genuine file under the very name the stem would have. A reader that
        // followed a folder link would find good audio there, so the refusal must come from the
        // link and not from a missing file.
        outside.getChildFile ("Track 1 - Loop - Drums.flac").deleteFile();
        beat.copyFileTo (outside.getChildFile ("Track 1 - Loop - Drums.flac"));
        const auto file = row.plant();
        const auto before = listing (folder.get());

        juce::AudioBuffer<float> out;
        const auto read = StemCacheReader::readStemFile (file, genuine.entry, 2, out);
        EXPECT_FALSE (read.ok);
        EXPECT_TRUE (read.failure.contains (row.failure)) << read.failure;
        EXPECT_EQ (listing (folder.get()), before);
    }
}

// Another file renamed over the stem's name at any moment of a read (at each time the reader asks
// whether to go on) gives the genuine audio or a refusal, never the other file's audio.
TEST_F (StemCacheReaderTest, ASwapAtAnyPointOfAReadGivesTheGenuineAudioOrARefusal)
{
    const auto genuine = HostileStemFiles::shapes().front();
    const auto file = place (genuine);
    juce::FlacAudioFormat flac;
    // The other file has the same kind of content at a quarter of the level, so its peak alone
    // tells the two apart if its audio ever gets through.
    auto quieter = HostileFiles::tone (2, HostileStemFiles::frames);
    quieter.applyGain (0.25f);
    const auto other = HostileFiles::encode (flac, quieter, HostileStemFiles::rate, 24, 5);
    const auto spare = track().getChildFile ("spare.flac");

    int reads = 0;
    juce::AudioBuffer<float> expected;
    ASSERT_TRUE (StemCacheReader::readStemFile (file, genuine.entry, 2, expected, [&reads] { ++reads; return false; }).ok);
    ASSERT_GT (reads, 2);

    // The last round lies one past the asks counted above, so nothing is swapped in it and the
    // read runs undisturbed.
    for (int swapAt = 1; swapAt <= reads + 1; ++swapAt)
    {
        SCOPED_TRACE (swapAt);
        // The round before left the quieter file at this name, so the genuine bytes are put back
        // first.
        file.replaceWithData (genuine.bytes.getData(), genuine.bytes.getSize());
        int asked = 0;
        juce::AudioBuffer<float> out;
        const auto read = StemCacheReader::readStemFile (file, genuine.entry, 2, out, [&]
        {
            // The swap runs inside the reader's own callback, between two of its steps, so each
            // moment can be hit exactly and repeated without a second thread.
            if (++asked == swapAt)
            {
                spare.replaceWithData (other.getData(), other.getSize());
                EXPECT_TRUE (spare.moveFileTo (file));
            }

            return false;
        });

        if (read.ok)
        {
            ASSERT_EQ (out.getNumSamples(), expected.getNumSamples());

            // The peaks are compared first because they show at once which file was read. The byte
            // comparison below then finds any mix of the two in the second channel.
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (juce::FloatVectorOperations::findMaximum (out.getReadPointer (c), out.getNumSamples()),
                           juce::FloatVectorOperations::findMaximum (expected.getReadPointer (c), expected.getNumSamples()));

            EXPECT_EQ (std::memcmp (out.getReadPointer (1), expected.getReadPointer (1), sizeof (float) * (size_t) out.getNumSamples()), 0);
        }
        else
        {
            // A swap must be reported as a change to the file. A refusal for some other reason,
            // such as a decoding error, fails the test.
            EXPECT_TRUE (read.failure.contains ("changed after it was cached")) << read.failure;
        }
    }
}
}
