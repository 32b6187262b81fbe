#include "EditingCommands.h"

#include "core/UndoableStateCommand.h"

bool EditingCommands::isUndoRefused() const
{
    const auto& jobs = context.status.jobs;
    return jobs.exportRunning || jobs.importRunning || jobs.importTrack.load() != -1 || jobs.resampleRunning || jobs.reverseRunning;
}

void EditingCommands::undo()
{
    if (isUndoRefused())
        return;

    const auto name = context.undoManager.getUndoDescription();
    context.session.trackReplacements.refusedTrack = -1;
    UndoableStateCommand::undoEdit (context.session, context.undoManager);
    sayWhenRefused ("undo", name);
}

void EditingCommands::redo()
{
    if (isUndoRefused())
        return;

    const auto name = context.undoManager.getRedoDescription();
    context.session.trackReplacements.refusedTrack = -1;
    UndoableStateCommand::redoEdit (context.session, context.undoManager);
    sayWhenRefused ("redo", name);
}

// A step of a track deleted or overwritten since it was made changed nothing; the producer reads
// which step, and why.
void EditingCommands::sayWhenRefused (const juce::String& verb, const juce::String& stepName)
{
    const auto track = std::exchange (context.session.trackReplacements.refusedTrack, -1);

    if (track >= 0)
        context.hintText.set ("Could not " + verb + " \"" + stepName + "\": Audio Track "
                              + juce::String::charToString ((juce::juce_wchar) ('A' + track)) + " was deleted or replaced since");
}
