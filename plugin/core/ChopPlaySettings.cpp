/*
 * Turns a saved chop into the settings it plays with, then gives the values for its start. The
 * playback mode decides which offsets count and whether startValues() reads them or the lanes.
 */
#include "ChopPlaySettings.h"

#include <algorithm>
#include <cmath>

namespace
{
    float clampFinite (float value, float low, float high) noexcept
    {
        // The finite test comes first because std::clamp would let not-a-number through; infinity
        // also gives 0, not the nearer limit.
        return std::isfinite (value) ? std::clamp (value, low, high) : 0.0f;
    }
}

ChopPlaySettings ChopPlaySettings::of (const SavedChop& chop) noexcept
{
    // A SIMPLE chop plays at the track's speed and level; pitch and tempo offsets count in every mode.
    const auto simple = chop.playbackMode == 0;

    ChopPlaySettings s;
    s.speedSemitones = simple ? 0.0f : clampFinite (chop.speedSemitoneOffset, -maxSpeedOffset, maxSpeedOffset);
    s.pitchSemitones = clampFinite (chop.pitchSemitoneOffset, -maxPitchOffset, maxPitchOffset);
    s.tempoOffset = clampFinite (chop.bpmPlusMinusOffset, -maxTempoOffset, maxTempoOffset);
    s.volumeDb = simple ? 0.0f : clampFinite (chop.volumeDbOffset, minVolumeDb, maxVolumeDb);
    s.automationOn = chop.playbackMode == 2;
    s.speedLane = chop.speedLane;
    s.pitchLane = chop.pitchLane;
    s.tempoLane = chop.tempoLane;
    s.volumeLane = chop.volumeLane;
    // Copied as stored, without the limits of sanitised().
    s.envelope = ChopEnvelopeParameters::of (chop);
    s.isReversed = chop.isReversed;
    s.shouldLoop = chop.shouldLoop;
    s.allowOverlap = chop.allowOverlap;
    s.holdToSustain = chop.holdToSustain;
    s.useTailFx = chop.useTailFx;
    return s;
}

ChopPlaySettings::Values ChopPlaySettings::startValues() const noexcept
{
    // The offsets stay filled in with automation on, so a reader must check automationOn before
    // using them.
    if (automationOn)
        return { speedLane.valueAt (0.0f), pitchLane.valueAt (0.0f), tempoLane.valueAt (0.0f), volumeLane.valueAt (0.0f) };

    return { speedSemitones, pitchSemitones, tempoOffset, volumeDb };
}
