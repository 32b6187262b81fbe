#pragma once

#include "EditorServices.h"
#include "ScreenState.h"
#include "ViewTick.h"

#include "commands/EditingCommands.h"
#include "core/SessionModel.h"
#include "core/SessionStatus.h"
#include "engine_api/EngineRequests.h"
#include "engine_api/PeakService.h"

// The one way a view reaches anything beyond itself. The editor builds one and every view takes it:
// - `session`: the model, which views read; they change it through `commands`;
// - `status`: the processor's flags between the parts of the editor (cards, explore, the key bank)
//   and its host figures;
// - `commands`: the editing commands over the editor's undo manager and its one hint slot;
// - `requests`: plain records for the audio thread;
// - `frame`: the engine's status as of the current tick (the tick reads the snapshot once);
// - `peaks`: the waveform peaks of the tracks;
// - `dialogs`: the requests the dialog host answers;
// - `screen`: the editor's own screen state (page shown, modifier modes, held and hovered chops);
// - `tick`: the clock that refreshes each view at its rate while it shows;
// - `editor`: what only the editor window does (scale, screenshot, projects, licence).
// A view never holds the processor or the engine.
//
// Threads: the message thread.
struct ViewContext
{
    SessionModel& session;
    SessionStatus& status;
    EditingCommands& commands;
    EngineRequests& requests;
    const EngineStatusFrame& frame;
    PeakService& peaks;
    DialogRequest& dialogs;
    ScreenState& screen;
    ViewTick& tick;
    EditorServices& editor;

    // The information bar's line: hover help and the outcome of the last action.
    HintText& hint() const noexcept   { return commands.hintText(); }

    // The track of the active page (the performance page shows track 0).
    int shownTrack() const noexcept   { return SessionModel::trackShownOnPage (session.activePage.load()); }

    // Whether the track voice sounds the track's last started chop now: the track is the active one,
    // playback runs, and it does not play the track straight through.
    bool trackVoicePlays (int track) const noexcept
    {
        return frame.activeTrack == track && ! frame.playbackStopped && ! status.trackVoiceStatus.skipPlay.load();
    }
};
