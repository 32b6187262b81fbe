#pragma once

#include "RackRandom.h"
#include "StateVariableBlockFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

// A one-knob vintage-converter emulation: anti-alias low-pass, jittered sample-and-hold, dithered
// quantiser, reconstruction low-pass and make-up gain, all set from a five-row table interpolated
// by the amount (row per quarter). The table is looked up only at a hold and only when the amount
// has changed. While the amount is 0 and its fade has ended, audio passes untouched.
//
// One thread (the rack's); prepare allocates, nothing else does. Random draws come from its own
// generator, reseeded on every reset, so a fresh start replays the same jitter and dither.
class BitCrusher
{
public:
    struct Row
    {
        float bits, rateHz, dither, jitter, inputCutoffFactor, outputBlend, gainDb;
    };

    static constexpr std::uint64_t seed = 0x5eedb17c;
    static constexpr std::array<Row, 5> crushTable { {
        { 24.0f, 0.0f, 0.0f, 0.0f, 0.45f, 0.0f, 0.0f }, // a rate of 0 stands for the sample rate
        { 14.0f, 32000.0f, 0.25f, 0.0f, 0.5f, 0.15f, 0.0f },
        { 10.0f, 18000.0f, 0.4f, 0.02f, 0.7f, 0.3f, -0.5f },
        { 7.0f, 8000.0f, 0.5f, 0.08f, 0.9f, 0.5f, -1.0f },
        { 4.0f, 700.0f, 0.5f, 0.15f, 1.2f, 0.7f, -1.5f },
    } };

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    // Target amount, clamped to [0, 1]; the on/off fade heads for 1 above 0, else for 0.
    void setAmount (float amount) noexcept;
    void settleSmoothers() noexcept;

    // Smoothers to their targets, filters and held values zeroed, generator reseeded.
    void reset() noexcept;

    // In place over min (prepared, given) channels and at most the prepared block size. `dry`
    // is scratch of that shape, used while the on/off fade runs.
    void process (float* const* channels, int numChannels, int numSamples, float* const* dry) noexcept;

    float getBits() const noexcept { return bits; }
    float getTargetRate() const noexcept { return targetRate; }
    float getDither() const noexcept { return dither; }
    float getJitter() const noexcept { return jitter; }
    float getGainDb() const noexcept { return gainDb; }
    float getOutputGain() const noexcept { return outputGain; }
    float getStepSize() const noexcept { return stepSize; }
    double getScale() const noexcept { return scale; }
    float getInputCutoff() const noexcept { return inputCutoff; }
    float getOutputCutoff() const noexcept { return outputCutoff; }
    float getHeldValue (int channel) const noexcept { return heldValues[(std::size_t) channel]; }
    bool isActive() const noexcept { return active; }
    bool hasNonFiniteState() const noexcept;

private:
    using Filter = StateVariableBlockFilter;
    using Linear = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void lookUp (float amount) noexcept;
    float limitCutoff (double hz) const noexcept;
    void clearAudioState() noexcept;

    std::array<Filter, 2> inputFilters, outputFilters;
    Linear amount, fade;
    int preparedChannels = 0, preparedBlockSize = 0;
    std::vector<float> heldValues;
    RackRandom random { seed };
    double holdPhase = 1.0, holdIncrement = 1.0;
    float bits = 24.0f, targetRate = 44100.0f;
    float dither = 0.0f, jitter = 0.0f, inputCutoffFactor = 0.45f, outputBlend = 0.0f;
    float gainDb = 0.0f, outputGain = 1.0f;
    float stepSize = 1.0f / 8388608.0f;
    double scale = 8388608.0;
    float lastAmount = -1.0f;
    float inputCutoff = -1.0f, outputCutoff = -1.0f;
    double sampleRate = 44100.0;
    bool active = false;
};
