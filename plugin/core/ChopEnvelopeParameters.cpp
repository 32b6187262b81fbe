/*
 * Carries a chop's envelope and fades between the saved chop and the code that edits or plays
 * them. Reading and writing copy values as they are; limits apply when sanitised() is called,
 * which returns a corrected copy.
 */
#include "ChopEnvelopeParameters.h"

#include <algorithm>

ChopEnvelopeParameters ChopEnvelopeParameters::of (const SavedChop& chop) noexcept
{
    // The values are matched by position, so their order must follow the struct's field order.
    return { chop.envelopeAttackSeconds, chop.envelopeDecaySeconds, chop.envelopeSustainLevel,
             chop.envelopeReleaseSeconds, chop.chopFadeInSeconds, chop.chopFadeOutSeconds };
}

void ChopEnvelopeParameters::writeTo (SavedChop& chop) const noexcept
{
    chop.envelopeAttackSeconds = attackSeconds;
    chop.envelopeDecaySeconds = decaySeconds;
    chop.envelopeSustainLevel = sustainLevel;
    chop.envelopeReleaseSeconds = releaseSeconds;
    chop.chopFadeInSeconds = fadeInSeconds;
    chop.chopFadeOutSeconds = fadeOutSeconds;
}

ChopEnvelopeParameters ChopEnvelopeParameters::sanitised() const noexcept
{
    const auto stage = [] (float seconds) { return std::clamp (seconds, 0.0f, maxStageSeconds); };
    // Raising a negative fade to 0 would replace the engine's setting with no fade: -1 stays -1,
    // 0.8 becomes 0.5.
    const auto fade = [] (float seconds) { return seconds >= 0.0f ? std::min (seconds, maxFadeSeconds) : seconds; };
    return { stage (attackSeconds), stage (decaySeconds), std::clamp (sustainLevel, 0.0f, 1.0f), stage (releaseSeconds),
             fade (fadeInSeconds), fade (fadeOutSeconds) };
}

bool ChopEnvelopeParameters::operator== (const ChopEnvelopeParameters& other) const noexcept
{
    return attackSeconds == other.attackSeconds && decaySeconds == other.decaySeconds && sustainLevel == other.sustainLevel
        && releaseSeconds == other.releaseSeconds && fadeInSeconds == other.fadeInSeconds && fadeOutSeconds == other.fadeOutSeconds;
}
