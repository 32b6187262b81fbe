/*
 * Two pure conversions, from sample rate and from semitones.
 */
#include "audio/StretchTiming.h"

#include <algorithm>
#include <cmath>

float StretchTiming::bandLimitFractionFor (float sampleRate) noexcept
{
    // 96,000 gives 0.25; 48,000 or less gives 0.5.
    return sampleRate > 0.0f ? (float) std::min (0.5, bandLimitHz / (double) sampleRate) : 0.5f;
}

float StretchTiming::transposeFactorFor (float semitones) noexcept
{
    return (float) std::pow (2.0, (double) semitones / 12.0);
}
