/*
 * Turns the times in milliseconds into sample counts and buffer sizes once, at construction, then
 * runs blocks through processSample.
 */
#include "LookaheadLimiter.h"

#include <algorithm>

LookaheadLimiter::LookaheadLimiter (double lookaheadMsToUse, double sampleRate)
    : lookaheadMs (std::max (0.0, lookaheadMsToUse))
{
    lookaheadSamples = std::max (0, (int) (lookaheadMs * 0.001 * sampleRate));
    holdSamples = std::max (0, (int) (holdMs * 0.001 * sampleRate));
    releaseCoefficient = 1.0 / (releaseMs * 0.001 * sampleRate + 1.0);

    peakWindow.resize (lookaheadSamples + holdSamples);
    smoother.resize (std::max (1, lookaheadSamples));

    // A power-of-two size lets delayMask wrap positions with a bitwise AND. For 5 ms at 44100 Hz
    // the lookahead is 220 samples, 223 slots are asked for and 256 allocated.
    std::size_t delaySize = 1;
    while (delaySize < (std::size_t) lookaheadSamples + 3)
        delaySize <<= 1;

    delayLine.assign (delaySize, 0.0);
    delayMask = delaySize - 1;
    reset();
}

void LookaheadLimiter::reset() noexcept
{
    gain = 1.0;
    peakWindow.reset();
    smoother.settleAt (1.0);
    std::fill (delayLine.begin(), delayLine.end(), 0.0);
    delayWritePosition = 0;
}

void LookaheadLimiter::process (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = (float) processSample ((double) samples[i]);
}
