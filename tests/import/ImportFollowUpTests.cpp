/*
 * Runs audio imports through the plugin processor and checks what is done around the install: chop
 * analysis, stem cache, host notice, counters, recent list and track state. A test gives a track a
 * known starting state, queues a WAV file and drives blocks and messages by hand until the track's
 * audio generation rises and the importer is idle. Replaced hooks and a host listener write into
 * one shared event list, so the order of the follow-ups can be compared as well as their results.
 * Some rules, such as the stem cache match, are checked by calling the follow-up object directly
 * without an import.
 */
#include "ImportSessionTest.h"

#include "audio/WaveformPeaks.h"
#include "processor/PluginProcessor.h"
#include "core/SettingsValues.h"
#include "engine/jobs/ImportFollowUp.h"
#include "support/JuceTestEnvironment.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
// Tells a test each time the host hears of a state change.
struct HostListener : juce::AudioProcessorListener
{
    explicit HostListener (std::function<void()> onChange) : changed (std::move (onChange)) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Other kinds of change, such as latency or program, are left out so that they add no
        // "host" event to the expected sequences.
        if (details.nonParameterStateChanged)
            changed();
    }

    std::function<void()> changed;
};

// A processor prepared at 48 kHz whose blocks the test runs by hand, with every follow-up of an
// import written into one event list.
class ImportFollowUpTest : public ImportSessionTest
{
protected:
    void SetUp() override
    {
        ImportSessionTest::SetUp();
        processor->addListener (&host);

        auto& followUp = parts().jobs().importFollowUp;
        // Assigning these hooks replaces what they held, so no chop analysis is queued here; the
        // event text carries the track index, which also shows that the follow-up addressed the
        // right track.
        followUp.removeQueuedChopAnalyses = [this] (int t) { events.push_back ("stop " + juce::String (t)); };
        followUp.enqueueChopAnalysis = [this] (int t) { events.push_back ("start " + juce::String (t)); };
        parts().jobs().audioSwaps.refreshSerializedInternalState = [this] { events.push_back ("refresh"); };
    }

    // The listener is a member of this class and is destroyed before the base class part, so it
    // has to be unregistered while it still exists.
    void TearDown() override { processor->removeListener (&host); }

    // Imports a file onto a track and waits until it is installed and its follow-ups ran.
    void importAndSettle (const juce::File& file, int t, bool keepChops)
    {
        // Read before queueing: a later, higher value proves that this import was installed and
        // not an earlier one on the same track. A failed ASSERT below leaves only this helper, and
        // the calling test carries on.
        const auto generation = track (t).audioGeneration.load();
        ASSERT_TRUE (engine().queueHandleFileDialogImport (file.getFullPathName(), t, keepChops));
        ASSERT_TRUE (runUntil ([&] { return track (t).audioGeneration.load() > generation && importIdle(); }));

        // The install's follow-ups wait in the engine's queue for its timer, which a busy machine
        // runs late: wait until it is drained (10 s guard against a hang), then run the usual blocks.
        pumpMessagesUntil ([&] { return parts().voice().messageThreadQueue.getNumPending() == 0; }, 10000);

        // Ten rounds alternate a block with 10 ms of messages, so work that passes between the two
        // sides gets several chances to finish before the test looks at the result.
        for (int i = 0; i < 10; ++i)
        {
            runBlock();
            pumpMessagesFor (10);
        }
    }

    juce::File writeTones (const juce::String& name, int channels, int samples, double rate)
    {
        const auto file = folder.file (name);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so can't be used in a
        // function that returns a file.
        EXPECT_TRUE (ImportTestFiles::writeWav (file, ImportTestFiles::makeTones (channels, samples, rate), rate, 24));
        return file;
    }

    // Saved chops, a frame, a name and a stem cache that an import may keep or reset.
    void giveTrackAModel (int t, bool analysed, double cachedRate)
    {
        auto& record = processor->tracks[(size_t) t];
        Model::SavedChops saved;
        saved.count = 2;
        // Off centre on purpose: 10 to 30 percent becomes 70 to 90 when mirrored, so a missing
        // reversal shows.
        saved.chops[0].startPercent = 10.0;
        saved.chops[0].endPercent = 30.0;
        record.savedChops.store (saved);

        Model::ChopFrames frames;
        frames.count = 1;
        // Start plus span is 110 percent, past the end of the audio. This gives the orientation
        // test a frame whose mirrored start would fall below zero.
        frames.frames[0].startPercent = 90.0;
        frames.frames[0].spanPercent = 20.0;
        record.chopFrames.store (frames);

        Model::ChopPoints points;
        // Decides whether an import that keeps the chops still needs a new analysis: when false,
        // the expected events include "start".
        points.analysisValid = analysed;
        record.chopPoints.store (points);
        record.displayName.set ("Mine");

        auto& cache = processor->stemCacheTable[(size_t) t];
        cache.stemsSaved = true;
        cache.folderPath = folder.file ("elsewhere/Track 1").getFullPathName();   // outside any root: never deleted
        // Equals the length of loop.wav in the first test, so there the cached rate alone decides
        // whether a restore finds the same audio.
        cache.OriginalFile.numSamples = 9600;
        cache.OriginalFile.sampleRate = cachedRate;
    }

    // Telling the host refreshes the saved state too; a refresh alone shows as "refresh".
    std::vector<juce::String> events;
    // Does nothing by default, but can't be left empty: the host listener calls it on each notice,
    // and calling an empty std::function throws.
    std::function<void()> beforeEachEvent = [] {};
    HostListener host { [this] { beforeEachEvent(); events.push_back ("host"); } };
};
}

TEST_F (ImportFollowUpTest, UserAndRestoreImportsFollowUpInTheirOrder)
{
    struct Row
    {
        const char* name;
        bool keepChops;
        bool analysed;
        double cachedRate;
        std::vector<juce::String> events;
        bool modelKept;
        bool cacheKept;
    };

    // A leading "host" appears in the rows where the stem cache is dropped. "start" follows "stop"
    // when the chops are reset or their analysis isn't valid. The last event is a host notice for
    // a user import and a bare refresh for a restore.
    const Row rows[] = {
        { "user import", false, true, 48000.0,
          { "host", "stop 2", "start 2", "host" }, false, false },
        { "restore import, analysed, same stems", true, true, 48000.0,
          { "stop 2", "refresh" }, true, true },
        { "restore import, not analysed, other stems", true, false, 44100.0,
          { "host", "stop 2", "start 2", "refresh" }, true, false },
    };

    const auto file = writeTones ("loop.wav", 1, 9600, 48000.0);

    for (const auto& row : rows)
    {
        auto& record = processor->tracks[2];
        giveTrackAModel (2, row.analysed, row.cachedRate);
        // This and the flags below are set to the opposite of what an import should leave behind,
        // so that an import which doesn't touch them fails the checks.
        record.stemMode.stemMode = 2;
        const auto savedRevision = record.savedChops.get().revision;
        const auto completions = processor->importStatus.importCompletionCount.load();
        processor->importStatus.autoReimportOnRestore = true;
        processor->jobs.stemsReady[2] = true;
        const auto userImports = processor->importStatus.userImportCount.load();
        processor->alwaysPromptOriginalTempo = true;
        processor->dialogs.sourceTempoAndKey = false;
        // Cleared last, so that notices caused by the set-up or by the previous row don't count.
        events.clear();

        // The stem-cache check runs after the bookkeeping: the path is stored by the time it refreshes.
        juce::String pathAtFirstRefresh;
        beforeEachEvent = [&]
        {
            if (pathAtFirstRefresh.isEmpty())
                pathAtFirstRefresh = record.lastImportPath.get();
        };
        // Replaces the hook from SetUp with one that also samples the path first. The host
        // listener already does so, which means the path is captured whichever event arrives
        // first.
        parts().jobs().audioSwaps.refreshSerializedInternalState = [&]
        {
            beforeEachEvent();
            events.push_back ("refresh");
        };

        importAndSettle (file, 2, row.keepChops);

        EXPECT_EQ (events, row.events) << row.name;
        EXPECT_EQ (record.lastImportPath.get(), file.getFullPathName()) << row.name;
        EXPECT_EQ (SettingsValues::splitRecentImports (SettingsManager::getValue (SettingsKeys::recentImports))[0],
                   file.getFullPathName()) << row.name;
        EXPECT_EQ (record.savedChops.get().count, row.modelKept ? 2 : 0) << row.name;
        EXPECT_EQ (record.chopFrames.get().count, row.modelKept ? 1 : 0) << row.name;
        // A user import names the track after the file without its extension; a restore keeps the
        // name the track had.
        EXPECT_EQ (record.displayName.get(), row.modelKept ? "Mine" : "loop") << row.name;
        EXPECT_EQ (processor->stemCacheTable[2].isEmpty(), ! row.cacheKept) << row.name;
        EXPECT_EQ (record.stemMode.stemMode.load(), row.keepChops ? 2 : 0) << row.name;
        EXPECT_EQ (processor->importStatus.importCompletionCount.load(), completions + 1) << row.name;
        EXPECT_EQ (processor->importStatus.userImportCount.load(), userImports + (row.keepChops ? 0 : 1)) << row.name;
        EXPECT_EQ (processor->importStatus.autoReimportOnRestore.load(), row.keepChops) << row.name << ": a user import ends re-imports on restore";
        EXPECT_FALSE (processor->jobs.stemsReady[2].load()) << row.name << ": the new audio has no stems yet";
        EXPECT_TRUE (processor->dialogs.sourceTempoAndKey.load()) << row.name;

        if (row.keepChops)
        {
            // The chops are stored again even when their content is kept, so the revision rises by
            // exactly one while the count stays at 2.
            EXPECT_EQ (record.savedChops.get().revision, savedRevision + 1) << row.name << ": republished";
        }

        if (! row.cacheKept)
        {
            EXPECT_EQ (pathAtFirstRefresh, file.getFullPathName()) << row.name;
        }
    }
}

TEST_F (ImportFollowUpTest, AKeptChopModelTurnsToTheTrackOrientation)
{
    const auto file = writeTones ("reversed.wav", 1, 4800, 48000.0);
    giveTrackAModel (3, true, 48000.0);
    processor->tracks[3].reverse.isReversed = true;

    importAndSettle (file, 3, true);

    const auto& record = processor->tracks[3];
    EXPECT_TRUE (record.chopPoints.get().mirroredForReverse);
    // Mirroring swaps the edges: the new start is 100 - 30 = 70 and the new end is 100 - 10 = 90,
    // so start stays below end.
    EXPECT_EQ (record.savedChops.get().chops[0].startPercent, 70.0);
    EXPECT_EQ (record.savedChops.get().chops[0].endPercent, 90.0);
    // The plain mirror would be 100 - (90 + 20) = -10; the start is expected to be held at 0 and
    // not to wrap round to 90.
    EXPECT_EQ (record.chopFrames.get().frames[0].startPercent, 0.0);
    EXPECT_TRUE (track (3).isReversed);
}

TEST_F (ImportFollowUpTest, AReverseToggledDuringAnImportIsMatchedAtTheInstall)
{
    // Track 3 is not the active track, so the toggle starts no reversal of the old audio: only the
    // import must follow it.
    struct Row { const char* name; bool toggleAfterRelay; };
    const Row rows[] = { { "toggled while the file is read", false }, { "toggled between relay and install", true } };

    const auto file = writeTones ("toggle.wav", 2, 4800, 48000.0);

    for (const auto& row : rows)
    {
        auto& flag = processor->tracks[3].reverse.isReversed;
        const auto before = flag.load();
        const auto generation = track (3).audioGeneration.load();
        // Emptied and marked not ready, so that the later wait for ready can't be met by peaks
        // left from the previous row.
        processor->peakCaches[3]->setPeaks ({});
        processor->peakCaches[3]->ready = false;
        ASSERT_TRUE (engine().queueHandleFileDialogImport (file.getFullPathName(), 3, false)) << row.name;

        if (! row.toggleAfterRelay)
        {
            runBlock();   // armed: the worker will reverse as the flag was
            flag = ! before;
        }

        auto toggled = ! row.toggleAfterRelay;
        ASSERT_TRUE (runUntil ([&]
        {
            // Converted samples waiting on the track mark the short gap before the install. The
            // toggle is made inside the polled condition because that gap can close before
            // runUntil returns.
            if (! toggled && track (3).importConvertedAudio.getNumSamples() > 0)
            {
                flag = ! before;   // staged, install not yet run
                toggled = true;
            }

            return track (3).audioGeneration.load() > generation && importIdle();
        })) << row.name;

        // Without this check the second row could pass although the gap was missed and the flag
        // never changed.
        ASSERT_TRUE (toggled) << row.name;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->peakCaches[3]->ready.load(); }, 2000)) << row.name;

        // originalBuffer keeps the file's own direction and recordedBuffer the direction of the
        // flag, so one can be checked against the other.
        const auto& decoded = track (3).originalBuffer;
        const auto& installed = track (3).recordedBuffer;
        const auto reversed = flag.load();
        EXPECT_EQ (track (3).isReversed, reversed) << row.name;
        ASSERT_EQ (installed.getNumSamples(), 4800) << row.name;

        // Steps of 97 compare 50 samples, from 0 to 4753. When reversed, sample 97 must equal
        // decoded sample 4799 - 97 = 4702.
        for (int i = 0; i < 4800; i += 97)
            ASSERT_EQ (installed.getSample (1, i), decoded.getSample (1, reversed ? 4799 - i : i)) << row.name << " sample " << i;

        // Computed from the installed audio with the same column count. Peaks made before the
        // toggle would describe the opposite direction, which the comparison of the first and last
        // columns is there to catch.
        const auto expected = computeWaveformPeaks (installed, processor->peakCaches[3]->columnCount);
        const auto peaks = processor->peakCaches[3]->copyPeaks();
        ASSERT_EQ (peaks.size(), expected.size()) << row.name;
        EXPECT_EQ (peaks.front().max, expected.front().max) << row.name;
        EXPECT_EQ (peaks.back().min, expected.back().min) << row.name;
    }
}

TEST_F (ImportFollowUpTest, ImportedAudioIsReadableOffTheAudioThread)
{
    const auto file = writeTones ("shared.wav", 2, 44100, 44100.0);
    importAndSettle (file, 1, false);

    const auto audio = parts().voice().sharedAudio.snapshot (1);
    ASSERT_TRUE (audio.hasPlayableAudio());
    EXPECT_EQ (audio.audioGeneration, track (1).audioGeneration.load());
    // One second at 44.1 kHz becomes 48000 samples at the processor's 48 kHz, while the source
    // below keeps its 44100.
    EXPECT_EQ (audio.playable->getNumSamples(), 48000);
    ASSERT_NE (audio.source, nullptr);
    EXPECT_EQ (audio.source->getNumSamples(), 44100);
    // Equal pointers, not just equal samples: the snapshot shares the track's memory and makes no
    // copy.
    EXPECT_EQ (audio.playable->getReadPointer (1), track (1).recordedBuffer.getReadPointer (1));
}

TEST_F (ImportFollowUpTest, OnlyAnImportOntoTheActiveTrackTouchesItsPlaybackAndTheLastFile)
{
    const auto file = writeTones ("active.wav", 1, 4800, 48000.0);

    struct Row { const char* name; int track; bool touches; };
    const Row rows[] = { { "another track", 4, false }, { "the active track", 0, true } };

    for (const auto& row : rows)
    {
        // Playback is marked as running and the playhead moved off zero, so that "left alone"
        // (100) and "reset" (0) can be told apart.
        processor->playbackStopped = false;
        track (0).playhead = 100;
        importAndSettle (file, row.track, false);

        EXPECT_EQ (processor->playbackStopped.load(), row.touches) << row.name;
        EXPECT_EQ (track (0).playhead.load(), row.touches ? 0 : 100) << row.name;
        EXPECT_EQ (processor->lastImportedFile.take().getFilePath() == file.getFullPathName(), row.touches) << row.name;
    }
}

TEST_F (ImportFollowUpTest, TheRecentImportsListKeepsTenDistinctPathsNewestFirst)
{
    auto recent = [] { return SettingsValues::splitRecentImports (SettingsManager::getValue (SettingsKeys::recentImports)); };

    // Calls the follow-up directly with paths that need no real file. Eleven entries go in, take0
    // to take10, so the oldest has to fall out of a list of ten.
    for (int i = 0; i < 11; ++i)
        parts().jobs().importFollowUp.finishImportOnMessageThread ("/music/take" + juce::String (i) + ".wav", 0, true);

    EXPECT_EQ (recent().size(), 10);
    EXPECT_EQ (recent()[0], "/music/take10.wav");
    EXPECT_FALSE (recent().contains ("/music/take0.wav"));

    // take5 is already in the middle of the list, so it must move to the front and not be added a
    // second time.
    parts().jobs().importFollowUp.finishImportOnMessageThread ("/music/take5.wav", 0, true);
    EXPECT_EQ (recent()[0], "/music/take5.wav");
    EXPECT_EQ (recent().size(), 10) << "the same file twice keeps one entry";

    parts().jobs().importFollowUp.finishImportOnMessageThread ("/music/TAKE5.wav", 0, true);
    EXPECT_EQ (recent()[0], "/music/TAKE5.wav");
    EXPECT_EQ (recent()[1], "/music/take5.wav") << "paths differing in case are different files";
}

TEST_F (ImportFollowUpTest, AFailedImportChangesNeitherTheListNorTheTrack)
{
    const auto good = writeTones ("good.wav", 1, 4800, 48000.0);
    importAndSettle (good, 0, false);
    const auto list = SettingsManager::getValue (SettingsKeys::recentImports);
    events.clear();

    const auto bad = folder.file ("bad.wav");
    bad.replaceWithText ("not audio");
    ASSERT_TRUE (engine().queueHandleFileDialogImport (bad.getFullPathName(), 0, false));
    // A failed import installs nothing and the audio generation doesn't rise, so importAndSettle
    // would wait in vain; the hint text signals the end instead.
    ASSERT_TRUE (runUntil ([&] { return processor->importStatus.hintText.get().isNotEmpty() && importIdle(); }));
    // Leaves time for a wrongly queued follow-up to show itself before the event list is checked
    // for being empty.
    pumpMessagesFor (50);

    EXPECT_EQ (SettingsManager::getValue (SettingsKeys::recentImports), list);
    EXPECT_EQ (processor->tracks[0].lastImportPath.get(), good.getFullPathName());
    EXPECT_EQ (track (0).recordedBuffer.getNumSamples(), 4800);
    EXPECT_TRUE (events.empty()) << "no follow-up of an install";
    EXPECT_TRUE (processor->importStatus.hintText.get().contains ("bad"));
}

TEST_F (ImportFollowUpTest, TheStemCacheIsKeptOnlyForARestoreOfTheSameAudio)
{
    struct Row { const char* name; bool inUse; bool keepChops; int frames; double rate; bool kept; };
    const Row rows[] = {
        { "restore, same frames and rate", true,  true,  9600, 48000.0, true },
        { "restore, rate a rounding apart", true, true,  9600, 48000.0 * (1.0 + DBL_EPSILON / 2.0), true },
        { "restore, other frame count",    true,  true,  9601, 48000.0, false },
        { "restore, other rate",           true,  true,  9600, 44100.0, false },
        { "user import, same audio",       true,  false, 9600, 48000.0, false },
        { "record not in use",             false, false, 1,    1.0,     true },
    };

    for (const auto& row : rows)
    {
        auto& record = processor->stemCacheTable[5];
        record = StemCacheRecord();

        if (row.inUse)
        {
            record.stemsSaved = true;
            record.OriginalFile.numSamples = 9600;
            record.OriginalFile.sampleRate = 48000.0;
        }

        // Serves as a marker: it survives if the record is left alone and is gone once the record
        // is reset. This also works for the record not in use, which has no other content.
        record.identityKey = "id";
        parts().jobs().importFollowUp.dropStaleStemCacheAfterImport (5, row.frames, row.rate, row.keepChops);
        EXPECT_EQ (record.identityKey == "id", row.kept) << row.name;
    }
}

TEST (ImportFollowUp, SampleRatesMatchWithinARounding)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    struct Row { double a, b; bool same; };
    // Plain == or a purely relative tolerance would not satisfy these rows. The difference of two
    // equal infinities is NaN, NaN is never equal to itself, and near zero a relative margin
    // shrinks to nothing, so DBL_MIN / 2 needs an absolute one. A difference of 0.001 Hz is
    // already another rate.
    const Row rows[] = {
        { 48000.0, 48000.0, true },
        { 48000.0, 48000.0 * (1.0 + DBL_EPSILON), true },
        { 48000.0, 48000.001, false },
        { 0.0, DBL_MIN / 2.0, true },
        { inf, inf, true },
        { inf, -inf, false },
        { nan, nan, true },
        { nan, 48000.0, false },
    };

    for (const auto& row : rows)
        EXPECT_EQ (ImportFollowUp::sameSampleRate (row.a, row.b), row.same) << row.a << " vs " << row.b;
}

TEST_F (ImportFollowUpTest, AStateWithoutAFileForATrackEmptiesItAndKeepsWhatItRestored)
{
    const auto file = writeTones ("held.wav", 2, 9600, 48000.0);
    importAndSettle (file, 0, false);
    importAndSettle (file, 1, false);

    // The state a host hands back (undo, another preset): the first track holds no file but saved chops.
    auto& first = processor->tracks[0];
    // The processor is changed only long enough to write the blob, then the path is put back and
    // the chops emptied. Loading the blob therefore has to remove a file that is present and bring
    // back three chops that are absent.
    first.lastImportPath.set ({});
    Model::SavedChops saved;
    saved.count = 3;
    first.savedChops.store (saved);
    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    first.lastImportPath.set (file.getFullPathName());
    first.savedChops.store ({});

    // The blob holds the same path for the second track as the processor does, so an unchanged
    // generation shows that its audio was not imported again.
    const auto otherGeneration = track (1).audioGeneration.load();
    processor->setStateInformation (blob.getData(), (int) blob.getSize());
    // Emptying is waited for and not checked straight after the call, since the audio may go only
    // once further blocks and messages have run.
    ASSERT_TRUE (runUntil ([&] { return track (0).recordedBuffer.getNumSamples() == 0; }));

    EXPECT_EQ (first.lastImportPath.get(), "");
    EXPECT_EQ (first.savedChops.get().count, 3) << "the restored model stays";
    EXPECT_EQ (track (1).audioGeneration.load(), otherGeneration) << "a track whose file is unchanged keeps its audio";
    EXPECT_GT (track (1).recordedBuffer.getNumSamples(), 0);
}
