/*
 * Runs the save, new and open commands for projects against a fake host, with a real session model
 * and real project files in numbered session folders. A command first checks that projects are
 * handled here and that no job is in the way, then asks the host to clear the audio, and continues
 * in the callback only when the host accepts. The tests watch the hint text, the dialog flags, the
 * session's fields, the file bytes and the host's counters. The session number links a session to
 * its folder, and 0 means it has none yet.
 */
#include "SessionStateSupport.h"
#include "WriteFailures.h"

#include "core/ApplicationPaths.h"
#include "core/SessionModel.h"
#include "core/SessionStatus.h"
#include "state/PluginStateReader.h"
#include "state/ProjectCommands.h"
#include "support/ScopedTestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// The plug-in around the commands: the engine accepts or refuses the clearing, and the apply reads
// the state the way the processor does.
struct FakeProjectHost : ProjectSessionHost
{
    explicit FakeProjectHost (SessionModel& s) : session (s) {}

    // The callback runs before this returns, so the test can check the result straight after the
    // command. On refusal it is not called at all, and whatever the command placed in it does not
    // happen.
    bool clearAllTrackAudio (std::function<void()> onAccepted) override
    {
        if (! engineAccepts)
            return false;

        onAccepted();
        return true;
    }

    // Only counted, so a test can prove that a refused command did not get this far.
    void cleanUpSessionStemCache() override   { ++cleanUps; }

    void applyState (const juce::ValueTree& state) override
    {
        ++applies;
        // Restores the internal state alone. The files from writeOtherProject have no such child,
        // so an invalid tree is passed for them.
        PluginStateReader::restoreInternalState (session, state.getChildWithName ("InternalState"));
    }

    // A reference to the fixture's session, which is declared earlier and therefore outlives the
    // host.
    SessionModel& session;
    bool engineAccepts = true;
    int cleanUps = 0, applies = 0;
};

class ProjectCommandsTest : public ::testing::Test
{
protected:
    // Outside standalone mode the commands decline to work, so the tests need this flag. It is
    // raised after the members are built, when commands already exists.
    void SetUp() override { status->isStandalone = true; }

    std::unique_ptr<ProjectCommands> makeCommands (bool withLibrary)
    {
        // A null library is a supported state: the commands then behave as they do inside a host.
        auto library = withLibrary ? std::make_unique<ProjectLibrary> (ApplicationPaths::getDataRootFolder(), "Session ") : nullptr;
        return std::make_unique<ProjectCommands> (*session, *status, host, undo, hintText, std::move (library));
    }

    // A saved project of another session, named `name`.
    void writeOtherProject (int number, const juce::String& name)
    {
        const auto file = ProjectLibrary::getProjectFile (ApplicationPaths::getSessionFolder (number));
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText ("<PLUGINSTATE version=\"1\" projectName=\"" + name + "\"/>"));
    }

    // Sets the name as typed and returns the error text of the save, which is empty on success.
    // The save may change the name to keep it unique.
    juce::String saveAs (const juce::String& name)
    {
        commands->currentProjectName = name;
        return commands->saveProject();
    }

    juce::File projectFileOf (int number) const
    {
        return ProjectLibrary::getProjectFile (ApplicationPaths::getSessionFolder (number));
    }

    // The order of the members matters: commands takes the session, status, host, undo manager and
    // hint text, so it is declared last, built last and destroyed first.
    ScopedTemporaryHome home;
    std::unique_ptr<SessionModel> session = SessionStateSupport::makeDefaultSession();
    std::unique_ptr<SessionStatus> status = std::make_unique<SessionStatus>();
    FakeProjectHost host { *session };
    juce::UndoManager undo;
    HintText hintText;
    std::unique_ptr<ProjectCommands> commands = makeCommands (true);
};
}

TEST_F (ProjectCommandsTest, InsideAHostTheCommandsLeaveTheSessionToTheHost)
{
    // Each row takes away one of the two conditions, since either one missing is enough to turn
    // the commands off.
    struct Row { const char* name; bool standalone; bool library; };

    for (const auto row : { Row { "hosted", false, true }, Row { "no library", true, false } })
    {
        status->isStandalone = row.standalone;
        commands = makeCommands (row.library);
        writeOtherProject (12345, "Other");
        // In standalone mode audio that was never saved counts as unsaved work. Here it must not.
        session->tracks[0].lastImportPath.set ("/audio/kick.wav");
        // A marker text, so that any hint written by the commands would show.
        hintText.set ("as it was");

        // The reason is only returned; the hint keeps its marker.
        EXPECT_EQ (commands->saveProject(), "Projects are saved by the host") << row.name;
        commands->requestNewProject();
        commands->newProject();
        commands->requestOpenProject (12345);
        commands->openProject (12345);

        EXPECT_EQ (hintText.get(), "as it was") << row.name;
        EXPECT_FALSE (commands->hasUnsavedProjectChanges()) << row.name;
        EXPECT_EQ (host.applies + host.cleanUps, 0) << row.name;
        // Kind 0 means that no question is pending.
        EXPECT_EQ (status->dialogs.projectActionKind.load(), 0) << row.name;
        EXPECT_EQ (session->sessionNumber.load(), 0) << row.name;
    }
}

TEST_F (ProjectCommandsTest, BusyJobsRefuseNewAndOpenWithTheirReason)
{
    auto& jobs = status->jobs;
    // Each function switches one job on or off, because idle is not the same value everywhere:
    // importTrack is idle at -1, as 0 is a real track, while a stem status is idle at 0. Saving is
    // refused only for the four export and import flags; the other jobs allow it.
    struct Row { std::function<void (bool)> set; const char* reason; bool saveRefused; };
    const Row rows[] = {
        { [&] (bool on) { jobs.exportRunning = on; }, "Wait for the export to finish", true },
        { [&] (bool on) { jobs.exportCancelRequested = on; }, "Wait for the export to finish", true },
        { [&] (bool on) { jobs.importRunning = on; }, "Wait for the import to finish", true },
        { [&] (bool on) { jobs.importCancelRequested = on; }, "Wait for the import to finish", true },
        { [&] (bool on) { jobs.importTrack = on ? 3 : -1; }, "Wait for the import to finish", false },
        { [&] (bool on) { jobs.reverseRunning = on; }, "Wait for the reverse to finish", false },
        { [&] (bool on) { jobs.resampleRunning = on; }, "Wait for the resample to finish", false },
        { [&] (bool on) { jobs.chopAnalysisRunning = on; }, "Wait for the chop analysis to finish", false },
        { [&] (bool on) { jobs.trackDuplicateRunning = on; }, "Wait for the track duplicate to finish", false },
        { [&] (bool on) { jobs.trackClearRunning = on; }, "Wait for the track clear to finish", false },
        { [&] (bool on) { jobs.reelRecordingRunning = on; }, "Stop the reel recording first", false },
        { [&] (bool on) { status->externalRecord.captureRecording = on; }, "Stop the external recording first", false },
        { [&] (bool on) { jobs.stemSeparationStatus[8] = on ? 1 : 0; }, "Wait for the stem separation to finish", false },
        { [&] (bool on) { jobs.stemCacheWriteRunning = on; }, "Wait for the stem cache write to finish", false },
    };

    // The project exists, so the busy job is the only thing that can stop the opening.
    writeOtherProject (12345, "Other");
    // Proves the idle state first, otherwise a row could pass because of another job's flag.
    EXPECT_EQ (commands->getBusyReason(), "");

    for (const auto& row : rows)
    {
        row.set (true);
        EXPECT_EQ (commands->getBusyReason(), row.reason);

        commands->newProject();
        // The reason is put in lower case to continue the sentence, as in "Cannot start a new
        // project right now: stop the reel recording first".
        EXPECT_EQ (hintText.get(), "Cannot start a new project right now: " + juce::String (row.reason).toLowerCase());
        commands->requestOpenProject (12345);
        EXPECT_EQ (hintText.get(), "Cannot open a project right now: " + juce::String (row.reason).toLowerCase());
        // Opening directly gets the same refusal as the request, so a job that starts while the
        // question is shown still blocks it.
        commands->openProject (12345);
        EXPECT_EQ (hintText.get(), "Cannot open a project right now: " + juce::String (row.reason).toLowerCase());

        const auto saved = commands->saveProject();
        // The refusal to save has one fixed wording and does not repeat the row's reason. An empty
        // text means the project was saved while the job was running.
        EXPECT_EQ (saved, row.saveRefused ? "Cannot save right now: wait for the current import or export to finish" : "") << row.reason;
        // The status is shared by the rows, so the flag must be down before the next one.
        row.set (false);
    }

    EXPECT_EQ (host.applies + host.cleanUps, 0);
}

TEST_F (ProjectCommandsTest, SavedNamesAreUniqueAmongTheOtherProjectsIgnoringCase)
{
    const juce::String long48 ("A Very Long Project Name That Fills All Of It 48");
    // The suffix " 2" needs two of the 48 characters, which leaves the first 46. Those end in a
    // space, which is trimmed, so the saved name has 45 + 2 = 47 characters.
    const juce::String cut46WithSpace ("A Very Long Project Name That Fills All Of It ");
    ASSERT_EQ (long48.length(), 48);

    struct Row { const char* name; std::vector<juce::String> others; juce::String typed; juce::String saved; bool savedAs; };
    // savedAs tells whether the hint must explain a changed name. It is false for a blank name
    // even when the fallback gets a number, and true for a name that was merely cut to 48
    // characters.
    const Row rows[] = {
        { "no clash", {}, "Groove", "Groove", false },
        { "case-blind clash", { "Groove", "groove 2" }, "GROOVE", "GROOVE 3", true },
        { "trimmed", {}, "  Loop  ", "Loop", false },
        { "blank", {}, "   ", "Untitled Project", false },
        { "blank clash", { "untitled project" }, "", "Untitled Project 2", false },
        { "48 characters", { long48 }, long48, cut46WithSpace.trimEnd() + " 2", true },
        { "cut to 48", {}, long48 + "xyz", long48, true },
    };

    for (const auto& row : rows)
    {
        // With number 0 the save has to give the session a new folder.
        session->sessionNumber = 0;
        // Removes the projects of the previous row, which would otherwise clash with this one.
        ApplicationPaths::getDataRootFolder().deleteRecursively();

        for (size_t i = 0; i < row.others.size(); ++i)
            writeOtherProject (20000 + (int) i, row.others[i]);

        // Read after the other projects are written and just before the save, so that exactly one
        // step is expected.
        const auto revision = status->projects.listRevision.load();
        EXPECT_EQ (saveAs (row.typed), "") << row.name;
        EXPECT_EQ (commands->currentProjectName, row.saved) << row.name;
        EXPECT_LE (commands->currentProjectName.length(), 48);

        // Only known now, because the save chose the session number.
        const auto folder = ApplicationPaths::getSessionFolder (session->sessionNumber.load());
        // For the second row this reads "Saved as GROOVE 3 to", then the folder name and "(another
        // project is already named GROOVE)".
        const auto expectedHint = row.savedAs ? "Saved as " + row.saved + " to " + folder.getFileName()
                                                    + " (another project is already named " + row.typed.trim() + ")"
                                              : "Saved " + row.saved + " to " + folder.getFileName();
        EXPECT_EQ (hintText.get(), expectedHint) << row.name;
        // Read back from disk, so the file and the name in memory must agree.
        EXPECT_EQ (ProjectLibrary::readProjectListEntry (ProjectLibrary::getProjectFile (folder)).projectName, row.saved) << row.name;
        EXPECT_EQ (status->projects.listRevision.load(), revision + 1) << row.name;

        // Saving again under its own name does not clash with itself.
        EXPECT_EQ (commands->saveProject(), "");
        // The name is already the final one, so the hint is the plain form even where the first
        // save had to change it.
        EXPECT_EQ (hintText.get(), "Saved " + row.saved + " to " + folder.getFileName()) << row.name;
    }
}

TEST_F (ProjectCommandsTest, TheProjectFileCarriesItsSummaryAheadOfTheState)
{
    // Track 0 is listed by its file name without the extension, and track 2 by its display name
    // although it has a path. Track 1 has neither and is left out of the list.
    session->tracks[0].lastImportPath.set ("/audio/Kick Loop.wav");
    session->tracks[2].displayName.set ("Named");
    session->tracks[2].lastImportPath.set ("/audio/x.wav");

    // Makes the list overrun its limit of 160 characters. "Kick Loop, Named" takes 16 and each of
    // these adds 32 with its separator, so four would reach 144 and five reach 176.
    for (int t = 3; t < numTracks; ++t)
        session->tracks[(size_t) t].lastImportPath.set ("/audio/" + juce::String::repeatedString ("n", 30) + ".wav");

    ASSERT_EQ (saveAs ("Mix"), "");
    const auto file = projectFileOf (session->sessionNumber.load());
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // The order of the attributes is part of the format: the summary follows the version directly.
    EXPECT_EQ (xml->getAttributeName (0), "version");
    EXPECT_EQ (xml->getAttributeName (1), "projectName");
    EXPECT_EQ (xml->getAttributeName (2), "projectSavedAt");
    EXPECT_EQ (xml->getAttributeName (3), "projectTracks");
    // A text that is not a valid time parses to 0 milliseconds.
    EXPECT_NE (juce::Time::fromISO8601 (xml->getStringAttribute ("projectSavedAt")).toMilliseconds(), 0);

    const auto tracks = xml->getStringAttribute ("projectTracks");
    EXPECT_EQ (tracks.length(), 160);
    EXPECT_TRUE (tracks.startsWith ("Kick Loop, Named, nnn"));
    // The baseline for the checks below: right after a save nothing counts as changed.
    EXPECT_FALSE (commands->hasUnsavedProjectChanges());

    // The shown page and the click track's switch make no difference; the tempo does.
    session->activePage = 4;
    // Flipped rather than set, so the value changes whatever the default is.
    session->clickTrack.enabled = ! session->clickTrack.enabled.load();
    EXPECT_FALSE (commands->hasUnsavedProjectChanges());
    session->tracks[1].tempo.bpmPlusMinus = 3.0f;
    EXPECT_TRUE (commands->hasUnsavedProjectChanges());
}

TEST_F (ProjectCommandsTest, AFailedSaveLeavesThePreviousFileByteForByte)
{
    ASSERT_EQ (saveAs ("Kept"), "");
    const auto file = projectFileOf (session->sessionNumber.load());
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    // The fingerprint stands for the last state that reached the disk, so a failed save must not
    // move it.
    const auto fingerprint = commands->savedProjectFingerprint;
    // Makes the new contents differ from the old file; otherwise an overwrite could go unnoticed.
    session->tracks[1].tempo.bpmPlusMinus = 3.0f;

    for (const auto& way : WriteFailures::ways)
    {
        auto failing = way.begin (file.getParentDirectory());

        // This way of failing could not be started here, so it is passed over.
        if (failing == nullptr)
            continue;

        const auto failure = saveAs ("Renamed");
        // Ends the fault before the file and its folder are inspected.
        failing.reset();

        EXPECT_EQ (failure, "Failed to write the project file: " + file.getFullPathName() + " because " + way.reason) << way.name;
        EXPECT_EQ (hintText.get(), "Project save failed: " + failure) << way.name;
        // The typed name stays in memory after the failure; only the file and the fingerprint
        // remain as they were.
        EXPECT_EQ (commands->currentProjectName, "Renamed");
        EXPECT_EQ (commands->savedProjectFingerprint, fingerprint);
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_EQ (after, before) << way.name;
        // One file means that no temporary was left beside the project.
        EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1) << way.name;
    }
}

TEST_F (ProjectCommandsTest, OpenAsksFirstOnlyWhenWorkWouldBeLost)
{
    writeOtherProject (12345, "Other");

    struct Row { const char* name; bool audio; bool confirm; bool opened; };
    // With no saved fingerprint, audio in a track is what makes the session worth asking about.
    // Without it the project opens at once.
    const Row rows[] = {
        { "nothing to lose", false, false, true },
        { "audio never saved, declined", true, false, false },
        { "audio never saved, confirmed", true, true, true },
    };

    for (const auto& row : rows)
    {
        session->resetToDefaultState();
        // Forgets what the opening in an earlier row recorded as saved.
        commands->savedProjectFingerprint.clear();
        session->tracks[0].lastImportPath.set (row.audio ? "/audio/kick.wav" : "");
        host.applies = 0;

        commands->requestOpenProject (12345);
        EXPECT_EQ (status->dialogs.projectAction.load(), row.audio) << row.name;

        if (row.audio)
        {
            EXPECT_EQ (status->dialogs.projectActionKind.load(), (int) DialogRequest::openProject);
            EXPECT_EQ (status->dialogs.projectActionSession.load(), 12345);
            // Until the question is answered nothing may be applied.
            EXPECT_EQ (host.applies, 0) << row.name;
            commands->answerPendingAction (row.confirm);
            // Either answer ends the question: the kind returns to 0 and the session to -1, so a
            // later answer cannot act on an old request.
            EXPECT_EQ (status->dialogs.projectActionKind.load(), 0);
            EXPECT_EQ (status->dialogs.projectActionSession.load(), -1);
            EXPECT_FALSE (status->dialogs.projectAction.load());
        }

        EXPECT_EQ (host.applies, row.opened ? 1 : 0) << row.name;
    }
}

TEST_F (ProjectCommandsTest, OpeningTakesTheSessionFromItsFolder)
{
    // A value to recognise the session by after it has gone through the file.
    session->tracks[4].pitch.pitchSemitone = 5.0f;
    ASSERT_EQ (saveAs ("Original"), "");
    const auto original = session->sessionNumber.load();

    // A copy of the project in another folder still names the original session inside.
    const auto copy = original == 54321 ? 54322 : 54321;
    ASSERT_TRUE (ApplicationPaths::getSessionFolder (original).copyDirectoryTo (ApplicationPaths::getSessionFolder (copy)));
    juce::MemoryBlock originalBytes;
    ASSERT_TRUE (projectFileOf (original).loadFileAsData (originalBytes));

    // This form does not ask first. It gives up the folder, so the number returns to 0 and a later
    // save would not write into the original.
    commands->newProject();
    EXPECT_EQ (hintText.get(), "Started a new project");
    EXPECT_EQ (session->sessionNumber.load(), 0);
    EXPECT_EQ (commands->currentProjectName, "Untitled Project");

    // Does nothing, but gives the undo manager an entry that the opening has to clear. The manager
    // takes ownership of the action passed to perform.
    struct NoEdit : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override    { return true; }
    };
    undo.beginNewTransaction();
    undo.perform (new NoEdit());
    ASSERT_TRUE (undo.canUndo());
    // The new session has nothing to lose, so the request opens the project without a question.
    commands->requestOpenProject (copy);
    EXPECT_EQ (hintText.get(), "Opened Original");
    EXPECT_EQ (host.applies, 1);   // the restore imports start from this one apply
    // The number comes from the folder that was opened, not from the file inside it, which still
    // names the original.
    EXPECT_EQ (session->sessionNumber.load(), copy);
    EXPECT_EQ (session->tracks[4].pitch.pitchSemitone.load(), 5.0f);
    // Opening also records the loaded state as saved.
    EXPECT_FALSE (commands->hasUnsavedProjectChanges());
    EXPECT_FALSE (status->projects.cardRequested.load());
    // An entry from the earlier session must not be undone in the one just opened.
    EXPECT_FALSE (undo.canUndo());

    session->tracks[4].pitch.pitchSemitone = 7.0f;
    // Had the number come from the file, this save would overwrite the original, which the byte
    // comparison would show.
    ASSERT_EQ (saveAs ("Changed copy"), "");
    juce::MemoryBlock afterBytes;
    ASSERT_TRUE (projectFileOf (original).loadFileAsData (afterBytes));
    EXPECT_EQ (afterBytes, originalBytes);
    EXPECT_EQ (ProjectLibrary::readProjectListEntry (projectFileOf (copy)).projectName, "Changed copy");
}

TEST_F (ProjectCommandsTest, RefusalsAndFailuresLeaveTheSessionAsItWas)
{
    writeOtherProject (12345, "Other");
    ASSERT_TRUE (ProjectLibrary::getProjectFile (ApplicationPaths::getSessionFolder (23456)).getParentDirectory().createDirectory().wasOk());
    // Cut short on purpose: the file exists, so the command passes the search and fails at the
    // parsing.
    ASSERT_TRUE (ProjectLibrary::getProjectFile (ApplicationPaths::getSessionFolder (23456)).replaceWithText ("<PLUGINSTATE"));
    // A marker that clearing or loading the session would change.
    session->tracks[2].speed.speedSemitone = 2.0f;

    struct Row { const char* name; std::function<void()> command; juce::String hint; };
    // The rows end at different stages: looking for the file, parsing it, and asking the engine.
    // In the last two no job flag is set, so the refusal comes from the host and has its own
    // wording.
    const Row rows[] = {
        { "missing file", [&] { commands->requestOpenProject (11111); }, "That project's file could not be found" },
        { "no session", [&] { commands->requestOpenProject (0); }, "That project's file could not be found" },
        { "unreadable file", [&] { commands->openProject (23456); },
          "Could not open the project: XML parse error in: " + projectFileOf (23456).getFullPathName() },
        { "engine refuses open", [&] { host.engineAccepts = false; commands->openProject (12345); },
          "Cannot open a project right now: wait for the current import or processing to finish" },
        { "engine refuses new", [&] { host.engineAccepts = false; commands->newProject(); },
          "Cannot start a new project right now: wait for the current import or processing to finish" },
    };

    for (const auto& row : rows)
    {
        // Renewed in each round, because the last rows switch it off within their command.
        host.engineAccepts = true;
        row.command();
        EXPECT_EQ (hintText.get(), row.hint) << row.name;
        EXPECT_EQ (session->tracks[2].speed.speedSemitone.load(), 2.0f) << row.name;
        // Neither the cache cleanup nor the apply may run before the host has accepted.
        EXPECT_EQ (host.applies + host.cleanUps, 0) << row.name;
    }
}

TEST_F (ProjectCommandsTest, TrackDisplayNamesFallBackToTheFileThenTheLetter)
{
    struct Row { int track; const char* displayName; const char* path; const char* expected; };
    const Row rows[] = {
        { 0, "Lead", "/a/b.wav", "Lead" },
        { 1, "", "/a/Break Beat.flac", "Break Beat" },
        { 2, "", "", "Audio Track C" },
        { 8, "", "", "Audio Track I" },
        { 20, "", "", "Audio Track I" },
        { -3, "", "", "Audio Track A" },
    };

    for (const auto& row : rows)
    {
        auto& record = session->getTrack (row.track);
        // Both fields are written in each row, even when empty, so nothing from an earlier row can
        // supply the name.
        record.displayName.set (row.displayName);
        record.lastImportPath.set (row.path);
        EXPECT_EQ (ProjectCommands::getTrackDisplayName (*session, row.track), row.expected) << row.track;
    }
}
