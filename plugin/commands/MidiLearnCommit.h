#pragma once

#include "core/MidiLearnState.h"
#include "core/SessionModel.h"

// Stores the binding the audio callback learned into the session's MIDI mapping and tells the
// host the state changed. Not an undo step: the learn itself was the user's deliberate action.
// False when nothing was learned.
//
// Threads: the message thread.
bool commitLearnedMidiBinding (SessionModel& session, MidiLearnState& learn);
