#pragma once

#include "ChopEnvelopeParameters.h"
#include "SavedChops.h"

// How one saved chop plays: its speed, pitch, tempo and volume offsets or its automation lanes,
// its envelope and fades, its direction, loop and key-hold switches and its tail effects. The one
// record every player of a chop reads: the engine's saved-chop tables (and through them
// triggering, the track voice, the poly voices and their primed-state keys) and the chop export.
// It holds the chop's own values only: the track's speed, pitch and tempo and its trigger mode are
// added by whoever plays it. A plain value.
struct ChopPlaySettings
{
    // The ranges a chop's offsets play within; the live overrides keep to the same. With the
    // track's own values added, the speed and the transposition stay within +-maxTotalSemitones.
    static constexpr float maxSpeedOffset = 24.0f;
    static constexpr float maxPitchOffset = 24.0f;
    static constexpr float maxTempoOffset = 120.0f;   // BPM
    static constexpr float minVolumeDb = -24.0f;
    static constexpr float maxVolumeDb = 12.0f;
    static constexpr float maxTotalSemitones = 48.0f;

    float speedSemitones = 0.0f;   // 0 for a SIMPLE chop, which plays at the track's speed
    float pitchSemitones = 0.0f;
    float tempoOffset = 0.0f;      // BPM
    float volumeDb = 0.0f;         // 0 for a SIMPLE chop
    bool automationOn = false;     // AUTOMATION: the four lanes replace the four values above
    AutomationLane speedLane, pitchLane, tempoLane, volumeLane;
    ChopEnvelopeParameters envelope;
    bool isReversed = false;
    bool shouldLoop = false;       // its loop switch; the track's trigger mode decides whether it loops
    bool allowOverlap = false;
    bool holdToSustain = false;
    bool useTailFx = false;

    // The saved chop's settings, each offset clamped to its range (one that is not a finite
    // number plays as 0).
    static ChopPlaySettings of (const SavedChop& chop) noexcept;

    // What a start of the chop plays with: the offsets, or with automation the lanes' values at
    // the chop's first frame.
    struct Values
    {
        float speed = 0.0f;
        float pitch = 0.0f;
        float tempo = 0.0f;
        float volumeDb = 0.0f;
    };

    Values startValues() const noexcept;
};
