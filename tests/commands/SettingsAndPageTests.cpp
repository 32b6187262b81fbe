/*
 * Drives the commands for preferences, track edits, file import, page changes and key banks, and
 * checks what each leaves behind in the model, the status flags, the hint text and the undo
 * record. The tests are mostly tables: a row puts the fields it depends on into a known state,
 * calls one command and compares the result. Rows within a test share one session, so a field that
 * is not reset carries over into the next row. Preferences and the last import folder are read
 * back through SettingsManager, while requests to the host and the engine are counted.
 */
#include "CommandTestSession.h"

#include "core/SettingsManager.h"
#include "support/ScopedTestEnvironment.h"

#include <sys/stat.h>

namespace
{
class SettingsAndPageTest : public CommandTestSession
{
protected:
    // Writes one pool per count, starting at track 0. Tracks past the end of the list keep their
    // old pool, so a caller that reuses the session has to empty them first. Nothing but the count
    // is filled in.
    void setSavedChopCounts (std::initializer_list<int> counts)
    {
        int t = 0;

        for (auto count : counts)
        {
            Model::SavedChops pool;
            pool.count = count;
            session.getTrack (t++).savedChops.store (pool);
        }
    }

    ScopedTemporaryHome home;
};
}

TEST_F (SettingsAndPageTest, PreferencesLiveInTheStatusAndTheSettingsFile)
{
    // Nothing has been written yet, so this pins the default. The value is looked up again on each
    // call: the writes below take effect at once.
    EXPECT_TRUE (isReelHdQualityEnabled());
    SettingsManager::setValue (SettingsKeys::reelHdQuality, "false");
    EXPECT_FALSE (isReelHdQualityEnabled());
    SettingsManager::setValue (SettingsKeys::reelHdQuality, "true");
    EXPECT_TRUE (isReelHdQualityEnabled());

    struct Row { const char* name; std::atomic<bool>& flag; const char* key; void (SettingsEdits::* toggle)(); };
    // Rows hold a reference to the live flag and a pointer to the toggle method, so the loop can
    // read the state before and after one call without a branch per preference.
    const Row rows[] = {
        { "HD resampling (kept as the fast conversion)", status->fastResampleOnImport, SettingsKeys::fastResampleOnImport,
          &SettingsEdits::toggleHdResampleOnImport },
        { "always prompt for the tempo", status->alwaysPromptOriginalTempo, SettingsKeys::alwaysPromptOriginalTempo,
          &SettingsEdits::toggleAlwaysPromptOriginalTempo },
    };

    for (const auto& row : rows)
    {
        // The starting value is read, not assumed. Toggling twice brings both the flag and the
        // stored text back to it: a flag that starts true must read "false" after the first toggle
        // and "true" after the second.
        const auto before = row.flag.load();

        (commands.settings.*row.toggle)();
        EXPECT_EQ (row.flag.load(), ! before) << row.name;
        EXPECT_EQ (SettingsManager::getValue (row.key), before ? "false" : "true") << row.name;

        (commands.settings.*row.toggle)();
        EXPECT_EQ (row.flag.load(), before) << row.name;
        EXPECT_EQ (SettingsManager::getValue (row.key), before ? "true" : "false") << row.name;
        // Preferences are not model edits: revision and host notices stay at 0 and there is
        // nothing to undo.
        expectNothingRecorded (0, 0, row.name);
    }
}

TEST_F (SettingsAndPageTest, StopKeyRenameAndRackEditsAreUndoSteps)
{
    session.stopKey.key = 1;
    commands.settings.setStopKey (5);
    expectNothingRecorded (0, 0, "5 is Shift+Spacebar, already chosen");

    // 0 and 1 are the two choices seen here. 5 and -1 both end up as 1, so out-of-range input is
    // not stored as it comes.
    commands.settings.setStopKey (0);
    EXPECT_EQ (session.stopKey.key.load(), 0);
    EXPECT_EQ (undoManager.getUndoDescription(), "Stopping Key");
    commands.settings.setStopKey (-1);
    EXPECT_EQ (session.stopKey.key.load(), 1);

    // Track 12 does not exist and the edit lands on track 8. The spaces around the name are kept
    // as typed.
    commands.settings.renameTrack (12, "  Break ");
    EXPECT_EQ (session.getTrack (8).displayName.get(), "  Break ");
    commands.settings.renameTrack (8, "  Break ");
    EXPECT_EQ (undoManager.getUndoDescription(), "Rename Track");
    ASSERT_TRUE (UndoableStateCommand::undoEdit (session, undoManager));
    ASSERT_TRUE (UndoableStateCommand::undoEdit (session, undoManager));
    EXPECT_EQ (session.getTrack (8).displayName.get(), "");

    auto rack = session.getTrack (2).effectsRack.get();
    const auto revision = rack.revision;
    // The rack is a copy, and the number written here must not survive: the stored rack gets the
    // old revision plus one, whatever the caller passes in.
    rack.revision = 77;
    commands.settings.applyEffectsRackEdit (2, rack, "Move Effect");
    EXPECT_EQ (undoManager.getUndoDescription(), "Move Effect");
    EXPECT_EQ (session.getTrack (2).effectsRack.get().revision, revision + 1);
}

TEST_F (SettingsAndPageTest, ImportsOnlyRegularFilesAndRemembersTheirFolder)
{
    const auto folder = home.getHome().getChildFile ("Music");
    ASSERT_TRUE (folder.createDirectory());
    const auto loop = folder.getChildFile ("loop.wav");
    // The content is plain text under a .wav name and the import is still queued, so this command
    // judges the path and kind of file, not the audio.
    ASSERT_TRUE (loop.replaceWithText ("not checked here"));
    const auto fifo = folder.getChildFile ("pipe.wav");
    // A FIFO exists on disk but is no regular file, and opening one for reading can block until a
    // writer appears. It therefore has to be turned away before anything opens it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Row { const char* name; juce::String path; const char* hint; bool queued; };
    // The accepted file has to stay the last row. Once it succeeds the import folder is
    // remembered, which would break the empty folder expected by the rejected rows, and the check
    // after the loop reads the import it leaves behind.
    const Row rows[] = {
        { "empty path",     "",                                           "before", false },
        { "a folder",       folder.getFullPathName(),                     "Cannot import Music: it is not a file", false },
        { "a FIFO",         fifo.getFullPathName(),                       "Cannot import pipe.wav: it is not a file", false },
        { "a deleted file", folder.getChildFile ("gone.wav").getFullPathName(), "Cannot import gone.wav: the file was not found", false },
        { "a relative path", "Music/loop.wav",                            "Cannot import loop.wav: the file was not found", false },
        { "a file",         loop.getFullPathName(),                       "", true },
    };

    for (const auto& row : rows)
    {
        // A known text shows whether the command touched the hint: the empty path leaves "before"
        // standing, while an accepted file clears it.
        hint.set ("before");
        host.imports.clear();
        commands.pages.importAudioFile (row.path, 4);
        EXPECT_EQ (hint.get(), row.hint) << row.name;
        EXPECT_EQ (host.imports.size(), row.queued ? 1u : 0u) << row.name;
        EXPECT_EQ (SettingsManager::getValue (SettingsKeys::lastImportFolder), row.queued ? folder.getFullPathName() : "") << row.name;
    }

    EXPECT_EQ (host.imports[0], std::make_pair (loop.getFullPathName(), 4));

    // A full task ring drops the import: the hint says so.
    host.refuseJobs = true;
    commands.pages.importAudioFile (loop.getFullPathName(), 4);
    EXPECT_EQ (hint.get(), "Cannot import loop.wav right now: try again in a moment");
}

TEST_F (SettingsAndPageTest, PageChangesStopPlaybackUnlessExternalRecordIsOpen)
{
    struct Row { const char* name; bool externalRecord; int page; int shown; bool stops; const char* hint; int notices; };
    // Starting from page 3, requests are limited to 0 to 9: 12 shows 9 and -3 shows 0. Asking for
    // the page already shown is no change, so playback goes on and the host hears nothing.
    const Row rows[] = {
        { "External Record open", true,  5,  3, false, "Close External Record to change page.", 0 },
        { "the same page",        false, 3,  3, false, "", 0 },
        { "page 12",              false, 12, 9, true,  "", 1 },
        { "page -3",              false, -3, 0, true,  "", 1 },
    };

    for (const auto& row : rows)
    {
        session.activePage = 3;
        session.hostNotices = 0;
        hint.setStatus ({});
        status->externalRecord.externalRecordOpen = row.externalRecord;
        status->playbackStopped = false;
        // Set to the opposite of what a stop leaves, so that a stop is visible as skipPlay turning
        // false and the other two flags turning true.
        status->trackVoiceStatus.skipPlay = true;
        status->trackVoiceStatus.stopRequest = false;

        commands.pages.setActivePage (row.page);

        EXPECT_EQ (session.activePage.load(), row.shown) << row.name;
        EXPECT_EQ (status->trackVoiceStatus.stopRequest.load(), row.stops) << row.name;
        EXPECT_EQ (status->playbackStopped.load(), row.stops) << row.name;
        EXPECT_EQ (status->trackVoiceStatus.skipPlay.load(), ! row.stops) << row.name;
        EXPECT_EQ (hint.get(), row.hint) << row.name;
        EXPECT_EQ (session.hostNotices, row.notices) << row.name;
        // The page is view state: even a real change leaves the model revision alone.
        EXPECT_EQ (session.modelRevision.load(), 0) << row.name;
    }
}

TEST_F (SettingsAndPageTest, BanksAreClampedToTheSavedChopsThereAre)
{
    struct Row { const char* name; std::initializer_list<int> counts; int from; int asked; int bank; const char* hint; };
    // A bank spans 64 saved chops counted across the tracks, so the last bank is (total - 1) / 64.
    // With 100 chops that is 1, covering 65 to 100; with 64 it is 0 and with 65 it is 1. With no
    // chops the bank falls back to 0 and the text reads "1 to 0 of 0".
    const Row rows[] = {
        { "past the last of 100",  { 20, 20, 20, 20, 20 }, 0, 5,  1, "Performance keys play saved chops 65 to 100 of 100" },
        { "the same bank",         { 20, 20, 20, 20, 20 }, 1, 1,  1, "before" },
        { "64 make one bank",      { 20, 20, 20, 4 },      0, 1,  0, "before" },
        { "65 make two",           { 20, 20, 20, 5 },      0, 1,  1, "Performance keys play saved chops 65 to 65 of 65" },
        { "negative",              { 20, 20, 20, 20, 20 }, 1, -1, 0, "Performance keys play saved chops 1 to 64 of 100" },
        { "no saved chops",        {},                     1, 3,  0, "Performance keys play saved chops 1 to 0 of 0" },
    };

    for (const auto& row : rows)
    {
        // Rows differ in how many tracks they fill, so pools left by a longer row would inflate
        // the total.
        for (auto& track : session.tracks)
            track.savedChops.store ({});

        setSavedChopCounts (row.counts);
        status->performanceKeyBank = row.from;
        hint.setStatus ("before");

        commands.pages.setPerformanceKeyBank (row.asked);

        EXPECT_EQ (status->performanceKeyBank.load(), row.bank) << row.name;
        EXPECT_EQ (hint.get(), row.hint) << row.name;
        // Sounding chops are cut once when the bank really changes, and left alone when the
        // clamped request equals the current bank.
        EXPECT_EQ (takePosted (EngineRequest::Kind::killAllChops).size(), row.bank != row.from ? 1u : 0u) << row.name;
    }

    expectNothingRecorded (0, 0, "banks");
}
