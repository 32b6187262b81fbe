#pragma once

#include "StateVariableBlockFilter.h"
#include <juce_dsp/juce_dsp.h>

#include <vector>

// High-frequency exciter: two high-passed bands (3 kHz and 9 kHz), each followed by an envelope
// shared by all channels; the quieter a band is against its reference level (-40 and -42 dBFS),
// the harder a saturated copy of it is driven (up to +6 and +12 dB) and added to the input.
// One thread (the rack's); prepare allocates, nothing else does.
class AirEnhancer
{
public:
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    // Targets: mid and high amounts (already shaped) and the trim as a linear gain.
    void setTargets (float midAmount, float highAmount, float trimGain) noexcept;
    void settleSmoothers() noexcept;

    // Both band filters and both envelopes back to 0.
    void clearState() noexcept;

    // In place over min (prepared, given) channels.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    float getMidEnvelope() const noexcept { return midEnvelope; }
    float getHighEnvelope() const noexcept { return highEnvelope; }
    bool hasNonFiniteState() const noexcept;

private:
    using Filter = StateVariableBlockFilter;

    Filter midFilter;
    float midEnvelope = 0.0f, midAttack = 0.0f, midRelease = 0.0f;
    Filter highFilter;
    float highEnvelope = 0.0f, highAttack = 0.0f, highRelease = 0.0f;
    std::vector<float> midBand, highBand;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> midAmount, highAmount;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> trim { 1.0f };
};
