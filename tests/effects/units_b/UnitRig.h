#pragma once

#include "../EffectTestSignals.h"
#include "effects/RackEffectFactory.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <memory>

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
