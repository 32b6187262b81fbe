#pragma once

#include "effects/RackEffectFactory.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>
#include <random>

// Drives one effect unit the way the rack does (prepare, parameters at the start of every
// sub-block, settle, reset), without the rack's mix crossfade, so a test sees the fully
// processed signal.
struct UnitRig
{
    std::unique_ptr<RackEffect> unit;
    RackWorkspace workspace;
    Model::EffectsRack settings;
    bool noiseMuted = false;
    RackEffectSpec spec;

    explicit UnitRig (int effectType) : unit (RackEffectFactory::create (effectType)) {}

    template <typename Unit>
    Unit& as() { return dynamic_cast<Unit&> (*unit); }

    void prepare (double sampleRate, int maximumBlockSize, int numChannels)
    {
        spec = { sampleRate, maximumBlockSize, numChannels, (int) std::floor (sampleRate * (double) 0.03f) };
        workspace.beginReservations();
        unit->prepare (spec, workspace);
        workspace.commit();
        unit->updateParameters ({ settings, noiseMuted });
        unit->settleSmoothers();
        unit->reset();
    }

    // Runs the buffer in place in blocks of the given size (at most the prepared size).
    void run (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            const int length = std::min (blockSize, buffer.getNumSamples() - start);
            float* channels[32] {};
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                channels[c] = buffer.getWritePointer (c, start);
            unit->updateParameters ({ settings, noiseMuted });
            unit->process ({ channels, std::min (buffer.getNumChannels(), spec.numChannels), length, nullptr, &workspace });
        }
    }

    void run (juce::AudioBuffer<float>& buffer) { run (buffer, spec.maximumBlockSize); }
};

namespace UnitSignals
{
inline juce::AudioBuffer<float> noise (int channels, int length, float amplitude = 0.5f, unsigned seed = 7)
{
    std::mt19937 engine (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, dist (engine));
    return buffer;
}

inline juce::AudioBuffer<float> sine (int channels, int length, double hz, double sampleRate, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate));
    return buffer;
}

inline juce::AudioBuffer<float> constant (int channels, int length, float value)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, length);
    return buffer;
}

// Amplitude of the component at `hz` in samples [start, start + length) of one channel: a
// Blackman-Harris windowed single-bin transform, scaled so that a sine of amplitude A reads A.
inline double amplitudeAt (const float* x, int start, int length, double hz, double sampleRate)
{
    double re = 0.0, im = 0.0, windowSum = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const double t = juce::MathConstants<double>::twoPi * n / (length - 1);
        const double w = 0.35875 - 0.48829 * std::cos (t) + 0.14128 * std::cos (2 * t) - 0.01168 * std::cos (3 * t);
        const double angle = juce::MathConstants<double>::twoPi * hz * (start + n) / sampleRate;
        re += w * x[start + n] * std::cos (angle);
        im -= w * x[start + n] * std::sin (angle);
        windowSum += w;
    }
    return 2.0 * std::sqrt (re * re + im * im) / windowSum;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer, int start = 0)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = start; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}
}
