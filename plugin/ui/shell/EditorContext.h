#pragma once

#include "core/SessionModel.h"
#include "engine_api/EngineRequests.h"
#include "engine_api/EngineStatusSnapshot.h"

// Everything a view may reach, handed down from the editor (message thread only):
// - the session model, which views change only through the editing commands and the editor's undo
//   manager;
// - the engine's request interface, which posts plain records to the audio thread;
// - the engine's status snapshot, published by the audio thread once per block.
// A view never holds the processor or the engine itself.
struct EditorContext
{
    SessionModel& session;
    EngineRequests& requests;
    EngineStatusSnapshot& engineStatus;
};
