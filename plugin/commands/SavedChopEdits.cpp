/*
 * Changes one saved chop at a time by copying the whole pool, altering the entry in the copy and
 * recording that copy as an undo step. The setters and toggles supply a step name and a small
 * function to edit, which owns the bounds check and records only when the function returns true.
 * The four offset setters share one path through setSavedChopOffset. Keyboard triggers and peak
 * requests bypass the pool and go to the engine queue or the host.
 */
#include "SavedChopEdits.h"

#include "AutomationLanes.h"
#include "ChopOffsets.h"
#include "SavedChopNames.h"

#include "core/UndoableStateCommand.h"

#include <algorithm>

SavedChop getSavedChopOrDefault (const SessionModel& session, int track, int index)
{
    const auto& pool = session.getTrack (track).savedChops.get();
    // The count is capped at the array's capacity before it is used as a limit, so an index past
    // the array yields a default chop.
    return index >= 0 && index < std::min (pool.count, Model::SavedChops::capacity) ? pool.chops[(size_t) index] : SavedChop {};
}

void SavedChopEdits::recordPool (CommandContext& context, int track, const Model::SavedChops& pool, const juce::String& transactionName)
{
    UndoableStateCommand::performEdit (context.session, context.undoManager, transactionName,
                                       UndoableStateCommand::makeSavedChopsAction (context.session, track, pool));
}

void SavedChopEdits::edit (int track, int index, const juce::String& transactionName, const std::function<bool (SavedChop&)>& change)
{
    // Clamped once here, so the pool that is read and the one that is recorded belong to the same
    // track.
    track = SessionModel::clampTrack (track);
    auto pool = context.session.getTrack (track).savedChops.get();

    if (index < 0 || index >= std::min (pool.count, Model::SavedChops::capacity))
        return;

    // The function runs before edit returns, which lets callers capture their arguments by
    // reference. It works on the local copy, so returning false drops whatever it touched.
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
        // Loop and overlap exclude each other. Turning loop on clears overlap; turning it off
        // leaves overlap as it was.
        chop.allowOverlap = chop.allowOverlap && ! chop.shouldLoop;
        return true;
    });
}

void SavedChopEdits::toggleSavedChopOverlap (int track, int index)
{
    edit (track, index, "Overlap Chop", [] (SavedChop& chop)
    {
        chop.allowOverlap = ! chop.allowOverlap;
        // Overlap excludes both loop and hold, so switching it on clears the two; loop and hold
        // may be on together.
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

void SavedChopEdits::setSavedChopOffset (int track, int index, int parameter, float value)
{
    // Rejected before the lookup, because the number selects the offset that supplies the field
    // and the step name.
    if (parameter < 0 || parameter >= ChopOffsets::count)
        return;

    const auto& offset = ChopOffsets::get (parameter);

    // A commit of the value the chop already has is a step too, as every commit of the panel is.
    edit (track, index, offset.transactionName, [&] (SavedChop& chop)
    {
        chop.*offset.field = ChopOffsets::clamp (parameter, value);
        return true;
    });
}

void SavedChopEdits::setSavedChopSpeed (int track, int index, float semitones)
{
    setSavedChopOffset (track, index, ChopOffsets::speed, semitones);
}

void SavedChopEdits::setSavedChopPitch (int track, int index, float semitones)
{
    setSavedChopOffset (track, index, ChopOffsets::pitch, semitones);
}

void SavedChopEdits::setSavedChopTempoAdjustment (int track, int index, float bpm)
{
    setSavedChopOffset (track, index, ChopOffsets::tempo, bpm);
}

void SavedChopEdits::setSavedChopVolume (int track, int index, float decibels)
{
    setSavedChopOffset (track, index, ChopOffsets::volume, decibels);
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
        // Normalised before the comparison, so a lane that differs only in what normalising
        // changes records no step. The range depends on this chop's own full-range flag.
        auto normalised = newLane;
        normaliseAutomationLane (normalised, automationLaneRange (lane, chop.fullRangeAutomation));
        auto& stored = savedChopLane (chop, lane);

        if (automationLanesEqual (normalised, stored))
            return false;

        stored = normalised;
        return true;
    });
}

void SavedChopEdits::clearSavedChopAutomationLane (int track, int index, int lane)
{
    if (lane < 0 || lane > 3)
        return;

    edit (track, index, "Clear Chop Automation", [lane] (SavedChop& chop)
    {
        auto& stored = savedChopLane (chop, lane);

        if (stored.isDefault())
            return false;

        stored = {};
        return true;
    });
}

void SavedChopEdits::toggleSavedChopFullRange (int track, int index)
{
    edit (track, index, "Full Range Chop Automation", [] (SavedChop& chop)
    {
        chop.fullRangeAutomation = ! chop.fullRangeAutomation;

        // Widening leaves the values alone. Narrowing rewrites them, so switching full range off
        // and on again does not bring back what was clamped.
        if (! chop.fullRangeAutomation)
            for (int lane = 0; lane < 4; ++lane)
                normaliseAutomationLane (savedChopLane (chop, lane), automationLaneRange (lane, false));

        return true;
    });
}

void SavedChopEdits::setSavedChopEnvelope (int track, int index, const ChopEnvelopeParameters& envelope)
{
    edit (track, index, "Chop Envelope Edit", [&envelope] (SavedChop& chop)
    {
        // The comparison uses the sanitised values, so an out-of-range input that comes down to
        // what is stored records nothing.
        const auto sanitised = envelope.sanitised();

        if (ChopEnvelopeParameters::of (chop) == sanitised)
            return false;

        sanitised.writeTo (chop);
        return true;
    });
}

juce::String SavedChopEdits::emptyNameHint()
{
    return "Chop names cannot be empty";
}

bool SavedChopEdits::renameSavedChop (int track, int index, const juce::String& typedName)
{
    const auto name = typedName.trim();

    if (name.isEmpty())
    {
        context.hintText.setStatus (emptyNameHint());
        return false;
    }

    // Stays false when edit finds no such entry and does not run the function.
    auto recorded = false;

    edit (track, index, "Rename Saved Chop", [&] (SavedChop& chop)
    {
        // Compares the name as stored before and after: a long name cut to the text already there
        // is no change.
        const auto before = savedChopName (chop);
        writeSavedChopName (chop, name);
        recorded = savedChopName (chop) != before;
        return recorded;
    });

    return recorded;
}

bool SavedChopEdits::hostHoldsPlayback() const
{
    // All three must hold: the performance page is active, the plugin runs inside a host, and the
    // sync switch is on.
    return context.session.activePage.load() == 0 && ! context.host.isStandaloneApplication()
        && context.session.performancePlayWithDaw.isEnabled.load();
}

void SavedChopEdits::triggerSavedChopFromKeyboard (int track, int savedChopIndex)
{
    if (! hostHoldsPlayback())
        context.requests.post ({ EngineRequest::Kind::triggerSavedChop, track, savedChopIndex });
}

std::vector<WaveformPeak> SavedChopEdits::computeTrackRangePeaks (int track, int numPeaks, float startPercent, float endPercent)
{
    return context.host.computeTrackRangePeaks (SessionModel::clampTrack (track), numPeaks, startPercent, endPercent);
}
