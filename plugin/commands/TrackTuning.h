#pragma once

#include "CommandContext.h"

#include <optional>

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

    // Turns the shown track's auto-round on and moves its tempo onto a whole BPM, as one
    // "Auto-Round Tempo" step (turning it off asks first: ChopClearing::turnAutoRoundTempoOff).
    void turnAutoRoundTempoOn();

    // The header's arrows: one whole semitone up (+1) or down (-1) from a value, where a value
    // within 0.001 of a whole number counts as that number (2.9995 up gives 4, down 2).
    static float semitoneStep (float semitones, int direction) noexcept;

    // The adjustment auto-round moves a stored adjustment to (before the setter's clamp), or
    // nothing when the tempo is within 0.005 BPM of whole or not finite. The tempo window's preview
    // runs the same arithmetic, so it shows exactly what Save leaves stored.
    static std::optional<float> autoRoundCorrection (float originalTempo, float speedSemitone, float bpmPlusMinus) noexcept;

    // The source tempo and the key (its pitch class, taken modulo 12; the minor flag stays) of the
    // shown track as one undo step "Source BPM and Key Change", recorded even when nothing changes.
    void setSourceTempoAndKey (float originalTempo, int key);

    // Reaches a target tempo on the shown track in one "Tempo Change" step: through its speed
    // (pitch and adjustment back to 0, so tempo and pitch move together) or through its tempo
    // adjustment alone. The setters clamp, so a far target may be missed.
    enum class TempoTargetMode { redoSpeed, adjustTempoOnly };
    void reachTargetTempo (float targetBpm, TempoTargetMode mode);

    // The track's source key moved by its speed and pitch: "D", or "C / C#" between two notes.
    juce::String getTrackKeyText (int track) const;

    // originalTempo x 2^(speed / 12) + adjustment, in single precision.
    static float effectiveTempo (float originalTempo, float speedSemitone, float bpmPlusMinus) noexcept;

private:
    CommandContext& context;
    bool isAutoRoundingTempo = false;   // true only while the correction runs
};
