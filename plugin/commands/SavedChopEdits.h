#pragma once

#include "CommandContext.h"
#include "core/ChopEnvelopeParameters.h"

#include <functional>

// The commands that change one saved chop's settings (playback flags, offsets, playback mode,
// automation lanes, name), the read the views show a saved chop with, its keyboard trigger and the
// range peaks the views draw. Each change is one undo step over the whole pool; an index outside
// the pool, or a value that leaves the entry as it was, changes nothing and records nothing.
//
// Threads: the message thread.
class SavedChopEdits
{
public:
    explicit SavedChopEdits (CommandContext& commandContext) : context (commandContext) {}

    void toggleSavedChopReverse (int track, int index);
    void toggleSavedChopLoop (int track, int index);
    void toggleSavedChopOverlap (int track, int index);
    void toggleSavedChopHold (int track, int index);

    void setSavedChopSpeed (int track, int index, float semitones);
    void setSavedChopPitch (int track, int index, float semitones);
    void setSavedChopTempoAdjustment (int track, int index, float bpm);
    void setSavedChopVolume (int track, int index, float decibels);

    // One of the four offsets by its number (ChopOffsets), clamped into its range.
    void setSavedChopOffset (int track, int index, int parameter, float value);
    void setSavedChopPlaybackMode (int track, int index, int mode);
    void setSavedChopAutomationLane (int track, int index, int lane, const AutomationLane& newLane);

    // Resets a lane to flat ("Clear Chop Automation"); a flat lane records nothing.
    void clearSavedChopAutomationLane (int track, int index, int lane);

    // Switches the lanes between their half and full ranges ("Full Range Chop Automation"); back
    // to half, every lane's values are clamped into it, not scaled.
    void toggleSavedChopFullRange (int track, int index);

    // Stores the envelope, sanitised ("Chop Envelope Edit").
    void setSavedChopEnvelope (int track, int index, const ChopEnvelopeParameters& envelope);

    // Stores the typed name without its surrounding blanks, cut to the name field on a whole
    // character ("Rename Saved Chop"). A blank name is refused with a hint; returns whether a step
    // was recorded.
    bool renameSavedChop (int track, int index, const juce::String& typedName);
    static juce::String emptyNameHint();

    // Whether the performance page follows the host's transport inside a host, so that clicks and
    // computer keys play nothing there.
    bool hostHoldsPlayback() const;

    // Plays a saved chop from the computer keyboard, unless the performance page follows the host.
    void triggerSavedChopFromKeyboard (int track, int savedChopIndex);

    std::vector<WaveformPeak> computeTrackRangePeaks (int track, int numPeaks, float startPercent, float endPercent);

    // Records a changed pool as one undo step (the split ends the same way).
    static void recordPool (CommandContext&, int track, const Model::SavedChops& pool, const juce::String& transactionName);

private:
    // Applies `change` to a copy of the entry and records the pool; the change returns false when
    // it leaves nothing to record.
    void edit (int track, int index, const juce::String& transactionName, const std::function<bool (SavedChop&)>& change);


    CommandContext& context;
};

// A copy of the entry, or the default saved chop for an index outside the pool.
SavedChop getSavedChopOrDefault (const SessionModel&, int track, int index);
