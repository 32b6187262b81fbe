#pragma once

#include "core/SessionModel.h"
#include "core/SessionStatus.h"
#include "engine_api/EngineStatusSnapshot.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class ProjectCommands;

// What the editor's frame views (the information bar, the settings menu, the sampler settings and
// projects cards) ask of the editor. The editor implements it; the views hold it by reference and
// reach nothing else, so each can be built and driven alone. Message thread only.
class EditorShellHost
{
public:
    virtual ~EditorShellHost() = default;

    virtual SessionModel& getSession() = 0;
    virtual SessionStatus& getStatus() = 0;
    virtual EngineStatusSnapshot& getEngineStatus() = 0;
    virtual juce::UndoManager& getUndoManager() = 0;

    // The information bar's one line: hover help and the outcome of the last action. Replaced whole.
    virtual juce::String& hintText() = 0;

    // The editor component itself, which the screenshot paints.
    virtual juce::Component& getEditorComponent() = 0;

    // The project commands of the standalone wrapper; null inside a host.
    virtual ProjectCommands* getProjectCommands() = 0;

    // The engine's diagnostics text, copied to the clipboard by Shift on the logo.
    virtual juce::String getDiagnosticsText() = 0;

    // Preferences of this computer and the undoable stop key.
    virtual void toggleHdResampleOnImport() = 0;
    virtual void toggleAlwaysPromptOriginalTempo() = 0;
    virtual void setStopKey (int key) = 0;

    // Queues an import of the file onto the track; nothing when the file is missing or a folder.
    virtual void importAudioFile (const juce::File& file, int track) = 0;

    // Dialogs the editor's dialog host shows.
    virtual void requestLicenceViewer() = 0;
    virtual void requestClearStemCache (juce::int64 totalBytes) = 0;

    // The editor's scale: the stored choice (0 = Auto), the scale in force, what Auto would pick
    // now, and the largest scale that fits the display.
    virtual int getStoredScalePercent() = 0;
    virtual int getScalePercent() = 0;
    virtual int computeDefaultScale() = 0;
    virtual int getLargestFittingScale() = 0;
    virtual void setStoredScale (int percent) = 0;
    virtual void clearStoredScale() = 0;

    // The track the active page shows: page 0 and below give track 0, pages above 9 track 8.
    int activePageTrack();
};
