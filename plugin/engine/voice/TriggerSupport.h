#pragma once

#include "TrackModelTables.h"

class SessionModel;
struct SessionStatus;
struct TrackRealtimeState;
struct TrackVoiceState;

// The answers every chop start needs: which frames a chop, saved chop, frame span or gap span
// covers, which saved chop a plain chop really is, what the live overrides change and which pitch
// and time ratio the track's settings give. Pure functions of their arguments; the trigger code,
// the live voice parameters and the priming sweep all derive a chop's start through them, so they
// agree. Realtime-safe (no allocation, no locks).
class TriggerSupport
{
public:
    // Decoded index kinds beside chop indices (0..) and saved-chop indices.
    static constexpr int firstRegion = -2;
    static constexpr int frameSpan = -3;
    static constexpr int gapSpan = -4;

    // The single-precision 0.01 widened to double: a first chop point above it leaves a region
    // before it.
    static constexpr double firstRegionThreshold = (double) 0.01f;

    // round (length x clamp (percent, 0, 100) / 100), halfway away from zero, within 0..length.
    // A non-finite percentage gives -1.
    static int percentToFrame (double percent, int length) noexcept;

    // Regions between chop points: with a first point above the threshold the region before it is
    // chop 0. False for an index out of range or without chop points.
    static int chopRegionCount (const TrackModelTables& tables) noexcept;
    static bool chopRegion (const TrackModelTables& tables, int chopIndex, double& startPercent, double& endPercent) noexcept;

    // Equal within a relative double epsilon (or the smallest normal); non-finite values must be equal.
    static bool percentagesMatch (double a, double b) noexcept;

    // The first saved chop with the same start and end as the chop's region, else -1.
    static int findSavedChopForChop (const TrackModelTables& tables, int chopIndex) noexcept;

    // The frames of a saved chop, a chop (or the first region), a frame span or the gap span of a
    // track `length` frames long. False when there is no range (empty track, bad index, empty span).
    static bool resolveTriggerRange (const TrackModelTables& tables, int length, bool saved, int index,
                                     int frameNumber, int& startFrame, int& endFrame) noexcept;

    // A live value that replaces one parameter of one saved chop (MIDI explore or the chop
    // editor's knob): kind 0 speed, 1 pitch, 2 tempo, 3 volume (applied by the callers).
    struct Override
    {
        bool active = false;
        int track = -1;
        int savedIndex = -1;
        int kind = -1;
        float value = 0.0f;
    };

    static void applyOverride (const Override& override, int track, int savedIndex,
                               float& speed, float& pitch, float& tempo) noexcept;

    // The MIDI explore's and the chop editor's drag preview's overrides as `status` holds them now.
    static Override exploreOverride (const SessionStatus& status) noexcept;
    static Override editorOverride (const SessionStatus& status) noexcept;

    // The chop editor's explore and drag overrides, as `status` holds them now, on a saved chop's
    // speed, pitch, tempo and (when given) volume.
    static void applyLiveOverrides (const SessionStatus& status, int track, int savedIndex, float& speed, float& pitch,
                                    float& tempo, float* volume) noexcept;

    // What a start of saved chop `savedIndex` of `track` plays with: its start values, with the
    // live overrides when it does not follow its automation.
    static ChopPlaySettings::Values startValues (const SessionStatus& status, int track, int savedIndex,
                                                 const ChopPlaySettings& chop) noexcept;

    // The chop slice of `state` starts from its starting bound: the playhead is placed there as the
    // start itself, not a read position of `voice`, so that a warm-up under way begins anew.
    static void placeAtSliceStart (TrackRealtimeState& state, TrackVoiceState& voice) noexcept;

    // The track's model asks for another orientation than its audio has (`audioReversed`).
    static bool reverseWanted (const SessionModel& session, int track, bool audioReversed) noexcept;

    // A track's playback settings: speed and pitch in semitones, tempo adjustment and original
    // tempo in BPM.
    struct TrackSettings
    {
        float speedSemitones = 0.0f;
        float pitchSemitones = 0.0f;
        float tempoOffset = 0.0f;
        float originalTempo = 120.0f;
    };

    // The settings of one of the nine tracks of `session` (the index is clamped).
    static TrackSettings trackSettings (const SessionModel& session, int track) noexcept;

    // Pitch (speed transposes as on tape) and output-per-input time ratio of a chop with the
    // given offsets; returns the target tempo.
    static float computeEffectivePlayback (const TrackSettings& track, float speedOffset, float pitchOffset,
                                           float tempoOffset, float& pitchSemitones, float& timeRatio) noexcept;
};
