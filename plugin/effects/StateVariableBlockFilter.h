#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

// The framework's TPT state-variable filter (dsp::StateVariableTPTFilter<float>) run a block at a
// time: the same coefficients and the same operations in the same order, so its output equals
// the framework's to the bit, with the coefficients and the channel's state held in registers
// across the block instead of one out-of-line call per sample. Effects that chain filters or feed
// back sample by sample call processSample, inline, with the same result. prepare allocates; the
// rest allocates nothing.
class StateVariableBlockFilter
{
public:
    using Type = juce::dsp::StateVariableTPTFilterType;

    void prepare (double newSampleRate, int numChannels);
    void prepare (const juce::dsp::ProcessSpec& spec) { prepare (spec.sampleRate, (int) spec.numChannels); }
    void reset() noexcept;
    // Flushes states too small to hear, as the framework's filter does once per block.
    void snapToZero() noexcept;

    void setType (Type newType) noexcept { type = newType; }
    void setCutoffFrequency (float hz) noexcept;
    void setResonance (float newResonance) noexcept;

    Type getType() const noexcept { return type; }
    float getCutoffFrequency() const noexcept { return cutoff; }

    // Filters numSamples samples of `channel` in place.
    void process (int channel, float* samples, int numSamples) noexcept;

    // One sample of `channel`.
    float processSample (int channel, float x) noexcept
    {
        auto& ls1 = s1[(size_t) channel];
        auto& ls2 = s2[(size_t) channel];
        const auto yHP = h * (x - ls1 * (g + R2) - ls2);
        const auto yBP = yHP * g + ls1;
        ls1 = yHP * g + yBP;
        const auto yLP = yBP * g + ls2;
        ls2 = yBP * g + yLP;
        return type == Type::highpass ? yHP : type == Type::bandpass ? yBP : yLP;
    }

private:
    template <Type outputType>
    void run (float* samples, int numSamples, float& s1, float& s2) const noexcept;

    void update() noexcept;

    Type type = Type::lowpass;
    double sampleRate = 44100.0;
    float cutoff = 1000.0f;
    float resonance = 0.70710678f;   // 1 / sqrt (2), as the framework starts
    float g = 0.0f, h = 0.0f, R2 = 0.0f;
    std::vector<float> s1 = std::vector<float> (2), s2 = std::vector<float> (2);
};
