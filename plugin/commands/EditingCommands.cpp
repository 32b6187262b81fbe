#include "EditingCommands.h"

#include "core/UndoableStateCommand.h"

bool EditingCommands::isUndoRefused() const
{
    const auto& jobs = context.status.jobs;
    return jobs.exportRunning || jobs.importRunning || jobs.importTrack.load() != -1 || jobs.resampleRunning || jobs.reverseRunning;
}

void EditingCommands::undo()
{
    stepThroughHistory (true);
}

void EditingCommands::redo()
{
    stepThroughHistory (false);
}

// A step of a track deleted or overwritten since it was made changes nothing; the producer reads
// which step, and why.
void EditingCommands::stepThroughHistory (bool back)
{
    if (isUndoRefused())
        return;

    auto& undo = context.undoManager;
    const auto stepName = back ? undo.getUndoDescription() : undo.getRedoDescription();
    context.session.trackReplacements.refusedTrack = -1;

    if (back)
        UndoableStateCommand::undoEdit (context.session, undo);
    else
        UndoableStateCommand::redoEdit (context.session, undo);

    if (const auto track = std::exchange (context.session.trackReplacements.refusedTrack, -1); track >= 0)
        context.hintText.setStatus ("Could not " + juce::String (back ? "undo" : "redo") + " \"" + stepName + "\": Audio Track "
                              + juce::String::charToString ((juce::juce_wchar) ('A' + track)) + " was deleted or replaced since");
}
