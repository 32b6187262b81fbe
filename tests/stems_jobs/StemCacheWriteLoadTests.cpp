/*
 * Writes four known stems with the cache writer, loads them back with the load thread, and checks
 * the files, the record and the flags that say what to do after a failure. The fixture calls
 * writeStems and makeResult directly on the test's own thread, so their results can be checked as
 * soon as they return. A load is tied to a generation counter the fixture owns, and moving that
 * counter is how a test makes a load stale. The remaining tests cover the helpers that choose file
 * names, folder names and the identity key, and writes stopped by a full disk, by links or by
 * stems that are too loud.
 */
#include "CacheLinkShapes.h"
#include "CacheTreeListing.h"
#include "StemJobsTestKit.h"

#include "stems/StemCacheFiles.h"
#include "stems/StemCacheReader.h"
#include "stems/StemCacheLoadThread.h"
#include "stems/StemCacheWriteThread.h"
#include "stems/StemIdentityKey.h"

#include "core/ThreadReaper.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// A tenth of a second at 44.1 kHz. The same stretch at 48 kHz is 4410 * 48000 / 44100 = 4800
// frames, which the resampling row below relies on.
constexpr int stemFrames = 4410;

// A session's cache root with one track folder, written by the cache writer from four stems whose
// channel c, frame i holds gain * (c + 1) * sin (i).
class StemCacheWriteLoadTest : public ::testing::Test
{
protected:
    juce::File root() const   { return folder.get().getChildFile ("Stems.nosync"); }
    juce::File track() const  { return root().getChildFile ("Track 1 - Loop"); }

    // The full value is gain * (c + 1) * 0.4 * sin (0.05 * i), so a gain of 1.5 peaks near 0.6 on
    // the first channel and 1.2 on the second. The channels differ, which lets a test notice when
    // they are mixed up.
    static juce::AudioBuffer<float> stem (float gain, int channels = 2, int frames = stemFrames)
    {
        return makeStemBuffer (channels, frames, [=] (int c, int i) { return gain * (float) (c + 1) * 0.4f * std::sin (0.05f * (float) i); });
    }

    // A request that must succeed; the failure tests spoil one field of it. Its generation is 7
    // while the loads use 3, and those loads still succeed, so a record is not bound to the
    // generation that wrote it.
    StemCacheWriteRequest request (int channels = 2, double rate = 44100.0) const
    {
        StemCacheWriteRequest r;
        r.track = 0;
        r.stemGeneration = 7;
        r.identityKey = makeStemIdentityKey (makeTestIdentity());
        r.trackFrames = stemFrames;
        r.trackSampleRate = 44100.0;
        r.vocals = stem (0.5f, channels);
        r.drums = stem (1.0f, channels);
        r.bass = stem (1.5f, channels);   // peak 1.2 on channel 2: stored scaled
        r.other = stem (0.25f, channels);
        r.stemSampleRate = rate;
        return r;
    }

    // Runs the write to its end before returning. An empty optional means the write was stopped,
    // which no caller here expects, so it fails the test and gives back a default result.
    StemCacheWriteThread::Result write (StemCacheWriteRequest r)
    {
        StemCacheWriteThread writer (std::move (r), root(), track(), {});
        auto result = writer.writeStems();
        EXPECT_TRUE (result.has_value());
        return result.has_value() ? std::move (*result) : StemCacheWriteThread::Result {};
    }

    // Runs a load whose job has generation 3. Passing any other liveGeneration makes it stale from
    // the start, and passing another digest1 makes the current model differ from the one in the
    // record. Progress is appended, so a caller that checks it must clear it first.
    StemJobResult load (const StemCacheRecord& record, StemTrackFormat format, int64_t liveGeneration = 3,
                        const juce::String& digest1 = "0123456789abcdef0123456789abcdef01234567")
    {
        generation = liveGeneration;
        StemJobThread::Job job;
        job.track = 0;
        job.format = format;
        job.stemGeneration = 3;
        job.liveGeneration = &generation;
        job.progressHandler = [this] (int p) { progress.push_back (p); };
        job.backendFactory = [digest1]
        {
            FakeStemBackend::Script unused;
            // A load needs the backend only to learn the current identity. Both ways to separate
            // fail the test, because a load that cannot use its cache must say so in its result
            // and leave the separating to others.
            struct IdentityOnly final : StemSeparation::StemSeparationBackend
            {
                juce::String digest;
                bool isAvailable (juce::String&) const override { return true; }
                StemSeparation::StemProcessingIdentity getIdentity() const override { return makeTestIdentity (digest); }
                bool separate (const juce::AudioBuffer<float>&, double, StemSeparation::StemSeparationResult&,
                               const ProgressCallback&, const CancelCallback&) override { ADD_FAILURE() << "a load separated"; return false; }
                bool separateConsumingSource (juce::AudioBuffer<float>&&, double, StemSeparation::StemSeparationResult&,
                                              const ProgressCallback&, const CancelCallback&) override { ADD_FAILURE() << "a load separated"; return false; }
            };
            auto backend = std::make_unique<IdentityOnly>();
            backend->digest = digest1;
            return std::unique_ptr<StemSeparation::StemSeparationBackend> (std::move (backend));
        };

        StemCacheLoadThread loader (record, std::move (job));
        return loader.makeResult();
    }

    // Static, so that a factory which captures nothing can still reach it and it outlives each
    // backend made from it.
    static FakeStemBackend::Script& unusedScript()
    {
        static FakeStemBackend::Script script;
        return script;
    }

    PrivateTestFolder folder;
    // Jobs hold a pointer to this counter, so it lives in the fixture, where it outlasts the
    // loader. It is atomic because the load's threads may look at it while a test changes it.
    std::atomic<int64_t> generation { 3 };
    std::vector<int> progress;
};

TEST_F (StemCacheWriteLoadTest, AWriteRecordsFourFlacStemsWithDigestsAndScales)
{
    const auto result = write (request());

    ASSERT_TRUE (result.ok);
    EXPECT_TRUE (result.stemsSaved);
    EXPECT_EQ (result.folderPath, track().getFullPathName());
    EXPECT_EQ (result.identityKey, "demucs_htdemucs_v4_openvino:0123456:pp2:44100");
    // The source track is recorded by its length and rate only, and its digest stays empty.
    EXPECT_EQ (result.OriginalFile.numSamples, stemFrames);
    EXPECT_EQ (result.OriginalFile.sampleRate, 44100.0);
    EXPECT_TRUE (result.OriginalFile.md5.isEmpty());

    // Only the bass goes over the ceiling of 0.999. Its peak of 1.2 is stored at 0.999 / 1.2 =
    // 0.8325 of its level, and the other three keep a scale of 1.
    const struct { const char* name; const StemFileDescriptor& entry; float scale; } rows[] = {
        { "Vocals", result.VocalsFile, 1.0f },
        { "Drums",  result.DrumsFile,  1.0f },   // peak 0.8
        { "Bass",   result.BassFile,   0.999f / 1.2f },
        { "Other",  result.OtherFile,  1.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto file = track().getChildFile (juce::String ("Track 1 - Loop - ") + row.name + ".flac");
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (row.entry.numSamples, stemFrames);
        EXPECT_EQ (row.entry.sampleRate, 44100.0);
        EXPECT_NEAR (row.entry.peakScale, row.scale, 1.0e-6f);
        EXPECT_EQ (row.entry.md5.length(), 32);
        EXPECT_EQ (row.entry.md5, row.entry.md5.toLowerCase());
        // The digest is taken over the bytes of the finished file, not over the samples, so it
        // also covers the header.
        EXPECT_EQ (row.entry.md5, StemCacheFiles::computeFileMd5Hex (file));

        juce::FlacAudioFormat flac;
        // The format takes over the stream, which is why it is released here, and deletes it if no
        // reader can be made.
        const std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        juce::AudioBuffer<float> stored (2, stemFrames);
        reader->read (&stored, 0, stemFrames, 0, true, true);
        // Integer samples cannot hold a value above full scale, so the bass would be clipped here
        // if it had not been scaled down.
        EXPECT_LE (stored.getMagnitude (0, stemFrames), 0.999f + 1.0e-6f);
    }
}

// Starts without a cache, so after a failed write neither the track folder nor the root the writer
// made for it may be left.
TEST_F (StemCacheWriteLoadTest, AWriteThatFailsRemovesTheTrackFolderAndAnEmptyRoot)
{
    const struct { const char* name; std::function<void (StemCacheWriteRequest&)> spoil; } rows[] = {
        { "a stem without frames", [] (StemCacheWriteRequest& r) { r.bass = juce::AudioBuffer<float> (2, 0); } },
        { "a stem rate of 0",      [] (StemCacheWriteRequest& r) { r.stemSampleRate = 0.0; } },
        { "a stem without channels", [] (StemCacheWriteRequest& r) { r.other = {}; } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Each row spoils one field of a fresh, valid request, so the failure can only come from
        // that field.
        auto r = request();
        row.spoil (r);
        const auto result = write (std::move (r));
        EXPECT_FALSE (result.ok);
        EXPECT_FALSE (result.stemsSaved);
        EXPECT_FALSE (track().exists());
        EXPECT_FALSE (root().exists());
    }
}

TEST_F (StemCacheWriteLoadTest, AStoppedWriteDeliversNothingAndLeavesNoFolder)
{
    // The thread is never started: the exit flag is set first and writeStems finds it when called.
    // A stop gives no result at all, which keeps it apart from a failure, where a result with ok
    // false comes back.
    StemCacheWriteThread writer (request(), root(), track(), {});
    writer.signalThreadShouldExit();
    EXPECT_FALSE (writer.writeStems().has_value());
    EXPECT_FALSE (root().exists());
}

TEST_F (StemCacheWriteLoadTest, ASecondWriteReplacesTheOlderFormsOfEachStem)
{
    // Both older WAV names are planted. If they stayed after the write, they could be picked up as
    // stale audio once the FLAC was gone.
    track().createDirectory();
    StemCacheFiles::stemWavFile (track(), "Drums").replaceWithText ("old");
    StemCacheFiles::legacyStemWavFile (track(), "Drums").replaceWithText ("older");

    ASSERT_TRUE (write (request()).ok);
    EXPECT_FALSE (StemCacheFiles::stemWavFile (track(), "Drums").exists());
    EXPECT_FALSE (StemCacheFiles::legacyStemWavFile (track(), "Drums").exists());
    EXPECT_EQ (StemCacheFiles::findCachedStemFile (track(), "Drums"), StemCacheFiles::stemFlacFile (track(), "Drums"));
}

TEST_F (StemCacheWriteLoadTest, WrittenStemsLoadBackAtTheirLevelInTheTracksFormat)
{
    const auto record = write (request()).toRecord();

    // Each row gives the frames, channels, rate and direction the track needs. The last one must
    // turn 4410 frames into 4800.
    const struct { const char* name; StemTrackFormat format; } rows[] = {
        { "stereo at the stems' rate", { stemFrames, 2, 44100.0, false } },
        { "mono takes the first channel", { stemFrames, 1, 44100.0, false } },
        { "reversed track", { stemFrames, 2, 44100.0, true } },
        { "48 kHz engine", { 4800, 2, 48000.0, false } },
    };

    const auto expected = stem (1.5f);   // the bass: stored scaled, loaded unscaled

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        progress.clear();
        const auto result = load (record, row.format);

        ASSERT_TRUE (result.ok);
        EXPECT_TRUE (result.fromCache);
        EXPECT_FALSE (result.clearCacheRecord);
        EXPECT_FALSE (result.separateInstead);
        EXPECT_EQ (result.reversed, row.format.reversed);
        EXPECT_EQ (result.sampleRate, row.format.sampleRate);
        // One report for each of the four stems, in steps of 25. The last is held at 95, so a
        // finished read does not yet show as a finished load.
        EXPECT_EQ (progress, (std::vector<int> { 25, 50, 75, 95 }));

        for (const auto* s : { &result.vocals, &result.drums, &result.bass, &result.other })
        {
            EXPECT_EQ (s->getNumChannels(), row.format.channels);
            EXPECT_EQ (s->getNumSamples(), row.format.frames);
        }

        // The mono bass has one value per frame of the track, whatever the number of channels.
        EXPECT_EQ (result.bassMono.size(), (size_t) row.format.frames);

        // After resampling, frame i no longer matches frame i of the source, so the 48 kHz row is
        // checked by its sizes only.
        if (juce::approximatelyEqual (row.format.sampleRate, 44100.0))
            for (int c = 0; c < row.format.channels; ++c)
                for (int i = 0; i < stemFrames; i += 97)
                {
                    // In a reversed track the source's frame 0 lands at 4409 and frame 4409 at 0.
                    const auto at = row.format.reversed ? stemFrames - 1 - i : i;
                    ASSERT_NEAR (result.bass.getSample (c, at), expected.getSample (c, i), 2.0e-5f) << "channel " << c << " frame " << i;
                }
    }
}

TEST_F (StemCacheWriteLoadTest, AOneChannelStemFeedsBothChannelsOfAStereoTrack)
{
    const auto record = write (request (1)).toRecord();
    const auto result = load (record, { stemFrames, 2, 44100.0, false });

    ASSERT_TRUE (result.ok);
    ASSERT_EQ (result.drums.getNumChannels(), 2);

    for (int i = 0; i < stemFrames; i += 97)
    {
        ASSERT_NEAR (result.drums.getSample (0, i), stem (1.0f, 1).getSample (0, i), 2.0e-5f) << "frame " << i;
        // The second channel must equal the first exactly, since both come from the same stored
        // channel. The line above allows for the rounding to 24 bits.
        ASSERT_EQ (result.drums.getSample (1, i), result.drums.getSample (0, i)) << "frame " << i;
    }
}

TEST_F (StemCacheWriteLoadTest, AStemIsStoredScaledOnlyWhenItsPeakExceedsTheCeiling)
{
    // The ceiling itself is still allowed: 0.999 is stored unscaled, and only a higher peak is
    // brought down to it.
    const struct { const char* name; float peak; bool clear; float scale; } rows[] = {
        { "a peak of 1.2", 1.2f, false, 0.999f / 1.2f },
        { "a peak of exactly 0.999", 0.999f, false, 1.0f },
        { "a peak of 0.5", 0.5f, false, 1.0f },
        { "a stem flagged as clear", 0.0f, true, 1.0f },
    };

    // This test calls writeStemFile without writeStems, so it has to make the folder itself before
    // a handle to it can be opened.
    track().createDirectory();
    StemCacheWriteThread writer (request(), root(), track(), {});
    const auto trackFolder = FolderHandle::openPath (track().getFullPathName());
    const auto vocals = StemCacheFiles::stemFlacFile (track(), "Vocals");

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Only frame 100 holds the full peak and the rest lies at a quarter of it, so a scan that
        // missed that frame would give the wrong scale.
        auto buffer = makeStemBuffer (2, stemFrames, [&] (int, int i) { return i == 100 ? row.peak : 0.25f * row.peak; });

        // Clearing also sets the buffer's own cleared flag. Its peak is 0, and the scale must
        // still come out as 1 and not as a division by zero.
        if (row.clear)
            buffer.clear();

        StemFileDescriptor entry;
        vocals.deleteFile();
        ASSERT_EQ (writer.writeStemFile (trackFolder, "Vocals", buffer, entry, 44100.0), "");
        EXPECT_FLOAT_EQ (entry.peakScale, row.scale);

        juce::AudioBuffer<float> loaded;
        ASSERT_TRUE (StemCacheReader::readStemFile (StemCacheFiles::stemFlacFile (track(), "Vocals"), entry, 2, loaded).ok);
        EXPECT_NEAR (loaded.getSample (0, 100), row.peak, 2.0e-5f) << "loaded at its own level";
    }
}

TEST_F (StemCacheWriteLoadTest, ACacheThatDoesNotHoldWhatItsRecordSaysIsDroppedAndSeparatedAgain)
{
    // The first four rows change the record and leave the files alone. The next four change or
    // remove a file under an honest record, and the last makes the folder path relative.
    const struct { const char* name; std::function<void (StemCacheRecord&)> spoil; juce::String digest1; } rows[] = {
        { "vocals of 0 samples", [] (StemCacheRecord& r) { r.VocalsFile.numSamples = 0; }, {} },
        { "an empty digest", [] (StemCacheRecord& r) { r.DrumsFile.md5 = {}; }, {} },
        { "another length", [] (StemCacheRecord& r) { r.BassFile.numSamples += 1; }, {} },
        { "another rate", [] (StemCacheRecord& r) { r.OtherFile.sampleRate = 48000.0; }, {} },
        { "a file edited after it was cached", [this] (StemCacheRecord&)
            {
                const auto file = StemCacheFiles::stemFlacFile (track(), "Other");
                juce::MemoryBlock bytes;
                file.loadFileAsData (bytes);
                // One byte near the end changes and the length stays the same, so neither the
                // file's size nor its header gives the edit away.
                static_cast<char*> (bytes.getData())[bytes.getSize() - 3] ^= 0x5a;
                file.replaceWithData (bytes.getData(), bytes.getSize());
            }, {} },
        { "a file cut short", [this] (StemCacheRecord&)
            {
                const auto file = StemCacheFiles::stemFlacFile (track(), "Drums");
                juce::MemoryBlock bytes;
                file.loadFileAsData (bytes);
                file.replaceWithData (bytes.getData(), bytes.getSize() / 2);
            }, {} },
        { "a file that is no audio", [this] (StemCacheRecord&)
            { StemCacheFiles::stemFlacFile (track(), "Vocals").replaceWithText ("not a stem"); }, {} },
        { "a missing file", [this] (StemCacheRecord&) { StemCacheFiles::stemFlacFile (track(), "Bass").deleteFile(); }, {} },
        { "a relative folder path", [] (StemCacheRecord& r) { r.folderPath = "Stems.nosync/Track 1 - Loop"; }, {} },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        track().deleteRecursively();
        // Each row spoils a newly written cache, so damage from one row cannot make the next one
        // fail.
        auto record = write (request()).toRecord();
        row.spoil (record);

        const auto result = load (record, { stemFrames, 2, 44100.0, false }, 3,
                                  row.digest1.isEmpty() ? juce::String ("0123456789abcdef0123456789abcdef01234567") : row.digest1);
        EXPECT_FALSE (result.ok);
        // The result still says that it came from the cache, which tells a failed load from a
        // failed separation.
        EXPECT_TRUE (result.fromCache);
        EXPECT_TRUE (result.clearCacheRecord);
        EXPECT_TRUE (result.separateInstead);
    }
}

// Stems another model made are the producer's still: the load separates instead, and leaves the
// record and its folder for the new stems to replace.
TEST_F (StemCacheWriteLoadTest, ModelChangeSeparatesInsteadAndKeepsTheCache)
{
    const auto record = write (request()).toRecord();
    // This digest starts with fedcba9 where the record's key has 0123456, so the identity differs
    // although the files are intact.
    const auto result = load (record, { stemFrames, 2, 44100.0, false }, 3, "fedcba9876543210fedcba9876543210fedcba98");

    EXPECT_FALSE (result.ok);
    EXPECT_TRUE (result.madeByAnotherModel);
    EXPECT_TRUE (result.separateInstead);
    // This is the difference from a damaged cache: both separate again, but here the record stays,
    // because its files still hold what it says.
    EXPECT_FALSE (result.clearCacheRecord);
    EXPECT_TRUE (StemCacheFiles::stemFlacFile (track(), "Vocals").existsAsFile());
}

TEST_F (StemCacheWriteLoadTest, OnlyTheFirstSevenCharactersOfTheFirstDigestTieTheCache)
{
    const auto record = write (request()).toRecord();
    // The digests agree in 0123456 and differ from the eighth character on, so the key comes out
    // the same and the cache is used.
    const auto result = load (record, { stemFrames, 2, 44100.0, false }, 3, "0123456ffffffffffffffffffffffffffffffff0");
    EXPECT_TRUE (result.ok);
}

TEST_F (StemCacheWriteLoadTest, AStaleLoadNeitherClearsTheRecordNorSeparates)
{
    const auto record = write (request()).toRecord();
    progress.clear();
    // The live generation is 4 and the job's is 3. The record may by now belong to newer stems, so
    // a stale load must neither clear it nor start a separation, and it reports no progress.
    const auto result = load (record, { stemFrames, 2, 44100.0, false }, 4);

    EXPECT_FALSE (result.ok);
    EXPECT_FALSE (result.clearCacheRecord);
    EXPECT_FALSE (result.separateInstead);
    EXPECT_TRUE (progress.empty());
}

TEST_F (StemCacheWriteLoadTest, ALoadThatGoesStaleWhileItsFilesAreReadEndsTheOtherReads)
{
    // The four files are read side by side; the track's stems are reset once the first read ended.
    const auto record = write (request()).toRecord();
    progress.clear();
    StemJobThread::Job job;
    job.format = { stemFrames, 2, 44100.0, false };
    job.stemGeneration = 3;
    job.liveGeneration = &generation;
    // The first report moves the live generation from 3 to 4, which makes the load stale at the
    // moment one file is done and others may still be being read.
    job.progressHandler = [this] (int p) { progress.push_back (p); generation = 4; };
    job.backendFactory = [] { return std::unique_ptr<StemSeparation::StemSeparationBackend> (new FakeStemBackend (unusedScript())); };
    StemCacheLoadThread loader (record, std::move (job));
    const auto result = loader.makeResult();

    EXPECT_FALSE (result.ok);
    EXPECT_FALSE (result.clearCacheRecord);
    EXPECT_FALSE (result.separateInstead);
    EXPECT_EQ (progress, (std::vector<int> { 25 })) << "no read counts once the load is stale";
    // The reads use the job's data, so the load must not return while one of them is still running
    // or has been handed over to be finished later.
    EXPECT_EQ (ThreadReaper::getNumPendingThreads(), 0) << "every read was waited for";
}

TEST (StemCacheFiles, TheFileOfAStemIsTheFlacThenTheWavThenTheOldestForm)
{
    // The third row shows that a folder with the FLAC's name does not count as a file. The last
    // shows that a name comes back even when nothing exists, so a caller has to check for the file
    // itself.
    const struct { const char* name; std::vector<juce::String> files; std::vector<juce::String> folders; juce::String expected; } rows[] = {
        { "all three", { "T - Drums.flac", "T - Drums.wav", "Drums.wav" }, {}, "T - Drums.flac" },
        { "wav and oldest", { "T - Drums.wav", "Drums.wav" }, {}, "T - Drums.wav" },
        { "a flac that is a folder", { "T - Drums.wav" }, { "T - Drums.flac" }, "T - Drums.wav" },
        { "nothing", {}, {}, "Drums.wav" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        PrivateTestFolder folder;
        const auto track = folder.get().getChildFile ("T");
        track.createDirectory();

        for (const auto& f : row.files)
            track.getChildFile (f).replaceWithText ("x");

        for (const auto& f : row.folders)
            track.getChildFile (f).createDirectory();

        EXPECT_EQ (StemCacheFiles::findCachedStemFile (track, "Drums"), track.getChildFile (row.expected));
    }
}

TEST (StemCacheFiles, LegacyOriginalsAreDeletedAndNothingElse)
{
    PrivateTestFolder folder;
    const auto track = folder.get().getChildFile ("Track 2");
    track.createDirectory();

    for (auto name : { "Track 2 - Original.wav", "Original.wav", "Track 2 - Drums.flac", "Original.flac" })
        track.getChildFile (name).replaceWithText ("x");

    // The loop above made a plain file of this name, which must go before a folder can take its
    // place.
    track.getChildFile ("Original.wav").deleteFile();
    track.getChildFile ("Original.wav").createDirectory();   // a folder of that name stays

    StemCacheFiles::deleteLegacyOriginalFiles (track);

    EXPECT_FALSE (track.getChildFile ("Track 2 - Original.wav").exists());
    EXPECT_TRUE (track.getChildFile ("Original.wav").isDirectory());
    EXPECT_TRUE (track.getChildFile ("Track 2 - Drums.flac").exists());
    EXPECT_TRUE (track.getChildFile ("Original.flac").exists());
}

TEST (StemCacheFiles, ThePeakScaleIsTakenBackOutWhenItIsAGain)
{
    PrivateTestFolder folder;
    const auto file = folder.get().getChildFile ("s.wav");
    {
        // The writer lives in this inner block, so its destructor completes the header and closes
        // the file before the digest is taken. The samples are 32 bits wide, which keeps 0.5
        // exact.
        juce::WavAudioFormat wav;
        auto buffer = makeStemBuffer (1, 8, [] (int, int) { return 0.5f; });
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        writer->writeFromAudioSampleBuffer (buffer, 0, 8);
    }

    // A scale the writer cannot have applied (0, below, a denormal, above 1) is no gain to take out.
    const struct { float scale; float expected; } rows[] = { { 0.5f, 1.0f }, { 1.0f, 0.5f }, { 0.0f, 0.5f }, { -2.0f, 0.5f },
                                                             { 1.0e-40f, 0.5f }, { 2.0f, 0.5f } };
    // The digest is right for every row, so only the scale differs and each read succeeds. With a
    // scale of 0.5 the stored 0.5 becomes 0.5 / 0.5 = 1, and with a scale that is refused it stays
    // at 0.5.
    const StemFileDescriptor recorded { 8, StemCacheFiles::computeFileMd5Hex (file), 44100.0, 1.0f };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.scale);
        auto entry = recorded;
        entry.peakScale = row.scale;
        juce::AudioBuffer<float> out;
        ASSERT_TRUE (StemCacheReader::readStemFile (file, entry, 1, out).ok);
        EXPECT_FLOAT_EQ (out.getSample (0, 3), row.expected);
    }

    auto tooLong = recorded;
    // The file holds 8 frames and the entry now claims 9, so the read must fail even though the
    // digest matches.
    tooLong.numSamples = 9;
    juce::AudioBuffer<float> out;
    EXPECT_FALSE (StemCacheReader::readStemFile (file, tooLong, 1, out).ok);
}

TEST (StemTrackFolderName, TheNameComesFromTheTrackAndIsMadeLegal)
{
    // The number in the name is the track index plus one. The display name comes first, then the
    // last import's file name without folder and extension, then the number alone. The colon is
    // dropped, and the name of 46 characters is cut to its 39 letters with no space left at the
    // end.
    const struct { int track; juce::String display, lastImport, expected; } rows[] = {
        { 0, "  Drum: Loop  ", "", "Track 1 - Drum Loop" },
        { 8, "", "/music/Break Beat.flac", "Track 9 - Break Beat" },
        { 2, "", "", "Track 3" },
        { 4, juce::String::repeatedString ("a", 39) + " b12345", "", "Track 5 - " + juce::String::repeatedString ("a", 39) },
        { 1, "   ", "", "Track 2" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (makeStemTrackFolderName (row.track, row.display, row.lastImport), row.expected) << row.display;
}

TEST (StemIdentityKey, TheKeyTakesTheModelSevenDigestCharactersChannelsAndRate)
{
    auto identity = makeTestIdentity();
    EXPECT_EQ (makeStemIdentityKey (identity), "demucs_htdemucs_v4_openvino:0123456:pp2:44100");

    // The second digest takes no part in the key, so changing it leaves the key as it was.
    identity.modelDigest2 = "changed";
    EXPECT_EQ (makeStemIdentityKey (identity), "demucs_htdemucs_v4_openvino:0123456:pp2:44100");

    identity.numChannels = 1;
    identity.sampleRate = 48000;
    // A digest shorter than seven characters goes in whole. The number after pp follows the
    // channel count, so one channel gives pp1.
    identity.modelDigest1 = "abc";
    EXPECT_EQ (makeStemIdentityKey (identity), "demucs_htdemucs_v4_openvino:abc:pp1:48000");
}
}

// A disk that fills at any byte of a write (the writer's files cut there, as a full disk cuts
// them): the write fails saying the disk is full, leaves no partial file and no record marked
// saved, and the track's earlier cache stays as it was.
TEST_F (StemCacheWriteLoadTest, DiskFullAtAnyPointLeavesTheEarlierCacheAndNoPartialFile)
{
    const auto earlier = write (request()).toRecord();
    // Digests as well as names are compared here, so an earlier stem overwritten by a new one of
    // the same size would be noticed.
    const auto before = treeWithDigests (folder.get());
    juce::int64 whole = 0;

    for (const auto& stem : stemTable)
        whole += StemCacheFiles::stemFlacFile (track(), stem.name).getSize();

    // The first and last bytes of every file, and points between.
    std::vector<juce::int64> cuts { 42, whole - 1 };

    // Spreads the cuts evenly: for 23000 bytes in all the step is 1000, giving cuts at 0, 1000 and
    // so on up to 22000.
    for (juce::int64 at = 0, step = whole / 23; at < whole; at += step)
        cuts.push_back (at);

    juce::int64 start = 0;

    // The space is counted across all the files of a write, so each file's edges are offset by the
    // sizes before it. Files of 100 and 200 bytes give cuts at 0, 1 and 99, then at 100, 101 and
    // 299.
    for (const auto& stem : stemTable)
    {
        const auto size = StemCacheFiles::stemFlacFile (track(), stem.name).getSize();
        cuts.insert (cuts.end(), { start, start + 1, start + size - 1 });
        start += size;
    }

    for (const auto cut : cuts)
    {
        SCOPED_TRACE ("the disk full after " + juce::String (cut) + " bytes");
        StemCacheWriteThread writer (request(), root(), track(), {});
        // Set before the write starts. Each cut is smaller than the four files together, so the
        // space must run out at some point in every round.
        writer.spaceLeftForTests = cut;
        const auto result = writer.writeStems();
        ASSERT_TRUE (result.has_value());
        EXPECT_FALSE (result->ok);
        EXPECT_FALSE (result->stemsSaved);
        EXPECT_EQ (result->failure, "the disk is full");
        EXPECT_TRUE (result->displacedName.isEmpty());
        EXPECT_EQ (treeWithDigests (folder.get()), before) << "the earlier cache, and nothing else";
    }

    juce::AudioBuffer<float> out;
    // The record kept from the first write must still match its file, digest included, after all
    // the failed writes.
    EXPECT_TRUE (StemCacheReader::readCachedStem (earlier, stemTable[2], 2, out).ok);
}

// A link at the cache root, at the track folder or at a stem's name fails the write with its
// reason, and nothing is written, changed or removed anywhere.
TEST_F (StemCacheWriteLoadTest, LinkInTheCacheFailsTheWriteAndTouchesNothing)
{
    const auto outside = folder.get().getChildFile ("Outside");
    // Has the same name as the track folder, so a write that went through a link at the root would
    // land exactly here.
    const auto victim = outside.getChildFile ("Track 1 - Loop");

    for (const auto& row : cacheLinkShapes (root(), track(), victim))
    {
        SCOPED_TRACE (row.name);
        ASSERT_TRUE (replantCacheLink (row, root(), outside, victim));
        // Taken after the link is planted, so the link itself must survive too. Other failed
        // writes remove the track folder, but here the writer must leave everything as it found
        // it.
        const auto before = treeWithDigests (folder.get());
        const auto result = write (request());

        EXPECT_FALSE (result.ok);
        EXPECT_FALSE (result.stemsSaved);
        EXPECT_EQ (result.failure, row.reason);
        EXPECT_EQ (treeWithDigests (folder.get()), before);
    }
}

// A stem louder than the import's +24 dBFS bound is no separation of ours: the write refuses it,
// and a stem just under the bound is stored at a scale the reader takes back out.
TEST_F (StemCacheWriteLoadTest, AStemAboveTheBoundIsRefusedAndOneJustBelowLoadsAtItsLevel)
{
    // A gain of 24 dB is a factor of about 15.85, and these rows place the limit between 15.9 and
    // 16.5.
    const struct { const char* name; float peak; bool written; } rows[] = {
        { "a peak of 15.9", 15.9f, true },
        { "a peak of 16.5", 16.5f, false },
        { "a peak of 1e6", 1.0e6f, false },
        { "an infinite sample", std::numeric_limits<float>::infinity(), false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        root().deleteRecursively();
        auto r = request();
        // One loud sample in the second channel is enough, so the check has to look at every
        // channel and not only at the first.
        r.drums.setSample (1, 100, row.peak);
        const auto result = write (std::move (r));
        EXPECT_EQ (result.ok, row.written);

        if (! row.written)
        {
            // One stem over the limit refuses the whole write, although the other three are fine.
            EXPECT_EQ (result.failure, "the drums stem has samples above +24 dBFS");
            EXPECT_FALSE (root().exists());
            continue;
        }

        EXPECT_TRUE (isWrittenStemScale (result.DrumsFile.peakScale));
        juce::AudioBuffer<float> out;
        ASSERT_TRUE (StemCacheReader::readCachedStem (result.toRecord(), stemTable[1], 2, out).ok);
        // The scale here is about 0.999 / 15.9 = 0.063. Taking it back out enlarges the rounding
        // of the stored samples about sixteen times, so the tolerance is wider than in the tests
        // above.
        EXPECT_NEAR (out.getSample (1, 100), row.peak, 1.0e-3f);
    }
}
