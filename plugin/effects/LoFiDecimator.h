#pragma once

#include "StateVariableBlockFilter.h"
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// Sample-rate reduction: an 8th-order Butterworth anti-alias cascade, a sample-and-hold at the
// (smoothed) target rate with 24-bit quantisation, and a second cascade that reconstructs from the
// staircase at the full rate. The hold factor is re-evaluated only at the start of each hold, so
// a rate glide moves it in steps. One thread (the rack's); prepare allocates, nothing else does.
class LoFiDecimator
{
public:
    static constexpr int numStages = 4;
    static constexpr std::array<float, numStages> stageQ { 0.509795606f, 0.601344883f, 0.899976194f, 2.562915564f };

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    // The target is limited to [700, max (700, sample rate)]; a changed target starts a 30 ms
    // multiplicative glide.
    void setTargetRate (double hz) noexcept;

    // In place over min (prepared, given) channels.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    // Clears filters and held values; the rate jumps to its target and the next sample holds.
    void reset() noexcept;

    int getHoldFactor() const noexcept { return holdFactor; }
    double getEffectiveRate() const noexcept { return effectiveRate; }
    double getTargetRate() const noexcept { return targetRate; }
    float getAntiAliasCutoff() const noexcept { return antiAliasCutoff; }
    float getReconstructionCutoff() const noexcept { return reconstructionCutoff; }
    bool hasNonFiniteState() const noexcept;

private:
    using Filter = StateVariableBlockFilter;

    double limitRate (double hz) const noexcept;
    float limitCutoff (double hz) const noexcept;
    void startHold (double rate) noexcept;
    void applyCutoffs (double rate) noexcept;

    std::array<Filter, numStages> antiAlias, reconstruction;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> rateSmoother { 1.0 };
    double targetRate = 4400.0;
    double sampleRate = 44100.0;
    int holdFactor = 1;
    int holdCountdown = 0;
    double effectiveRate = 44100.0;
    float antiAliasCutoff = -1.0f, reconstructionCutoff = -1.0f;
    std::vector<float> heldValues;
};
