/*
 * Carries six envelope values between a saved chop and an editor as one unit: read with of,
 * limited with sanitised, put back with writeTo.
 */
#include "SavedChopEnvelope.h"

#include <algorithm>

SavedChopEnvelope SavedChopEnvelope::of (const SavedChop& chop) noexcept
{
    // Filled by position, so the order must follow the field declarations; six floats would
    // compile in the wrong order too.
    return { chop.envelopeAttackSeconds, chop.envelopeDecaySeconds, chop.envelopeSustainLevel,
             chop.envelopeReleaseSeconds, chop.chopFadeInSeconds, chop.chopFadeOutSeconds };
}

void SavedChopEnvelope::writeTo (SavedChop& chop) const noexcept
{
    chop.envelopeAttackSeconds = attack;
    chop.envelopeDecaySeconds = decay;
    chop.envelopeSustainLevel = sustain;
    chop.envelopeReleaseSeconds = release;
    chop.chopFadeInSeconds = fadeIn;
    chop.chopFadeOutSeconds = fadeOut;
}

SavedChopEnvelope SavedChopEnvelope::sanitised() const noexcept
{
    const auto stage = [] (float seconds) { return std::clamp (seconds, 0.0f, maxStageSeconds); };
    // A negative fade passes through as a marker, while 0.8 becomes 0.5 and 0 stays 0.
    const auto fade = [] (float seconds) { return seconds >= 0.0f ? std::min (seconds, maxFadeSeconds) : seconds; };
    return { stage (attack), stage (decay), std::clamp (sustain, 0.0f, 1.0f), stage (release), fade (fadeIn), fade (fadeOut) };
}

bool SavedChopEnvelope::operator== (const SavedChopEnvelope& other) const noexcept
{
    return attack == other.attack && decay == other.decay && sustain == other.sustain && release == other.release
        && fadeIn == other.fadeIn && fadeOut == other.fadeOut;
}
