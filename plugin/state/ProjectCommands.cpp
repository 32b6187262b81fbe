/*
 * Saves the session as a project, or replaces it with a new or an opened one. A request checks for
 * running jobs and unsaved work, then either acts at once or leaves the action in the dialog
 * status for answerPendingAction. The action repeats the job check, has the host clear the audio
 * with the state change as a callback, and ends in finishSessionChange. Unsaved work shows as a
 * difference between the live state's fingerprint and the remembered one, which saving, opening,
 * adopting and starting anew each renew or clear.
 */
#include "ProjectCommands.h"

#include "AtomicXmlFile.h"
#include "PluginStateTree.h"

#include "core/ApplicationPaths.h"
#include "core/PrintableName.h"
#include "core/SessionModel.h"
#include "core/SessionStatus.h"
#include "platform/linux/FolderHandle.h"

namespace
{
    // Root attributes of the project file. ProjectLibrary reads them under the same spelling, so a
    // rename has to happen in both places.
    const juce::Identifier projectName ("projectName"), projectSavedAt ("projectSavedAt"), projectTracks ("projectTracks");

    juce::String cutName (const juce::String& name)
    {
        return name.substring (0, ProjectCommands::maxNameLength);
    }
}

ProjectCommands::ProjectCommands (SessionModel& s, SessionStatus& st, ProjectSessionHost& h, juce::UndoManager& undo,
                                  HintText& text, std::unique_ptr<ProjectLibrary> projectLibrary)
    : session (s), status (st), host (h), undoManager (undo), statusText (text), library (std::move (projectLibrary))
{
}

bool ProjectCommands::isAvailable() const
{
    return status.isStandalone.load() && library != nullptr;
}

void ProjectCommands::adoptCurrentSession()
{
    if (! isAvailable())
        return;

    const auto entry = getSessionProjectInfo();
    currentProjectName = entry.valid ? entry.projectName : ApplicationPaths::getUntitledProjectName();
    // Cleared first, so a session without a readable project file ends with an empty fingerprint,
    // which hasUnsavedProjectChanges takes as "never saved".
    savedProjectFingerprint.clear();

    // The load runs only for a valid entry, since the && stops before it otherwise. The
    // fingerprint comes from the file, not the live session, so edits made since the last save
    // still count as unsaved.
    if (juce::ValueTree saved; entry.valid
        && ProjectLibrary::loadProjectState (ApplicationPaths::getSessionFolder (session.sessionNumber.load()), saved).wasOk())
        savedProjectFingerprint = getProjectStateFingerprint (saved);

    status.projects.cardRequested = true;
}

//==============================================================================
juce::String ProjectCommands::getBusyReason() const
{
    // The first match wins, so when several jobs run the user sees the reasons one at a time, in
    // this order. A requested cancel still blocks until its flag drops.
    const auto& jobs = status.jobs;

    if (jobs.exportRunning || jobs.exportCancelRequested)
        return "Wait for the export to finish";

    // The restore of the session's audio runs through the import, so it shows here too.
    if (jobs.importRunning || jobs.importCancelRequested || jobs.importTrack.load() != -1)
        return "Wait for the import to finish";

    if (jobs.reverseRunning)            return "Wait for the reverse to finish";
    if (jobs.resampleRunning)           return "Wait for the resample to finish";
    if (jobs.chopAnalysisRunning)       return "Wait for the chop analysis to finish";
    if (jobs.trackDuplicateRunning)     return "Wait for the track duplicate to finish";
    if (jobs.trackClearRunning)         return "Wait for the track clear to finish";
    if (jobs.reelRecordingRunning)      return "Stop the reel recording first";
    if (status.externalRecord.captureRecording) return "Stop the external recording first";

    // One stem separation in the running state is enough to block; its other states do not.
    for (const auto& stems : jobs.stemSeparationStatus)
        if (stems.load() == JobFlags::stemsRunning)
            return "Wait for the stem separation to finish";

    if (jobs.stemCacheWriteRunning)
        return "Wait for the stem cache write to finish";

    return {};
}

juce::String ProjectCommands::getTrackDisplayName (const SessionModel& model, int track)
{
    const auto& record = model.getTrack (track);

    if (const auto name = record.displayName.get(); name.isNotEmpty())
        return name;

    // Only the last part of the stored path is used and the file need not exist: "/audio/kick.wav"
    // gives "kick", which then goes through printableName.
    if (const auto fileName = juce::File::createFileWithoutCheckingPath (record.lastImportPath.get()).getFileNameWithoutExtension();
        fileName.isNotEmpty())
        return printableName (fileName);

    return "Audio Track " + ApplicationPaths::getTrackLetter (SessionModel::clampTrack (track));
}

ProjectListEntry ProjectCommands::getSessionProjectInfo() const
{
    const auto folder = ApplicationPaths::getSessionFolder (session.sessionNumber.load());

    // Without a folder the default entry goes back, and callers go by its valid flag before they
    // use the name.
    if (folder.getFullPathName().isEmpty())
        return {};

    return ProjectLibrary::readProjectListEntry (ProjectLibrary::getProjectFile (folder));
}

bool ProjectCommands::hasUnsavedProjectChanges() const
{
    if (! isAvailable())
        return false;

    // Settings alone are no work to lose in a project that was never saved.
    if (savedProjectFingerprint.isEmpty())
    {
        // One track with an import path is enough to count as work.
        for (const auto& track : session.tracks)
            if (track.lastImportPath.get().isNotEmpty())
                return true;

        return false;
    }

    // The live state is built and turned into text on each call, so this is too costly for a paint
    // or a fast timer.
    return getProjectStateFingerprint (PluginStateTree::createPluginStateTree (session)) != savedProjectFingerprint;
}

juce::String ProjectCommands::getProjectStateFingerprint (const juce::ValueTree& pluginState)
{
    if (! pluginState.isValid())
        return {};

    // Works on a deep copy, because the removals below would otherwise strip the tree the caller
    // still holds.
    auto copy = pluginState.createCopy();

    // writeProjectFile sets these on the XML and not on the tree, so leaving them in could make a
    // reloaded file differ from the same state in memory.
    for (const auto& name : { projectName, projectSavedAt, projectTracks })
        copy.removeProperty (name, nullptr);

    // Each section is a handle to the copy's own data, so edits made through it reach the copy.
    for (auto section : copy)
    {
        // Runs backwards because a removal shifts the later children down: after removing child 1
        // of 3, the old child 2 sits at index 1 and has already been visited.
        for (int i = section.getNumChildren(); --i >= 0;)
            if (section.getChild (i).hasType ("ActivePageTree"))
                section.removeChild (i, nullptr);

        // When a section has no such child, getChildWithName gives an invalid tree and the removal
        // does nothing.
        section.getChildWithName ("ClickTrackTree").removeProperty ("enabled", nullptr);
    }

    return copy.toXmlString();
}

//==============================================================================
juce::String ProjectCommands::uniqueProjectName (const juce::String& base) const
{
    juce::StringArray others;

    // Needs a library, so callers check isAvailable first.
    for (const auto& entry : library->listProjects())
        if (entry.sessionNumber != session.sessionNumber.load())   // a project never clashes with itself
            others.add (entry.projectName);

    auto name = base;

    // The comparison ignores case, so "Song" clashes with an existing "song" and becomes "Song 2".
    for (int k = 2; others.contains (name, true); ++k)
    {
        // The base gives way to the suffix so the result stays within 48 characters: " 2" leaves
        // 46 for the base, " 10" leaves 45. Trimming the end avoids a double space when the cut
        // falls just after one.
        const auto suffix = " " + juce::String (k);
        name = base.substring (0, maxNameLength - suffix.length()).trimEnd() + suffix;
    }

    return name;
}

juce::String ProjectCommands::writeProjectFile (const juce::File& folder, const juce::ValueTree& state, const juce::String& tracks) const
{
    const auto file = ProjectLibrary::getProjectFile (folder);

    // The folder is not created here; saveProject obtains it from getOrCreateSessionFolder
    // beforehand.
    if (! folder.isDirectory())
        return "Session folder does not exist: " + folder.getFullPathName();

    // The attributes go on the XML, which leaves the state as captured for the fingerprint taken
    // after the write.
    const auto xml = state.createXml();

    if (xml == nullptr)
        return "Failed to write the project file: " + file.getFullPathName();

    const auto trimmed = currentProjectName.trim();
    xml->setAttribute (projectName, cutName (trimmed.isEmpty() ? ApplicationPaths::getUntitledProjectName() : trimmed));
    // Written as ISO 8601 because the listing reads it back with fromISO8601 to sort by save time.
    xml->setAttribute (projectSavedAt, juce::Time::getCurrentTime().toISO8601 (true));
    // The cut bounds the start tag, of which the listing reads a limited number of bytes.
    xml->setAttribute (projectTracks, tracks.substring (0, maxTracksTextLength));

    int error = 0;
    const auto outcome = AtomicXmlFile::write (*xml, file, &error);

    // The producer reads why: the disk is full, the folder may not be written.
    const auto because = " because " + FolderHandle::describeError (error);

    // A failed replacement leaves the switch and is reported below it, which gives the function a
    // return on every path.
    switch (outcome)
    {
        case AtomicXmlFile::Outcome::written:       return {};
        case AtomicXmlFile::Outcome::writeFailed:   return "Failed to write the project file: " + file.getFullPathName() + because;
        case AtomicXmlFile::Outcome::replaceFailed: break;
    }

    return "Failed to replace the project file: " + file.getFullPathName() + because;
}

juce::String ProjectCommands::saveProject()
{
    if (! isAvailable())
        return "Projects are saved by the host";

    const auto& jobs = status.jobs;

    // Only import and export block a save. The other jobs named in getBusyReason hold back a new
    // or opened project, but not this.
    if (jobs.exportRunning || jobs.exportCancelRequested || jobs.importRunning || jobs.importCancelRequested)
    {
        setStatus ("Cannot save right now: wait for the current import or export to finish");
        return statusText.get();
    }

    const auto folder = ApplicationPaths::getOrCreateSessionFolder (session);

    if (folder.getFullPathName().isEmpty())
    {
        setStatus ("Could not create the session folder to save into");
        return statusText.get();
    }

    // The typed name is kept apart from the final one so the closing message can tell whether it
    // changed.
    const auto requested = currentProjectName.trim();
    const auto base = cutName (requested.isEmpty() ? ApplicationPaths::getUntitledProjectName() : requested);
    const auto name = uniqueProjectName (base);
    // Has to be set before writeProjectFile, which takes the name from this member. It stays
    // changed even when the write fails.
    currentProjectName = name;

    // One capture serves both the file and the fingerprint, so the two describe the same state.
    const auto state = PluginStateTree::createPluginStateTree (session);

    if (! state.isValid())
    {
        setStatus ("Could not capture the project state");
        return statusText.get();
    }

    juce::StringArray tracks;

    // Tracks without an import path are left out of the summary.
    for (int t = 0; t < numTracks; ++t)
        if (session.getTrack (t).lastImportPath.get().isNotEmpty())
            tracks.add (getTrackDisplayName (session, t));

    if (const auto failure = writeProjectFile (folder, state, tracks.joinIntoString (", ")); failure.isNotEmpty())
    {
        // Held on the bar until the next status: the producer has to read it.
        statusText.setLastingStatus ("Project save failed: " + failure);
        return failure;
    }

    // Stems kept in memory after their cache write failed get another try now.
    session.writeUnsavedStemCaches();

    // Set only after a successful write, so a failed save leaves the session marked as it was. It
    // uses the tree that went into the file, so a later difference counts as unsaved.
    savedProjectFingerprint = getProjectStateFingerprint (state);
    ++status.projects.listRevision;

    if (requested.isNotEmpty() && requested != name)
        setStatus ("Saved as " + name + " to " + folder.getFileName() + " (another project is already named " + requested + ")");
    else
        setStatus ("Saved " + name + " to " + folder.getFileName());

    return {};
}

//==============================================================================
void ProjectCommands::requestNewProject()
{
    if (! isAvailable())
        return;

    if (const auto reason = getBusyReason(); reason.isNotEmpty())
        return setStatus ("Cannot start a new project right now: " + reason.toLowerCase());

    if (! hasUnsavedProjectChanges())
        return newProject();

    // The kind and the session are filled in before the flag is raised, so whoever sees the flag
    // finds them complete.
    status.dialogs.projectActionKind = DialogRequest::newProject;
    status.dialogs.projectActionSession = -1;
    status.dialogs.projectAction = true;
}

void ProjectCommands::newProject()
{
    if (! isAvailable())
        return;

    // Checked again here because a job may have started while the confirmation dialog was open.
    if (const auto reason = getBusyReason(); reason.isNotEmpty())
        return setStatus ("Cannot start a new project right now: " + reason.toLowerCase());

    // The reset runs as a callback of the clearing, so a refused request leaves the session, its
    // name and its fingerprint alone.
    const auto accepted = host.clearAllTrackAudio ([this]
    {
        // The stem cache is cleaned up while the session still has its old number; the reset then
        // sets that to 0.
        host.cleanUpSessionStemCache();
        session.resetToDefaultState();   // session number 0: the next save starts a new folder
    });

    if (! accepted)
        return setStatus ("Cannot start a new project right now: wait for the current import or processing to finish");

    finishSessionChange();
    currentProjectName = ApplicationPaths::getUntitledProjectName();
    // The new session has no saved content, so only an imported track will make it count as
    // unsaved.
    savedProjectFingerprint.clear();
    setStatus ("Started a new project");
}

void ProjectCommands::requestOpenProject (int sessionNumber)
{
    if (! isAvailable())
        return;

    if (const auto reason = getBusyReason(); reason.isNotEmpty())
        return setStatus ("Cannot open a project right now: " + reason.toLowerCase());

    // Looked up before the unsaved-work question, so the user is not asked about giving up work
    // for a project that is not there.
    if (! ProjectLibrary::getProjectFile (ApplicationPaths::getSessionFolder (sessionNumber)).existsAsFile())
        return setStatus ("That project's file could not be found");

    if (! hasUnsavedProjectChanges())
        return openProject (sessionNumber);

    status.dialogs.projectActionKind = DialogRequest::openProject;
    status.dialogs.projectActionSession = sessionNumber;
    status.dialogs.projectAction = true;
}

void ProjectCommands::openProject (int sessionNumber)
{
    if (! isAvailable())
        return;

    if (const auto reason = getBusyReason(); reason.isNotEmpty())
        return setStatus ("Cannot open a project right now: " + reason.toLowerCase());

    juce::ValueTree loaded;

    // The file is read in full before anything is cleared, so a failed load leaves the current
    // session as it was.
    if (const auto result = ProjectLibrary::loadProjectState (ApplicationPaths::getSessionFolder (sessionNumber), loaded); result.failed())
        return setStatus ("Could not open the project: " + result.getErrorMessage());

    // The callback holds `loaded` by reference, so it has to run before clearAllTrackAudio
    // returns.
    const auto accepted = host.clearAllTrackAudio ([this, &loaded, sessionNumber]
    {
        host.cleanUpSessionStemCache();
        // The reset must come before the apply; the other way round it would wipe the loaded
        // state.
        session.resetToDefaultState();

        // The apply also starts the restore imports of the tracks' audio, once.
        host.applyState (loaded);

        // The folder the project was opened from is its session, whatever its tree says: a copied
        // or moved project must never save over the project it came from.
        session.sessionNumber = sessionNumber;
    });

    if (! accepted)
        return setStatus ("Cannot open a project right now: wait for the current import or processing to finish");

    finishSessionChange();
    // Reads the entry through the session number set in the callback, so this must follow it.
    const auto entry = getSessionProjectInfo();
    currentProjectName = entry.valid ? entry.projectName : ApplicationPaths::getUntitledProjectName();
    // Taken from the live session after the apply and not from `loaded`, so a value the apply
    // changes or fills in does not show as an unsaved edit.
    savedProjectFingerprint = getProjectStateFingerprint (PluginStateTree::createPluginStateTree (session));
    setStatus ("Opened " + currentProjectName);
}

void ProjectCommands::answerPendingAction (bool confirmed)
{
    // Both values are copied out before the pending action is cleared. Clearing comes ahead of the
    // answer check, so declining also ends the request.
    const auto action = status.dialogs.projectActionKind.load();
    const auto sessionNumber = status.dialogs.projectActionSession.load();
    status.dialogs.clearProjectAction();

    if (! confirmed)
        return;

    if (action == DialogRequest::newProject)
        newProject();
    else if (action == DialogRequest::openProject)
        openProject (sessionNumber);
}

void ProjectCommands::finishSessionChange()
{
    // Undo steps recorded in the old session would otherwise be applied to the new one.
    undoManager.clearUndoHistory();
    ++session.modelRevision;
    session.notifyHostStateChanged();
    ++status.projects.listRevision;
    status.projects.cardRequested = false;
}
