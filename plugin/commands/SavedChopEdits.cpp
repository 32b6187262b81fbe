#include "SavedChopEdits.h"

#include "AutomationLanes.h"

#include "core/UndoableStateCommand.h"

#include <algorithm>

SavedChop getSavedChopOrDefault (const SessionModel& session, int track, int index)
{
    const auto& pool = session.getTrack (track).savedChops.get();
    return index >= 0 && index < std::min (pool.count, Model::SavedChops::capacity) ? pool.chops[(size_t) index] : SavedChop {};
}

void SavedChopEdits::recordPool (CommandContext& context, int track, const Model::SavedChops& pool, const juce::String& transactionName)
{
    UndoableStateCommand::performEdit (context.session, context.undoManager, transactionName,
                                       UndoableStateCommand::makeSavedChopsAction (context.session, track, pool));
}

void SavedChopEdits::edit (int track, int index, const juce::String& transactionName, const std::function<bool (SavedChop&)>& change)
{
    track = SessionModel::clampTrack (track);
    auto pool = context.session.getTrack (track).savedChops.get();

    if (index < 0 || index >= std::min (pool.count, Model::SavedChops::capacity))
        return;

    if (change (pool.chops[(size_t) index]))
        recordPool (context, track, pool, transactionName);
}

void SavedChopEdits::toggleSavedChopReverse (int track, int index)
{
    edit (track, index, "Reverse Chop", [] (SavedChop& chop) { chop.isReversed = ! chop.isReversed; return true; });
}

void SavedChopEdits::toggleSavedChopLoop (int track, int index)
{
    edit (track, index, "Loop Chop", [] (SavedChop& chop)
    {
        chop.shouldLoop = ! chop.shouldLoop;
        chop.allowOverlap = chop.allowOverlap && ! chop.shouldLoop;
        return true;
    });
}

void SavedChopEdits::toggleSavedChopOverlap (int track, int index)
{
    edit (track, index, "Overlap Chop", [] (SavedChop& chop)
    {
        chop.allowOverlap = ! chop.allowOverlap;
        chop.shouldLoop = chop.shouldLoop && ! chop.allowOverlap;
        chop.holdToSustain = chop.holdToSustain && ! chop.allowOverlap;
        return true;
    });
}

void SavedChopEdits::toggleSavedChopHold (int track, int index)
{
    edit (track, index, "Hold Chop", [] (SavedChop& chop)
    {
        chop.holdToSustain = ! chop.holdToSustain;
        chop.allowOverlap = chop.allowOverlap && ! chop.holdToSustain;
        return true;
    });
}

void SavedChopEdits::setOffset (int track, int index, const juce::String& transactionName, float SavedChop::* field, float limit, float value)
{
    // Always an undo step, even when the clamped value is the stored one.
    edit (track, index, transactionName, [=] (SavedChop& chop)
    {
        chop.*field = juce::jlimit (-limit, limit, value);
        return true;
    });
}

void SavedChopEdits::setSavedChopSpeed (int track, int index, float semitones)
{
    setOffset (track, index, "Chop Speed Change", &SavedChop::speedSemitoneOffset, 24.0f, semitones);
}

void SavedChopEdits::setSavedChopPitch (int track, int index, float semitones)
{
    setOffset (track, index, "Chop Pitch Change", &SavedChop::pitchSemitoneOffset, 24.0f, semitones);
}

void SavedChopEdits::setSavedChopTempoAdjustment (int track, int index, float bpm)
{
    setOffset (track, index, "Chop Tempo Change", &SavedChop::bpmPlusMinusOffset, 120.0f, bpm);
}

void SavedChopEdits::setSavedChopPlaybackMode (int track, int index, int mode)
{
    edit (track, index, "Chop Playback Mode", [mode] (SavedChop& chop)
    {
        const auto clamped = std::min (mode, 2);

        if (chop.playbackMode == clamped)
            return false;

        chop.playbackMode = clamped;
        return true;
    });
}

void SavedChopEdits::setSavedChopAutomationLane (int track, int index, int lane, const AutomationLane& newLane)
{
    if (lane < 0 || lane > 3)
        return;

    edit (track, index, "Chop Automation Edit", [lane, &newLane] (SavedChop& chop)
    {
        auto normalised = newLane;
        normaliseAutomationLane (normalised, automationLaneRange (lane, chop.fullRangeAutomation));
        auto& stored = savedChopLane (chop, lane);

        if (automationLanesEqual (normalised, stored))
            return false;

        stored = normalised;
        return true;
    });
}

bool SavedChopEdits::hostHoldsPlayback() const
{
    return context.session.activePage.load() == 0 && ! context.host.isStandaloneApplication()
        && context.session.performancePlayWithDaw.isEnabled.load();
}

void SavedChopEdits::triggerSavedChopFromKeyboard (int track, int savedChopIndex)
{
    if (! hostHoldsPlayback())
        context.host.queueTriggerSavedChop (track, savedChopIndex);
}

std::vector<WaveformPeak> SavedChopEdits::computeTrackRangePeaks (int track, int numPeaks, float startPercent, float endPercent)
{
    return context.host.computeTrackRangePeaks (SessionModel::clampTrack (track), numPeaks, startPercent, endPercent);
}
