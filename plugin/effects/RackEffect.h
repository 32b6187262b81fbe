#pragma once

#include "RackWorkspace.h"
#include "core/EffectsRack.h"

#include <juce_dsp/juce_dsp.h>

// What a rack effect sees of the rack when it is prepared.
struct RackEffectSpec
{
    double sampleRate = 44100.0;
    int maximumBlockSize = 0; // no process call hands over more samples
    int numChannels = 1;      // at least 1
    int rampSteps = 0;        // the rack's 30 ms ramp: floor (sampleRate * 0.03f)
};

// The settings an effect maps onto its parameters at the start of every sub-block.
struct RackParameters
{
    const Model::EffectsRack& settings;
    bool noiseMuted = false;
};

// One sub-block as the rack hands it to an effect.
struct RackBlock
{
    float* const* channels = nullptr; // processed in place
    int numChannels = 0;
    int numSamples = 0;
    const float* const* dry = nullptr; // this slot's input, when the rack took a dry copy (see RackEffect::DryCopy)
    RackWorkspace* workspace = nullptr; // shared scratch, valid for this call only

    juce::dsp::AudioBlock<float> getAudioBlock() const noexcept
    {
        return { channels, (size_t) numChannels, (size_t) numSamples };
    }
};

// The processing unit of one effect type, plugged into EffectsRackProcessor (see
// RackEffectFactory). The rack owns the effect's mix smoother, activity, dry copy and crossfade;
// the effect only turns the block into its fully processed (fully wet) signal.
//
// All calls come from the thread that owns the rack. prepare may allocate; every other call is on
// the processing path and must not allocate, lock or make system calls.
class RackEffect
{
public:
    // When the rack copies the slot's input into its dry buffer before process.
    enum class DryCopy
    {
        whenCrossfading, // only when the output will be crossfaded with the input
        always           // also when fully wet: the effect reads its input from the dry copy
    };

    // Which tail-ducking gains the rack applies in this effect's crossfade.
    enum class Ducking
    {
        none,
        asDelay, // wet share ducked while the delay's apply flag is on; dry share when the delay is the duck target
        asReverb // the same with the reverb's flag and target
    };

    virtual ~RackEffect() = default;

    virtual DryCopy getDryCopy() const noexcept { return DryCopy::whenCrossfading; }
    virtual Ducking getDucking() const noexcept { return Ducking::none; }

    // Sizes everything for a rate, largest block and channel count. Scratch needed only inside
    // one process call is reserved from the shared workspace rather than owned.
    virtual void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) = 0;

    // Maps the settings onto the effect's parameters and sets its own smoothers' targets; runs at
    // the start of every sub-block.
    virtual void updateParameters (const RackParameters& parameters) noexcept = 0;

    // The effect's own smoothers jump to their targets and coefficients follow (end of prepare).
    virtual void settleSmoothers() noexcept {}

    // Runs while the effect is active: the block in place becomes the processed signal.
    virtual void process (const RackBlock& block) noexcept = 0;

    // Runs at the effect's place in the chain while it is idle (for meters); the block must not change.
    virtual void processWhileIdle (const RackBlock&) noexcept {}

    // Once, when the effect has gone idle, so that switching it on again starts from silence.
    // Must leave no non-finite value behind.
    virtual void clearState() noexcept = 0;

    // The rack's reset: all audio state cleared, no reallocation.
    virtual void reset() noexcept { clearState(); }
};
