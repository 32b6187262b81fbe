#include "audio/StretchTiming.h"

#include <cmath>

float StretchTiming::transposeFactorFor (float semitones) noexcept
{
    return (float) std::pow (2.0, (double) semitones / 12.0);
}
