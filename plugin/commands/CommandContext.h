#pragma once

#include "CommandHost.h"

#include "engine_api/EngineRequests.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"
#include "core/HintText.h"

#include <juce_data_structures/juce_data_structures.h>

// What every editing command works on: the session model it edits, the status it reads, the
// editor's undo history, the editor's hint slot (the information bar reads it from its own timer),
// the plug-in's services and the engine's requests, which a command posts to as a view does. The
// editor owns the undo manager and the hint slot; the processor owns the rest.
//
// Threads: the message thread only.
struct CommandContext
{
    SessionModel& session;
    SessionStatus& status;
    juce::UndoManager& undoManager;
    HintText& hintText;
    CommandHost& host;
    EngineRequests& requests;

    // The track of the active page.
    int shownTrack() const noexcept { return SessionModel::trackShownOnPage (session.activePage.load()); }
};
