/*
 * Turns cutoff and resonance into three coefficients and runs audio through two chained
 * integrators, one channel per call. prepare and both setters refresh the coefficients, so process
 * only reads them; a change of type needs no refresh. Each channel owns a pair of states, and its
 * index must lie below the number of states held.
 */
#include "StateVariableBlockFilter.h"

#include <algorithm>
#include <cmath>

void StateVariableBlockFilter::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    s1.resize ((size_t) std::max (1, numChannels));
    s2.resize ((size_t) std::max (1, numChannels));
    reset();
    update();
}

void StateVariableBlockFilter::reset() noexcept
{
    std::fill (s1.begin(), s1.end(), 0.0f);
    std::fill (s2.begin(), s2.end(), 0.0f);
}

void StateVariableBlockFilter::snapToZero() noexcept
{
    for (auto* states : { &s1, &s2 })
        for (auto& state : *states)
            juce::dsp::util::snapToZero (state);
}

void StateVariableBlockFilter::setCutoffFrequency (float hz) noexcept
{
    cutoff = hz;
    update();
}

void StateVariableBlockFilter::setResonance (float newResonance) noexcept
{
    resonance = newResonance;
    update();
}

// The framework's coefficients, with its mix of double and float steps.
void StateVariableBlockFilter::update() noexcept
{
    // The cutoff must stay below half the sample rate, where the tangent runs away, and the
    // resonance above zero. At 44100 Hz, 1000 Hz and 0.7071 give g about 0.0714, R2 about 1.414
    // and h about 0.904.
    g = static_cast<float> (std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate));
    R2 = static_cast<float> (1.0 / resonance);
    h = static_cast<float> (1.0 / (1.0 + R2 * g + g * g));
}

void StateVariableBlockFilter::process (int channel, float* samples, int numSamples) noexcept
{
    auto& state1 = s1[(size_t) channel];
    auto& state2 = s2[(size_t) channel];

    switch (type)
    {
        case Type::highpass: run<Type::highpass> (samples, numSamples, state1, state2); break;
        case Type::bandpass: run<Type::bandpass> (samples, numSamples, state1, state2); break;
        case Type::lowpass:
        default:             run<Type::lowpass> (samples, numSamples, state1, state2); break;
    }
}

template <StateVariableBlockFilter::Type outputType>
void StateVariableBlockFilter::run (float* samples, int numSamples, float& state1, float& state2) const noexcept
{
    auto ls1 = state1, ls2 = state2;
    const auto gPlusR2 = g + R2;

    for (int i = 0; i < numSamples; ++i)
    {
        // h divides out the loop's dependence on its own output, so the high-pass follows directly
        // from the input and the two old states. The other outputs build on it, which fixes the
        // order.
        const auto yHP = h * (samples[i] - ls1 * gPlusR2 - ls2);
        const auto yBP = yHP * g + ls1;
        ls1 = yHP * g + yBP;
        const auto yLP = yBP * g + ls2;
        ls2 = yBP * g + yLP;

        if constexpr (outputType == Type::highpass)
            samples[i] = yHP;
        else if constexpr (outputType == Type::bandpass)
            samples[i] = yBP;
        else
            samples[i] = yLP;
    }

    state1 = ls1;
    state2 = ls2;
}
