#pragma once

#include "CommandContext.h"

// The track header's switches on the shown track, each one named undo step: the reversed audio,
// MIDI HOLD (the GATE trigger mode) and OVERLAP (the track's polyphony).
//
// Threads: the message thread.
class TrackModeSwitches
{
public:
    explicit TrackModeSwitches (CommandContext& commandContext) : context (commandContext) {}

    // "Reverse Audio"; ignored (no step) while a reversal runs, which the engine then finishes.
    void toggleReverse();

    // "Midi Hold": GATE when the mode is anything else, back to HYBRID from GATE (never SHOT).
    void toggleMidiHold();

    // "Track Polyphony": the opposite of the track's polyphony.
    void toggleOverlap();

    // The trigger mode a MIDI HOLD click leaves.
    static int midiHoldToggled (int triggerMode) noexcept;

private:
    CommandContext& context;
};
