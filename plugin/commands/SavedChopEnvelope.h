#pragma once

#include "core/SavedChops.h"

// A saved chop's attack, decay, sustain level and release with its own fades, as the envelope
// graph edits them. Times are seconds of source audio; a negative fade follows the engine's
// global one.
struct SavedChopEnvelope
{
    static constexpr float maxStageSeconds = 5.0f;
    static constexpr float maxFadeSeconds = 0.5f;

    float attack = 0.0f;
    float decay = 0.0f;
    float sustain = 1.0f;
    float release = 0.0f;
    float fadeIn = -1.0f;
    float fadeOut = -1.0f;

    static SavedChopEnvelope of (const SavedChop&) noexcept;
    void writeTo (SavedChop&) const noexcept;

    // Stages into 0..5 s, the sustain into 0..1, a fade that is set capped at 0.5 s (a negative
    // fade stays negative).
    SavedChopEnvelope sanitised() const noexcept;

    bool operator== (const SavedChopEnvelope&) const noexcept;
    bool operator!= (const SavedChopEnvelope& other) const noexcept   { return ! (*this == other); }
};
