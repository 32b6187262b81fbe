#pragma once

#include "effects/EffectsRackProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <random>

// A rack with every type shown and one effect switched on at a time, for driving a real effect
// unit through the frame the way the engine does.
struct EffectUnitRig
{
    EffectsRackProcessor rack;
    Model::EffectsRack settings;

    EffectUnitRig()
    {
        settings.ShownKeys.fill (true);
        // Nothing ducks unless a test asks for it.
        settings.tail.TailApplyToDelay = false;
        settings.tail.TailApplyToReverb = false;
    }

    // Applies the settings, then prepares: the rack starts settled at its targets.
    void prepare (double sampleRate, int blockSize, int channels)
    {
        rack.setParameters (settings);
        rack.prepare (sampleRate, blockSize, channels);
    }

    void apply() { rack.setParameters (settings); }

    template <typename Unit>
    Unit& unit (int type) { return *dynamic_cast<Unit*> (rack.getEffectUnit (type)); }

    // Runs the buffer through the rack in blocks of the given size.
    void run (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                           std::min (blockSize, buffer.getNumSamples() - start));
            rack.process (view);
        }
    }

    // Runs silence for the given number of samples.
    void runSilence (int channels, int numSamples, int blockSize)
    {
        juce::AudioBuffer<float> silence (channels, numSamples);
        silence.clear();
        run (silence, blockSize);
    }
};

namespace effect_test
{
inline juce::AudioBuffer<float> sine (int channels, int length, double frequency, double sampleRate, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int i = 0; i < length; ++i)
    {
        const auto v = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, v);
    }
    return buffer;
}

inline juce::AudioBuffer<float> noise (int channels, int length, unsigned seed, float amplitude = 0.5f)
{
    std::mt19937 engine (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, dist (engine));
    return buffer;
}

inline juce::AudioBuffer<float> constant (int channels, int length, float value)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, length);
    return buffer;
}

inline juce::AudioBuffer<float> impulse (int channels, int length, float value = 1.0f)
{
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    for (int c = 0; c < channels; ++c)
        buffer.setSample (c, 0, value);
    return buffer;
}

inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
        sum += (double) buffer.getSample (channel, i) * buffer.getSample (channel, i);
    return std::sqrt (sum / std::max (1, length));
}

inline double peak (const juce::AudioBuffer<float>& buffer, int channel, int start, int length)
{
    double m = 0.0;
    for (int i = start; i < start + length; ++i)
        m = std::max (m, (double) std::abs (buffer.getSample (channel, i)));
    return m;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Gain of a sine through the rack, measured over the last half of two seconds.
inline double sineGain (EffectUnitRig& rig, double frequency, double sampleRate, int blockSize = 512)
{
    const int length = (int) (2.0 * sampleRate);
    auto buffer = sine (1, length, frequency, sampleRate);
    const auto input = rms (buffer, 0, length / 2, length / 2);
    rig.run (buffer, blockSize);
    return rms (buffer, 0, length / 2, length / 2) / input;
}
}
