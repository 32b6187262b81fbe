#include "PerformanceEdits.h"

#include "core/UndoableStateCommand.h"

void PerformanceEdits::togglePolyphony()
{
    Model::PerformancePolyphony value;
    value.isPolyphonic = ! context.session.performancePolyphony.isPolyphonic.load();
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Performance Polyphony",
                                       UndoableStateCommand::makePerformancePolyphonyAction (context.session, value));
}

void PerformanceEdits::toggleForceMidiHold()
{
    Model::PerformanceForceMidiHold value;
    value.isEnabled = ! context.session.performanceForceMidiHold.isEnabled.load();
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Force Midi Hold",
                                       UndoableStateCommand::makePerformanceForceMidiHoldAction (context.session, value));
}

void PerformanceEdits::togglePlayWithDaw()
{
    Model::PerformancePlayWithDaw value;
    value.isEnabled = ! context.session.performancePlayWithDaw.isEnabled.load();
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Playback Synced To DAW",
                                       UndoableStateCommand::makePerformancePlayWithDawAction (context.session, value));
}

void PerformanceEdits::toggleBypassSpacebar()
{
    Model::PerformanceBypassSpacebar value;
    value.isEnabled = ! context.session.performanceBypassSpacebar.isEnabled.load();
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Bypass Spacebar",
                                       UndoableStateCommand::makePerformanceBypassSpacebarAction (context.session, value));
}
