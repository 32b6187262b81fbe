#pragma once

#include "CommandContext.h"

// Speed, pitch and tempo adjustment of the shown track, each an undoable edit that keeps the
// track's tempo on a whole BPM when its auto-round setting is on, and the key text of a track.
// newTransaction false joins the undo step opened last (a drag or a compound edit).
//
// Threads: the message thread.
class TrackTuning
{
public:
    explicit TrackTuning (CommandContext& commandContext) : context (commandContext) {}

    void setTrackSpeed (bool newTransaction, float semitones);
    void setTrackPitch (bool newTransaction, float semitones);
    void setTrackTempoAdjustment (bool newTransaction, float bpmPlusMinus);

    // Moves the track's tempo adjustment so that its tempo is whole, when auto-round is on (the
    // header's auto-round switch runs it right after turning the setting on).
    void autoRoundTempo();

    // The track's source key moved by its speed and pitch: "D", or "C / C#" between two notes.
    juce::String getTrackKeyText (int track) const;

    // originalTempo x 2^(speed / 12) + adjustment, in single precision.
    static float effectiveTempo (float originalTempo, float speedSemitone, float bpmPlusMinus) noexcept;

private:
    CommandContext& context;
    bool isAutoRoundingTempo = false;   // true only while the correction runs
};
