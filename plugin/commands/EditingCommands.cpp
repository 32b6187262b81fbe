#include "EditingCommands.h"

#include "core/UndoableStateCommand.h"

EditingCommands::EditingCommands (SessionModel& session, SessionStatus& status, juce::UndoManager& undoManager, HintText& hintText,
                                  CommandHost& host, EngineRequests& requests)
    : context { session, status, undoManager, hintText, host, requests }
{
    session.trackReplacements.onImport = [this] (const juce::String& fileName)
    {
        UndoableStateCommand::recordImport (context.session, context.undoManager, fileName);
    };
}

EditingCommands::~EditingCommands()
{
    context.session.trackReplacements.onImport = nullptr;
}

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

// A step of a track deleted or overwritten since it was made changes nothing; nor does an import,
// which the history holds as a step of its own, so that the first Ctrl+Z after one never changes
// another track unseen. The producer reads which step, and why.
void EditingCommands::stepThroughHistory (bool back)
{
    if (isUndoRefused())
        return;

    auto& undo = context.undoManager;
    auto& replacements = context.session.trackReplacements;
    const auto stepName = back ? undo.getUndoDescription() : undo.getRedoDescription();
    replacements.refusedTrack = -1;
    replacements.importRefused = false;

    if (back)
        UndoableStateCommand::undoEdit (context.session, undo);
    else
        UndoableStateCommand::redoEdit (context.session, undo);

    if (std::exchange (replacements.importRefused, false))
        context.hintText.setStatus ("Could not undo \"" + stepName + "\": an import is not undone; the track keeps the imported file");
    else if (const auto track = std::exchange (replacements.refusedTrack, -1); track >= 0)
        context.hintText.setStatus ("Could not " + juce::String (back ? "undo" : "redo") + " \"" + stepName + "\": Audio Track "
                              + juce::String::charToString ((juce::juce_wchar) ('A' + track)) + " was deleted or replaced since");
}
