#pragma once

#include "core/EffectsRack.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// Holds back the wet return of the rack's delay and reverb while a ducking chop plays, so that
// mostly the tail is heard. Each sub-block, before any effect runs, it turns the rack input into a
// per-sample duck gain g (1 untouched, down to 1 - depth) and a dry duck gain G for the one effect
// whose dry share is ducked too (the duck target). DUCK mode follows the input level; TAIL mode
// ramps down while the source sounds, holds, then ramps back up.
// Part of EffectsRackProcessor: runs on the rack's processing thread only.
class TailDucker
{
public:
    static constexpr int modeDuck = 1;
    static constexpr int noTarget = -1;

    // Allocates: sizes both gain buffers to the block (new elements 1) and gives the dry duck
    // amount its ramp length.
    void prepare (double sampleRate, int maximumBlockSize, int rampSteps);

    // The dry duck amount's target from the settings (the rack's parameter update).
    void updateParameters (const Model::EffectsRackTail& tail) noexcept;

    // The dry duck amount jumps to its target.
    void settle() noexcept;

    // At rest: gain 1, no hold, follower 0, no target, both gain buffers 1, no dry duck ramp.
    void reset() noexcept;

    // Whether the rack's delay and reverb are running this sub-block, and the slot order, for the
    // choice of the duck target.
    struct Candidates
    {
        bool delayActive = false;
        bool reverbActive = false;
        const std::array<int, Model::numEffectTypes>* order = nullptr;
    };

    // This sub-block's gains from the rack input (numSamples at most the prepared block size).
    void computeGains (const float* const* input, int numChannels, int numSamples,
                       const Model::EffectsRackTail& tail, bool sourceActive, const Candidates& candidates) noexcept;

    const float* getDuckGains() const noexcept { return duckGainBuffer.data(); }
    const float* getDryDuckGains() const noexcept { return dryDuckGainBuffer.data(); }
    int getDuckTargetType() const noexcept { return duckTargetType; }
    float getDuckGain() const noexcept { return duckGain; }
    float getDuckEnvelope() const noexcept { return duckEnvelope; }
    int getHoldSamplesLeft() const noexcept { return holdSamplesLeft; }
    const juce::SmoothedValue<float>& getDryDuckAmount() const noexcept { return dryDuckAmount; }
    int getPreparedBlockSize() const noexcept { return (int) duckGainBuffer.size(); }

private:
    void computeDuckMode (const float* const* input, int numChannels, int numSamples,
                          const Model::EffectsRackTail& tail, bool sourceActive, float depth) noexcept;
    void computeTailMode (int numSamples, const Model::EffectsRackTail& tail, bool sourceActive, float depth) noexcept;
    int chooseTarget (const Model::EffectsRackTail& tail, const Candidates& candidates) const noexcept;

    float duckGain = 1.0f;
    int holdSamplesLeft = 0;
    std::vector<float> duckGainBuffer;
    float duckEnvelope = 0.0f;
    int duckTargetType = noTarget;
    juce::SmoothedValue<float> dryDuckAmount;
    std::vector<float> dryDuckGainBuffer;
    double sampleRate = 44100.0;
};
