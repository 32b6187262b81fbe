#pragma once

#include "SavedChops.h"

// A chop's attack, decay, sustain level (linear) and release, followed by its own fades: what the
// voices play and the envelope graph edits. Times are seconds of source audio; a negative fade
// means the engine's setting applies.
struct ChopEnvelopeParameters
{
    static constexpr float maxStageSeconds = 5.0f;
    static constexpr float maxFadeSeconds = 0.5f;

    float attackSeconds = 0.0f;
    float decaySeconds = 0.0f;
    float sustainLevel = 1.0f;
    float releaseSeconds = 0.0f;
    float fadeInSeconds = -1.0f;
    float fadeOutSeconds = -1.0f;

    static ChopEnvelopeParameters of (const SavedChop&) noexcept;
    void writeTo (SavedChop&) const noexcept;

    // Stages into 0..5 s, the sustain into 0..1, a fade that is set capped at 0.5 s (a negative
    // fade stays negative).
    ChopEnvelopeParameters sanitised() const noexcept;

    bool operator== (const ChopEnvelopeParameters&) const noexcept;
    bool operator!= (const ChopEnvelopeParameters& other) const noexcept   { return ! (*this == other); }
};
