#include "EditingCommands.h"

#include "core/UndoableStateCommand.h"

bool EditingCommands::isUndoRefused() const
{
    const auto& jobs = context.status.jobs;
    return jobs.exportRunning || jobs.importRunning || jobs.importTrack.load() != -1 || jobs.resampleRunning || jobs.reverseRunning;
}

void EditingCommands::undo()
{
    if (! isUndoRefused())
        UndoableStateCommand::undoEdit (context.session, context.undoManager);
}

void EditingCommands::redo()
{
    if (! isUndoRefused())
        UndoableStateCommand::redoEdit (context.session, context.undoManager);
}
