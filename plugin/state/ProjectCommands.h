#pragma once

#include "ProjectLibrary.h"
#include "ProjectSessionHost.h"

#include "core/HintText.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

class SessionModel;
struct SessionStatus;

// The editor's project commands in the standalone wrapper: save the session as a project, start a
// new one, open a saved one, refused while a background job runs. Each reports its outcome in the
// status text the information bar shows. Inside a host there is no library: the host stores the
// session, save answers "Projects are saved by the host" and the others do nothing.
//
// Threads: message thread. The job flags are read without a lock, so a job may start right after
// a check; the engine's clearing repeats its own checks.
class ProjectCommands
{
public:
    static constexpr int maxNameLength = 48;
    static constexpr int maxTracksTextLength = 160;

    // `library` is null inside a host. `statusText` is the editor's information-bar text.
    ProjectCommands (SessionModel&, SessionStatus&, ProjectSessionHost&, juce::UndoManager&,
                     HintText& statusText, std::unique_ptr<ProjectLibrary> library);

    // The editor opens: names the project of the current session and remembers its saved content,
    // then asks for the projects card.
    void adoptCurrentSession();

    bool isAvailable() const;
    const ProjectLibrary* getLibrary() const noexcept   { return library.get(); }

    // The first background job that blocks the commands, as a sentence; empty when idle.
    juce::String getBusyReason() const;

    // The track's own name, else its audio's file name, else "Audio Track A".."I".
    static juce::String getTrackDisplayName (const SessionModel&, int track);

    // The saved entry of the current session's project file; invalid without one.
    ProjectListEntry getSessionProjectInfo() const;

    bool hasUnsavedProjectChanges() const;

    // Empty on success, else the failure text.
    juce::String saveProject();
    void requestNewProject();
    void newProject();
    void requestOpenProject (int sessionNumber);
    void openProject (int sessionNumber);

    // The confirmation dialog's answer for the pending new or open.
    void answerPendingAction (bool confirmed);

    // The state without what does not make a project differ: the summary attributes, the shown
    // page and whether the click track plays. Empty for an invalid tree.
    static juce::String getProjectStateFingerprint (const juce::ValueTree& pluginState);

    juce::String currentProjectName;      // also the projects card's name field (cut to 48 characters)
    juce::String savedProjectFingerprint; // of the state as last saved or opened; empty when none

private:
    // Empty when the save may go ahead, else the failure text of the write.
    juce::String writeProjectFile (const juce::File& folder, const juce::ValueTree& state, const juce::String& tracks) const;
    juce::String uniqueProjectName (const juce::String& base) const;
    // What a new or opened session shares: no undo across it, views and host told, card closed.
    void finishSessionChange();
    void setStatus (const juce::String& text)   { statusText.setStatus (text); }

    SessionModel& session;
    SessionStatus& status;
    ProjectSessionHost& host;
    juce::UndoManager& undoManager;
    HintText& statusText;
    std::unique_ptr<ProjectLibrary> library;

    JUCE_DECLARE_NON_COPYABLE (ProjectCommands)
};
