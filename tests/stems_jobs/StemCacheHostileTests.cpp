// The stem cache against what a producer's machine and a shared session may hold, through the
// processor with the real stem helper, runtime and band-split model: a model changed or broken
// costs no cached stems, a link planted in the cache costs no file outside it, and a full disk
// saves no record of stems it cut short.

#include "CacheLinkShapes.h"
#include "CacheTreeListing.h"
#include "StemProcessorTest.h"

#include "core/ApplicationPaths.h"
#include "state/ProjectCommands.h"
#include "state/ProjectLibrary.h"
#include "stems/StemCacheWriteThread.h"
#include "ui/header/StemStatusText.h"
#include "ui/header/TrackStemState.h"

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

namespace
{
juce::String describe (const StemCacheRecord& record)
{
    juce::StringArray fields { record.stemsSaved ? "saved" : "not saved", record.folderPath, record.identityKey };

    for (const auto& stem : stemTable)
        fields.add (stem.entryOf (record).md5);

    return fields.joinIntoString (" | ");
}

class StemCacheHostileTest : public StemProcessorTest
{
protected:
    juce::File cacheRoot() { return processor->getSessionChildFile (ApplicationPaths::getStemsFolderName()); }
    juce::File trackFolder() { return cacheRoot().getChildFile (makeStemTrackFolderName (0, processor->tracks[0].displayName.get(),
                                                                                         processor->tracks[0].lastImportPath.get())); }
    juce::File modelFile (const char* extension) { return installation.ml.getChildFile (juce::String ("htdemucs_fwd.") + extension); }

    // Asks for the bass, as its button does, and waits until it plays and the cache write ended,
    // written or not.
    bool separateUntilTheWriteEnds()
    {
        // A failure an earlier write left is forgotten first, so that the wait below is for this
        // separation's write: with it still set, the wait could end before the write had begun
        // (as it did on a loaded machine) and the test read the cache while it was written.
        processor->tracks[0].stemMode.stemMode = 4;
        processor->jobs.stemCacheWriteFailures[0].set ({});
        engine().getRequests().post ({ EngineRequest::Kind::separateStems, 0 });
        return runUntil ([&] { return stemStatus() == JobFlags::stemsDone && track (0).stemPlaybackMode == 4; })
            && runUntil ([&] { return ! processor->jobs.stemCacheWriteRunning.load()
                                   && (processor->stemCacheTable[0].stemsSaved || processor->jobs.stemCacheWriteFailures[0].get().isNotEmpty()); });
    }

    // The bytes of the track's stems in the cache.
    juce::int64 cachedStemBytes()
    {
        juce::int64 bytes = 0;

        for (const auto& stem : stemTable)
            bytes += StemCacheFiles::stemFlacFile (trackFolder(), stem.name).getSize();

        return bytes;
    }

    // The cache's listing when it holds the track's recorded stems and nothing else.
    juce::StringArray onlyTheRecordedStems()
    {
        const auto& record = processor->stemCacheTable[0];
        juce::StringArray expected { trackFolder().getFileName() + "/" };

        for (const auto& stem : stemTable)
            expected.add (trackFolder().getFileName() + "/" + StemCacheFiles::stemFlacFile (trackFolder(), stem.name).getFileName()
                          + " " + stem.entryOf (record).md5);

        expected.sort (false);
        return expected;
    }

    juce::String stemHint (int stem) { return StemStatusText::forStem (TrackStemState::read (*processor, *processor, 0), 0, stem); }

    // Restarts the processor with the state and lets the restored track settle: its stem job runs
    // (a load, or the reason it has no stems) and the blocks go on a while after it.
    void reopen (const juce::MemoryBlock& state)
    {
        restart();
        processor->setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_TRUE (trackRestored());
        ASSERT_TRUE (runUntil ([&] { return stemStatus() == JobFlags::stemsFailed || stemStatus() == JobFlags::stemsDone; }))
            << "status " << stemStatus();

        for (int b = 0; b < 200; ++b)
        {
            runBlock();
            pumpMessagesFor (1);
        }
    }
};
}

// A model that does not load, and another that loads, each in the model's place at a reopen and
// at a stem click: the track's cache and its record stay as they were, and the track says why its
// stems were not played; with the old model back the stems play from the cache.
TEST_F (StemCacheHostileTest, ModelChangeAtAReopenOrAClickLeavesTheCacheAndItsRecord)
{
    importTones();
    ASSERT_TRUE (separateAndWait (4));
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto record = describe (processor->stemCacheTable[0]);
    const auto cache = treeWithDigests (cacheRoot());

    const struct { const char* name; std::function<void()> install; bool separates; } rows[] = {
        { "weights cut short", [&]
          {
              juce::MemoryBlock weights;
              modelFile ("bin").loadFileAsData (weights);
              modelFile ("bin").deleteFile();
              modelFile ("bin").replaceWithData (weights.getData(), weights.getSize() / 2);
          }, false },
        { "a description that is not XML", [&] { modelFile ("xml").deleteFile(); modelFile ("xml").replaceWithText ("not a model"); }, false },
        { "another model", [&] { installation.installModel ("band_split_full"); }, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        installation.installModel ("band_split_short");
        row.install();

        reopen (state);
        EXPECT_EQ (describe (processor->stemCacheTable[0]), record) << "at the reopen";
        EXPECT_EQ (treeWithDigests (cacheRoot()), cache) << "at the reopen";
        EXPECT_EQ (processor->jobs.stemFailures[0].get().reason, "another model made this track's cached stems");
        EXPECT_TRUE (stemHint (4).startsWith ("Another model made this track's cached stems, so they were not loaded."))
            << stemHint (4);

        if (row.separates)
            continue;   // a click separates: the next test

        const auto failures = processor->jobs.stemFailureCount[0].load();
        engine().getRequests().post ({ EngineRequest::Kind::separateStems, 0 });
        ASSERT_TRUE (runUntil ([&] { return stemStatus() == JobFlags::stemsFailed && processor->jobs.stemFailureCount[0].load() > failures; }));
        EXPECT_EQ (processor->jobs.stemFailures[0].get().kind, StemFailure::Kind::modelUnreadable);
        EXPECT_EQ (describe (processor->stemCacheTable[0]), record) << "at the click";
        EXPECT_EQ (treeWithDigests (cacheRoot()), cache) << "at the click";
    }

    installation.installModel ("band_split_short");
    reopen (state);
    EXPECT_TRUE (bassComesBackWithoutTheHelper());
    EXPECT_EQ (describe (processor->stemCacheTable[0]), record);
}

// Under another model a click separates; the old stems stay on disk and in the record until the
// new ones are written whole, and only then go.
TEST_F (StemCacheHostileTest, ModelChangeReplacesTheOldCacheOnlyOnceTheNewOneIsWritten)
{
    importTones();
    ASSERT_TRUE (separateAndWait (4));
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto oldKey = processor->stemCacheTable[0].identityKey;
    const auto oldCache = treeWithDigests (cacheRoot());

    installation.installModel ("band_split_full");
    reopen (state);

    engine().getRequests().post ({ EngineRequest::Kind::separateStems, 0 });
    bool oldCacheWhole = true;
    ASSERT_TRUE (runUntil ([&]
    {
        // Until then every old file is there with its digest, in the track folder or, once the new
        // folder took its place, in the hidden folder that holds it until the record changes. A
        // listing walks folder by folder, so one that a swap of the two folders overtook may see
        // neither: only a listing that the next one repeats shows the cache as it is.
        const auto tree = treeWithDigests (cacheRoot());

        if (processor->stemCacheTable[0].identityKey == oldKey && tree == treeWithDigests (cacheRoot()))
        {
            juce::StringArray files;

            for (const auto& entry : tree)
                files.add (entry.fromFirstOccurrenceOf ("/", false, false));

            for (const auto& entry : oldCache)
                if (entry.contains (".flac "))
                    oldCacheWhole = oldCacheWhole && files.contains (entry.fromFirstOccurrenceOf ("/", false, false));
        }

        return processor->stemCacheTable[0].stemsSaved && processor->stemCacheTable[0].identityKey != oldKey
            && ! processor->jobs.stemCacheWriteRunning.load();
    }));
    EXPECT_TRUE (oldCacheWhole) << "the old stems were whole until the new ones were recorded";

    // Only the new stems are left, under the track folder's name.
    EXPECT_EQ (treeWithDigests (cacheRoot()), onlyTheRecordedStems());
}

// A cached stem the reader refuses at a reopen (a link at its name, a linked track folder, a
// scale that lifts it above +24 dBFS, bytes changed after it was cached): the track says the
// reader's reason, its record goes and nothing is deleted; a separation asked for then replaces
// the folder, or, where a link stands in the cache, fails its write and leaves every file alone.
TEST_F (StemCacheHostileTest, CacheRefusalAtAReopenSaysWhyAndDeletesNothing)
{
    const auto outside = PlatformFolders::getUserDocumentsFolder().getChildFile ("Beats");
    importTones();
    ASSERT_TRUE (separateAndWait (4));
    juce::MemoryBlock genuineState;
    processor->getStateInformation (genuineState);
    const auto genuine = outside.getChildFile ("Genuine");
    ASSERT_TRUE (trackFolder().copyDirectoryTo (genuine));

    // The same session whose bass is a float WAV (an older form of the cache) with samples far
    // above +24 dBFS, recorded as a writer would have recorded it.
    const auto loudWav = outside.getChildFile ("Loud.wav");
    juce::MemoryBlock loudState;
    {
        const auto entry = processor->stemCacheTable[0].BassFile;
        juce::AudioBuffer<float> loud (2, (int) entry.numSamples);
        loud.clear();
        loud.setSample (0, loud.getNumSamples() / 2, 1000.0f);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (loudWav.createOutputStream().release(), entry.sampleRate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (loud, 0, loud.getNumSamples()));
        writer.reset();

        const auto table = processor->stemCacheTable;
        processor->stemCacheTable[0].BassFile.md5 = StemCacheFiles::computeFileMd5Hex (loudWav);
        processor->stemCacheTable[0].BassFile.peakScale = 1.0f;
        processor->getStateInformation (loudState);
        processor->stemCacheTable = table;
    }

    const auto drums = [&] { return StemCacheFiles::stemFlacFile (trackFolder(), "Drums"); };
    const struct { const char* name; const juce::MemoryBlock& state; std::function<bool()> plant; const char* clause;
                   const char* writeFailure; } rows[] = {
        { "a link at a stem's name", genuineState, [&]
          {
              const auto moved = outside.getChildFile ("Drums.flac");
              return drums().moveFileTo (moved) && moved.createSymbolicLink (drums(), true);
          }, "the cached drums stem could not be used: its file in the stem cache is a link",
          "the drums stem's name in the stem cache is a link" },
        { "a linked track folder", genuineState, [&]
          {
              const auto moved = outside.getChildFile ("Kit");
              return trackFolder().moveFileTo (moved) && moved.createSymbolicLink (trackFolder(), true);
          }, "the track's cached stems could not be used: its folder in the stem cache is a link or not a folder",
          "the track's folder in the stem cache is a link" },
        { "a stem above +24 dBFS", loudState, [&]
          {
              return StemCacheFiles::stemFlacFile (trackFolder(), "Bass").deleteFile()
                  && loudWav.copyFileTo (StemCacheFiles::stemWavFile (trackFolder(), "Bass"));
          },
          "the cached bass stem could not be used: its samples exceed +24 dBFS after its scale", nullptr },
        { "a stem changed after it was cached", genuineState, [&]
          {
              juce::MemoryBlock bytes;
              drums().loadFileAsData (bytes);
              static_cast<char*> (bytes.getData())[bytes.getSize() / 2] ^= 0x5a;
              return drums().replaceWithData (bytes.getData(), bytes.getSize());
          }, "the cached drums stem could not be used: its file changed after it was cached", nullptr },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        outside.getChildFile ("Drums.flac").deleteFile();
        outside.getChildFile ("Kit").deleteRecursively();
        trackFolder().deleteRecursively (false);
        ASSERT_TRUE (genuine.copyDirectoryTo (trackFolder()));
        ASSERT_TRUE (row.plant());
        const auto planted = treeWithDigests (cacheRoot());
        const auto producers = treeWithDigests (outside);

        reopen (row.state);
        const auto failure = processor->jobs.stemFailures[0].get();
        EXPECT_EQ (failure.kind, StemFailure::Kind::cacheRefused);
        EXPECT_EQ (failure.reason, row.clause);
        EXPECT_TRUE (stemHint (4).startsWith (juce::String (row.clause).replaceSection (0, 1, "T") + ", so the track's stems were not loaded."))
            << stemHint (4);
        EXPECT_FALSE (stemHint (4).contains ("no cached stems")) << stemHint (4);
        EXPECT_FALSE (processor->stemCacheTable[0].stemsSaved);
        EXPECT_EQ (treeWithDigests (cacheRoot()), planted) << "nothing in the cache is deleted at a refusal";
        EXPECT_EQ (treeWithDigests (outside), producers);

        // Asked for, the track separates; its new stems take the folder's place.
        ASSERT_TRUE (separateUntilTheWriteEnds());

        if (row.writeFailure != nullptr)
        {
            EXPECT_EQ (processor->jobs.stemCacheWriteFailures[0].get(), row.writeFailure);
            EXPECT_EQ (treeWithDigests (cacheRoot()), planted);
            EXPECT_EQ (treeWithDigests (outside), producers);
            continue;
        }

        ASSERT_TRUE (processor->stemCacheTable[0].stemsSaved);
        EXPECT_EQ (treeWithDigests (cacheRoot()), onlyTheRecordedStems());
        EXPECT_EQ (treeWithDigests (outside), producers);
    }

    outside.deleteRecursively();
}

// Links planted in the session's cache, as an unpacked shared session may hold them: each
// separation plays its stems, its cache write fails with its reason, and no file anywhere in the
// producer's documents is created, changed or removed. A record naming a linked track folder is
// dropped when the state is read.
TEST_F (StemCacheHostileTest, LinkInTheCacheFailsTheWriteWithItsReasonAndTouchesNoFile)
{
    const auto documents = PlatformFolders::getUserDocumentsFolder();
    const auto outside = documents.getChildFile ("Beats");
    const auto victim = outside.getChildFile ("Kit");

    // The session folder and the track's name, which the shapes' paths take.
    importTones();
    ASSERT_TRUE (ApplicationPaths::getOrCreateSessionFolder (*processor).isDirectory());

    for (const auto& row : cacheLinkShapes (cacheRoot(), trackFolder(), victim))
    {
        SCOPED_TRACE (row.name);
        importTones();   // new audio: no stems yet, and none cached
        ASSERT_TRUE (runUntil ([&] { return importIdle() && ! processor->jobs.chopAnalysisRunning.load(); }));
        ASSERT_TRUE (replantCacheLink (row, cacheRoot(), outside, victim));
        const auto before = treeWithDigests (documents);

        ASSERT_TRUE (separateUntilTheWriteEnds());
        EXPECT_EQ (processor->jobs.stemCacheWriteFailures[0].get(), row.reason);
        EXPECT_FALSE (processor->stemCacheTable[0].stemsSaved);
        EXPECT_TRUE (stemHint (4).endsWith (juce::String ("Not saved in the stem cache: ") + row.reason + ".")) << stemHint (4);
        EXPECT_EQ (treeWithDigests (documents), before);
    }

    // A state whose record names the linked folder (as a shared session's would) loses the record.
    cacheRoot().deleteFile();
    cacheRoot().deleteRecursively (false);
    cacheRoot().createDirectory();
    victim.createSymbolicLink (trackFolder(), true);
    auto planted = processor->stemCacheTable;
    planted[0].stemsSaved = true;
    planted[0].folderPath = trackFolder().getFullPathName();
    processor->stemCacheTable = planted;
    juce::MemoryBlock state;
    processor->getStateInformation (state);

    restart();
    processor->setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_TRUE (trackRestored());
    EXPECT_FALSE (processor->stemCacheTable[0].stemsSaved);
    EXPECT_TRUE (processor->stemCacheTable[0].folderPath.isEmpty());
    EXPECT_TRUE (victim.getChildFile ("Bass.wav").existsAsFile());
}

// A full disk under the cache (a private tmpfs, which the test mounts where it may), filled at
// points through the write: no record says saved, no partial file is left, the stems play, and the
// producer reads that the disk is full.
TEST_F (StemCacheHostileTest, DiskFullOnAPrivateFileSystemSavesNoRecordAndSaysSo)
{
    importTones();
    ASSERT_TRUE (separateAndWait (4));

    // The runtime's threads leave each separation's noise a little different, and with it the
    // stems' FLAC sizes (by a tenth or more), so a disk sized on one separation's stems may hold
    // the next one's. A round whose stems fit its disk runs again on a disk sized on those smaller
    // stems; its last attempt takes its checks whatever the sizes.
    auto whole = cachedStemBytes();
    constexpr int attempts = 4;

    for (const auto share : { 0.05, 0.5, 0.9 })
    {
        SCOPED_TRACE ("a disk of " + juce::String (share) + " of the stems' size");

        for (int attempt = 1;; ++attempt)
        {
            importTones();
            ASSERT_TRUE (runUntil ([&] { return importIdle() && ! processor->stemCacheTable[0].stemsSaved; }));
            cacheRoot().deleteRecursively();
            cacheRoot().createDirectory();
            const auto options = "size=" + juce::String ((juce::int64) (share * (double) whole)) + ",mode=0700";

            if (::mount ("tmpfs", cacheRoot().getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, options.toRawUTF8()) != 0)
                GTEST_SKIP() << "no private file system may be mounted here (" << std::strerror (errno) << ")";

            const auto separated = separateUntilTheWriteEnds();
            const auto left = treeWithDigests (cacheRoot());
            const auto fitted = processor->stemCacheTable[0].stemsSaved ? cachedStemBytes() : 0;
            ::umount2 (cacheRoot().getFullPathName().toRawUTF8(), MNT_DETACH);

            ASSERT_TRUE (separated);

            if (fitted > 0 && fitted < whole && attempt < attempts)
            {
                whole = fitted;
                continue;
            }

            EXPECT_FALSE (processor->stemCacheTable[0].stemsSaved);
            EXPECT_EQ (processor->jobs.stemCacheWriteFailures[0].get(), "the disk is full");
            EXPECT_TRUE (stemHint (4).endsWith ("Not saved in the stem cache: the disk is full.")) << stemHint (4);
            EXPECT_TRUE (left.isEmpty()) << left.joinIntoString (", ");
            EXPECT_EQ (track (0).stemPlaybackMode, 4) << "the stems play from memory";
            break;
        }
    }
}

// The session's folder on a private file system that is full (the test mounts it where it may):
// the separated stems play from memory, the project save says the disk is full and that stays on
// the bar; once space is back, the next save writes the project and the stems kept in memory, and
// the track's record says saved.
TEST_F (StemCacheHostileTest, SaveFailureOnAFullDiskSaysSoAndTheNextSaveWritesTheKeptStems)
{
    importTones();
    const auto session = ApplicationPaths::getOrCreateSessionFolder (*processor);
    ASSERT_TRUE (session.isDirectory());

    if (::mount ("tmpfs", session.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700") != 0)
        GTEST_SKIP() << "no private file system may be mounted here (" << std::strerror (errno) << ")";

    const auto unmount = [&] { ::umount2 (session.getFullPathName().toRawUTF8(), MNT_DETACH); };
    const auto filler = session.getChildFile ("filler");
    {
        juce::FileOutputStream out (filler);
        const juce::MemoryBlock zeros (4096, true);

        while (out.write (zeros.getData(), zeros.getSize()) && out.getStatus().wasOk())
            out.flush();
    }

    processor->isStandalone = true;
    juce::UndoManager undo;
    HintText hintText;
    ProjectCommands commands (*processor, *processor, *processor, undo, hintText,
                              std::make_unique<ProjectLibrary> (ApplicationPaths::getDataRootFolder(), ApplicationPaths::getSessionFolderPrefix()));
    commands.currentProjectName = "Full";

    const auto separated = separateUntilTheWriteEnds();
    const auto failure = commands.saveProject();
    hintText.clock = [] { return juce::Time::getMillisecondCounter() + 60000; };   // long after the save
    hintText.set ("hover help");
    const auto shown = hintText.get();
    const auto writeFailure = processor->jobs.stemCacheWriteFailures[0].get();
    const auto savedWhileFull = processor->stemCacheTable[0].stemsSaved;

    // Space back: the next save writes the project and the stems.
    filler.deleteFile();
    const auto saved = commands.saveProject();
    const auto written = runUntil ([&] { return processor->stemCacheTable[0].stemsSaved && ! processor->jobs.stemCacheWriteRunning.load(); });
    const auto record = processor->stemCacheTable[0];
    const auto cache = treeWithDigests (cacheRoot());
    const auto stored = onlyTheRecordedStems();
    unmount();

    ASSERT_TRUE (separated);
    EXPECT_EQ (writeFailure, "the disk is full");
    EXPECT_FALSE (savedWhileFull);
    EXPECT_TRUE (failure.endsWith (" because the disk is full")) << failure;
    EXPECT_EQ (shown, "Project save failed: " + failure) << "the failure stays on the bar until the next status";
    EXPECT_EQ (saved, "");
    EXPECT_TRUE (hintText.get().startsWith ("Saved Full")) << hintText.get();
    ASSERT_TRUE (written) << "the kept stems were never written";
    EXPECT_TRUE (record.identityKey.isNotEmpty());
    EXPECT_EQ (cache, stored);
    EXPECT_TRUE (processor->jobs.stemCacheWriteFailures[0].get().isEmpty());
    EXPECT_EQ (track (0).stemPlaybackMode, 4) << "the stems play on";
}
