/*
 * Turns typed or dragged tuning values into undoable edits and derives tempo and key from what the
 * model then holds. A setter clamps its value, wraps it in a model record and passes it to
 * record(), which opens an undo step or joins the open one. Speed and tempo edits then run the
 * auto-round pass, which reads the stored values back and sends any correction through the tempo
 * setter into the same step. The edit therefore has to be stored before the pass runs.
 */
#include "TrackTuning.h"

#include "core/UndoableStateCommand.h"

#include <cmath>

namespace
{
    constexpr float semitoneLimit = 24.0f;
    constexpr float tempoAdjustmentLimit = 120.0f;

    void record (CommandContext& context, bool newTransaction, const juce::String& transactionName,
                 std::unique_ptr<UndoableStateCommand::SimpleAction> action)
    {
        if (newTransaction)
            UndoableStateCommand::performEdit (context.session, context.undoManager, transactionName, std::move (action));
        else
            UndoableStateCommand::performEditInOpenTransaction (context.session, context.undoManager, std::move (action));
    }

    // A value read back from the model, kept inside the setters' range (a restored state or a
    // mapped controller may have stored anything), with not-a-number as 0.
    float boundedSemitones (float value) noexcept
    {
        return std::isnan (value) ? 0.0f : juce::jlimit (-semitoneLimit, semitoneLimit, value);
    }
}

// Speed scales the tempo and the adjustment is added afterwards in BPM: 120 at +12 semitones with
// -5 gives 120 x 2 - 5 = 235.
float TrackTuning::effectiveTempo (float originalTempo, float speedSemitone, float bpmPlusMinus) noexcept
{
    return originalTempo * std::pow (2.0f, speedSemitone / 12.0f) + bpmPlusMinus;
}

void TrackTuning::setTrackSpeed (bool newTransaction, float semitones)
{
    Model::Speed value;
    value.speedSemitone = juce::jlimit (-semitoneLimit, semitoneLimit, semitones);
    record (context, newTransaction, "Speed Change", UndoableStateCommand::makeSpeedAction (context.session, context.shownTrack(), value));
    autoRoundTempo();
}

void TrackTuning::setTrackPitch (bool newTransaction, float semitones)
{
    Model::Pitch value;
    value.pitchSemitone = juce::jlimit (-semitoneLimit, semitoneLimit, semitones);
    // No rounding follows, because pitch has no part in effectiveTempo().
    record (context, newTransaction, "Pitch Change", UndoableStateCommand::makePitchAction (context.session, context.shownTrack(), value));
}

void TrackTuning::setTrackTempoAdjustment (bool newTransaction, float bpmPlusMinus)
{
    Model::Tempo value;
    value.bpmPlusMinus = juce::jlimit (-tempoAdjustmentLimit, tempoAdjustmentLimit, bpmPlusMinus);
    record (context, newTransaction, "Tempo Change", UndoableStateCommand::makeTempoAction (context.session, context.shownTrack(), value));
    autoRoundTempo();
}

// Example: 100 BPM at +1 semitone plays at about 105.946, so delta is about 0.054 and an
// adjustment of 0 becomes 0.054, which makes the tempo 106.
std::optional<float> TrackTuning::autoRoundCorrection (float originalTempo, float speedSemitone, float bpmPlusMinus) noexcept
{
    const auto bpm = effectiveTempo (originalTempo, boundedSemitones (speedSemitone), bpmPlusMinus);

    // A tempo that is not finite has no whole neighbour to move to.
    if (! std::isfinite (bpm))
        return std::nullopt;

    const auto delta = std::round (bpm) - bpm;

    // The tolerance absorbs single-precision residue, so a tempo that is already rounded does not
    // record another edit.
    if (std::abs (delta) < 0.005f)
        return std::nullopt;

    return bpmPlusMinus + delta;
}

void TrackTuning::autoRoundTempo()
{
    if (isAutoRoundingTempo)
        return;

    const auto& track = context.session.getTrack (context.shownTrack());

    if (! track.autoRoundTempo.enabled.load())
        return;

    const auto corrected = autoRoundCorrection (track.originalTempo.originalTempo.load(), track.speed.speedSemitone.load(),
                                                track.tempo.bpmPlusMinus.load());

    if (! corrected)
        return;

    // setTrackTempoAdjustment() calls back into this method. The flag ends that at one level;
    // without it, a correction the setter clamps would recurse without end: 120.4 is stored as
    // 120, the tempo is still not whole, and the same correction comes up again.
    const auto wasRounding = isAutoRoundingTempo;
    isAutoRoundingTempo = true;
    setTrackTempoAdjustment (false, *corrected);
    isAutoRoundingTempo = wasRounding;
}

void TrackTuning::turnAutoRoundTempoOn()
{
    Model::TrackAutoRoundTempo on;
    on.enabled = true;
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Auto-Round Tempo",
                                       UndoableStateCommand::makeTrackAutoRoundTempoAction (context.session, context.shownTrack(), on));
    // The correction joins the step opened just above, so one undo takes back both the switch and
    // the tempo move.
    autoRoundTempo();
}

// The tolerance is added before flooring: 2.9995 becomes 3.0005, floors to 3 and steps to 4. A
// direction of 0 steps down. The result is not limited here; the setters clamp it.
float TrackTuning::semitoneStep (float semitones, int direction) noexcept
{
    constexpr float wholeTolerance = 0.001f;

    if (direction > 0)
        return std::floor (semitones + wholeTolerance) + 1.0f;

    return std::ceil (semitones - wholeTolerance) - 1.0f;
}

void TrackTuning::setSourceTempoAndKey (float originalTempo, int key)
{
    const auto trackIndex = context.shownTrack();
    const auto& track = context.session.getTrack (trackIndex);

    Model::OriginalTempo tempo;
    tempo.originalTempo = originalTempo;
    UndoableStateCommand::performEdit (context.session, context.undoManager, "Source BPM and Key Change",
                                       UndoableStateCommand::makeOriginalTempoAction (context.session, trackIndex, tempo));

    Model::Key newKey;
    // The remainder takes the sign of the key in C++, so 12 is added and the remainder taken
    // again: -1 gives 11, 14 gives 2.
    newKey.originalKey = ((key % 12) + 12) % 12;
    // The key record carries both fields, so the track's current minor flag is copied in to
    // survive the edit.
    newKey.isMinor = track.key.isMinor.load();
    UndoableStateCommand::performEditInOpenTransaction (context.session, context.undoManager,
                                                        UndoableStateCommand::makeKeyAction (context.session, trackIndex, newKey));
}

void TrackTuning::reachTargetTempo (float targetBpm, TempoTargetMode mode)
{
    const auto& track = context.session.getTrack (context.shownTrack());
    const auto source = track.originalTempo.originalTempo.load();

    if (mode == TempoTargetMode::redoSpeed)
    {
        // Halving the tempo means one octave down: source 120 and target 60 give log2 (2) = 1 and
        // a speed of -12.
        const auto octaves = std::log2 (source / targetBpm);
        // This call opens the undo step and the next two join it, so a single undo restores
        // adjustment, pitch and speed together.
        setTrackTempoAdjustment (true, 0.0f);
        setTrackPitch (false, 0.0f);
        setTrackSpeed (false, -12.0f * octaves);
        return;
    }

    const auto adjustment = track.tempo.bpmPlusMinus.load();
    // The gap to the target is added to the present adjustment: source 100, speed 0, adjustment 5
    // and target 110 give 5 + (110 - 105) = 10.
    setTrackTempoAdjustment (true, adjustment + (targetBpm - effectiveTempo (source, track.speed.speedSemitone.load(), adjustment)));
}

juce::String TrackTuning::getTrackKeyText (int trackIndex) const
{
    static const char* const noteNames[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };
    const auto name = [] (int note) { return juce::String (noteNames[((note % 12) + 12) % 12]); };

    const auto& track = context.session.getTrack (trackIndex);
    const auto shift = boundedSemitones (track.speed.speedSemitone.load()) + boundedSemitones (track.pitch.pitchSemitone.load());
    const auto whole = (int) shift;   // toward zero; |shift| <= 48, so always representable
    // Between -1 and 1, with the sign of the shift. Key C shifted by -2.5 gives whole -2 and
    // fraction -0.5, so note is -2 and the text reads "A / Bb".
    const auto fraction = shift - (float) whole;
    const auto note = juce::jlimit (0, 11, track.key.originalKey.load()) + whole;

    if (fraction >= -0.75f && fraction <= -0.25f)
        return name (note - 1) + " / " + name (note);

    if (std::abs (fraction) < 0.25f)
        return name (note);

    if (fraction >= 0.25f && fraction <= 0.75f)
        return name (note) + " / " + name (note + 1);

    // Beyond three quarters of a semitone the nearer neighbour is named alone: a fraction of 0.8
    // gives the next note up.
    return name (fraction > 0.0f ? note + 1 : note - 1);
}
