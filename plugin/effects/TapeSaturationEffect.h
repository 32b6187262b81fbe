#pragma once

#include "RackEffect.h"
#include "StateVariableBlockFilter.h"

// Effect type 7: a tanh saturator normalised so that full scale stays full scale (small signals
// gain up to 5 / tanh 5), followed by a tone low-pass.
class TapeSaturationEffect : public RackEffect
{
public:
    TapeSaturationEffect();

    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    float getToneFrequency() const noexcept { return toneFilter.getCutoffFrequency(); }

private:
    StateVariableBlockFilter toneFilter;
    double sampleRate = 44100.0;
    float drive = 0.3f;
};
