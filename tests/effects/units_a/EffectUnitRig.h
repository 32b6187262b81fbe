#pragma once

#include "effects/EffectsRackProcessor.h"

#include "../EffectTestSignals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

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
