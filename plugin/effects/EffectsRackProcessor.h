#pragma once

#include "RackEffect.h"
#include "RackWorkspace.h"
#include "TailDucker.h"
#include "core/EffectsRack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>
#include <vector>

// One track's effects rack: the eighteen effect types, each present at most once, run in place in
// the user's slot order. The rack owns each type's mix smoother (0 dry, 1 fully wet; 30 ms linear
// ramps), takes the dry copy and crossfades each effect's fully processed output with its input;
// the tail ducker scales the delay's and reverb's crossfades. Effects plug in as RackEffect units
// (RackEffectFactory); a type without a unit is skipped.
//
// One thread per instance, no locks: the engine's racks live on the audio thread, an export's
// rack on its worker thread. setParameters and the owner-facing fields are used on that same
// thread, never during process.
class EffectsRackProcessor
{
public:
    EffectsRackProcessor();
    ~EffectsRackProcessor();

    // Allocates; off the per-block path. A channel count below 1 prepares 1 channel. Ends settled
    // (every ramp at its target) and reset.
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    // The rate comes first; this catches calls written in (block, channels, rate) order.
    void prepare (int, int, double) = delete;

    // Takes a new settings record. Effects the rack does not show are switched off here, whatever
    // their stored enabled flag says. Takes effect, with ramps, from the next sub-block.
    void setParameters (const Model::EffectsRack& settings) noexcept;

    // Runs the rack in place over the first min (prepared, buffer) channels, cut into sub-blocks
    // of the prepared block size; further channels are untouched. Does nothing before prepare.
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    // Clears all audio state without reallocating; leaves settings, mix ramps and the
    // parameter-change countdown as they are.
    void reset() noexcept;

    // Whether anything in the rack can still change the signal.
    bool hasActiveEffects() const noexcept;

    // Plugs in the unit of one type (owner thread, never during process). On a prepared rack the
    // whole rack is prepared again, so the unit never runs unprepared.
    void setEffectUnit (int effectType, std::unique_ptr<RackEffect> unit);
    RackEffect* getEffectUnit (int effectType) const noexcept;

    // Owner-facing fields, written and read on the processing thread.
    bool tailSourceActive = false;  // written before each process: a chop that ducks the tails sounds
    bool hasReceivedInput = false;  // written when the track fed the rack audio; cleared by reset
    bool noiseMuted = false;        // while set the noise effect's levels count as 0
    int paramChangeCountdown = 0;   // samples of 0.25 s after setParameters, counted down by process

    const Model::EffectsRack& getSettings() const noexcept { return rackSettings; }
    const juce::SmoothedValue<float>& getMixSmoother (int effectType) const noexcept { return mixSmoothers[(std::size_t) effectType]; }
    bool wasEffectActive (int effectType) const noexcept { return wasActive[(std::size_t) effectType]; }
    const TailDucker& getTailDucker() const noexcept { return ducker; }
    const juce::AudioBuffer<float>& getDryBuffer() const noexcept { return dryBuffer; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

private:
    using MixSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void updateParameters() noexcept;
    void processSubBlock (float* const* channels, int numChannelsToUse, int numSamples, bool& bufferCleared) noexcept;
    void processSlot (int effectType, float* const* channels, int numChannelsToUse, int numSamples, bool& bufferCleared) noexcept;
    void copyDry (const float* const* channels, int numChannelsToUse, int numSamples, bool bufferCleared) noexcept;
    void applyMixRamp (float* const* channels, MixSmoother& smoother, int numChannelsToUse, int numSamples,
                       bool duckWet, bool duckDry) noexcept;
    bool isActive (int effectType) const noexcept;

    std::array<std::unique_ptr<RackEffect>, Model::numEffectTypes> units;
    RackWorkspace workspace;
    juce::AudioBuffer<float> dryBuffer;
    Model::EffectsRack rackSettings;
    std::array<MixSmoother, Model::numEffectTypes> mixSmoothers;
    std::array<bool, Model::numEffectTypes> wasActive {};
    TailDucker ducker;
    std::vector<float*> subBlockChannels;
    double sampleRate = 44100.0;
    int numChannels = 2;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsRackProcessor)
};
