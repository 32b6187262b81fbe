#pragma once

#include "RackEffect.h"
#include "StateVariableBlockFilter.h"

// Effect type 0: a resonant state-variable low-pass, high-pass or band-pass. The band-pass output
// is not normalised: at its centre it has the gain of the resonance.
class FilterEffect : public RackEffect
{
public:
    FilterEffect();

    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    float getCutoffFrequency() const noexcept { return filter.getCutoffFrequency(); }
    juce::dsp::StateVariableTPTFilterType getType() const noexcept { return filter.getType(); }

private:
    StateVariableBlockFilter filter;
    double sampleRate = 44100.0;
};
