#pragma once

#include "GlidingCutFilter.h"
#include "RackEffect.h"

// Effect type 3: a feedback echo per channel (no cross-feed) whose repeats pass a low cut and a high
// cut inside the loop, so that every echo is thinner and darker than the one before. Changes of the
// echo time glide over 50 ms, bending the pitch of the echoes in flight. Reads its input from the
// rack's dry copy and writes the echoes alone.
class DelayEffect : public RackEffect
{
public:
    DelayEffect();

    DryCopy getDryCopy() const noexcept override { return DryCopy::always; }
    Ducking getDucking() const noexcept override { return Ducking::asDelay; }

    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void settleSmoothers() noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    int getMaximumDelayInSamples() const noexcept { return line.getMaximumDelayInSamples(); }
    float getCurrentDelayInSamples() const noexcept { return delayTime.getCurrentValue(); }
    const GlidingCutFilter& getLowCut() const noexcept { return lowCut; }
    const GlidingCutFilter& getHighCut() const noexcept { return highCut; }

private:
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> line;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> delayTime;
    GlidingCutFilter lowCut { GlidingCutFilter::Kind::lowCut };
    GlidingCutFilter highCut { GlidingCutFilter::Kind::highCut };
    double sampleRate = 44100.0;
    float feedback = 0.65f;
};
