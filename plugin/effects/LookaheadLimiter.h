#pragma once

#include "BoxStackSmoother.h"
#include "PeakHoldWindow.h"

#include <cstdint>
#include <vector>

// A brick-wall peak limiter for one channel. It delays the audio by its lookahead, takes the
// smallest gain any sample needs within the lookahead plus a hold time, lets the gain recover with
// a one-pole release and fades it in over exactly the lookahead with a stack of moving averages,
// so that the delayed output never exceeds the ceiling. Arithmetic in double precision.
// Owned by a LookaheadLimiterBank; used on one thread at a time.
class LookaheadLimiter
{
public:
    static constexpr double holdMs = 15.0;
    static constexpr double releaseMs = 40.0;

    // Allocates: builds the limiter already prepared for the rate.
    LookaheadLimiter (double lookaheadMs, double sampleRate);

    // Fresh state: gain 1, empty peak window, smoother settled at 1, silent delay line.
    void reset() noexcept;

    // One sample through steps 1 to 4; returns the output in double precision.
    double processSample (double x) noexcept
    {
        const auto magnitude = x < 0.0 ? -x : x;
        const auto need = magnitude > ceiling ? -ceiling / magnitude : -1.0;
        const auto allowed = -peakWindow.push (need);

        const auto released = gain + (allowed - gain) * releaseCoefficient;
        gain = allowed < released ? allowed : released;

        if (lookaheadSamples == 0)
            return gain * x;

        const auto smoothedGain = smoother.process (gain);
        const auto index = (std::size_t) (delayWritePosition & delayMask);
        const auto delayed = delayLine[(std::size_t) ((delayWritePosition - (std::uint64_t) lookaheadSamples) & delayMask)];
        delayLine[index] = x;
        ++delayWritePosition;
        return smoothedGain * delayed;
    }

    // Limits a run of samples in place.
    void process (float* samples, int numSamples) noexcept;

    int getLookaheadSamples() const noexcept { return lookaheadSamples; }
    int getHoldSamples() const noexcept { return holdSamples; }
    double getCeiling() const noexcept { return ceiling; }
    double getLookaheadMs() const noexcept { return lookaheadMs; }
    double getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    double getCurrentGain() const noexcept { return gain; }
    const BoxStackSmoother& getSmoother() const noexcept { return smoother; }

private:
    double ceiling = 1.0;
    double lookaheadMs;
    int lookaheadSamples = 0;
    int holdSamples = 0;
    double releaseCoefficient = 1.0;
    double gain = 1.0;
    PeakHoldWindow peakWindow;
    BoxStackSmoother smoother;
    std::vector<double> delayLine;
    std::uint64_t delayMask = 0;
    std::uint64_t delayWritePosition = 0;
};
