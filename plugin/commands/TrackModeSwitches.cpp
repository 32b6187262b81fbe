/*
 * Each switch reads the shown track's current value, puts the changed one into a fresh model value
 * and passes it to performEdit as an undoable action, so none of them writes the track directly.
 * Only the reversal first looks at whether the engine is busy.
 */
#include "TrackModeSwitches.h"

#include "core/UndoableStateCommand.h"

int TrackModeSwitches::midiHoldToggled (int triggerMode) noexcept
{
    using Mode = Model::TrackTriggerMode;
    // Two clicks do not always lead back: SHOT goes to GATE, and the next click gives HYBRID.
    return triggerMode == Mode::gate ? (int) Mode::hybrid : (int) Mode::gate;
}

void TrackModeSwitches::toggleReverse()
{
    // Checked before the current value is read, so no opposite is recorded against a reversal
    // still under way.
    if (context.status.jobs.reverseRunning.load())
        return;

    const auto track = context.shownTrack();
    Model::Reverse value;
    value.isReversed = ! context.session.getTrack (track).reverse.isReversed.load();
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Reverse Audio",
                                       UndoableStateCommand::makeReverseAction (context.session, track, value));
}

void TrackModeSwitches::toggleMidiHold()
{
    const auto track = context.shownTrack();
    Model::TrackTriggerMode value;
    value.mode = midiHoldToggled (context.session.getTrack (track).triggerMode.mode.load());
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Midi Hold",
                                       UndoableStateCommand::makeTrackTriggerModeAction (context.session, track, value));
}

void TrackModeSwitches::toggleOverlap()
{
    const auto track = context.shownTrack();
    Model::TrackPolyphony value;
    value.isPolyphonic = ! context.session.getTrack (track).polyphony.isPolyphonic.load();
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Track Polyphony",
                                       UndoableStateCommand::makeTrackPolyphonyAction (context.session, track, value));
}
