/*
 * Adapts a LoFiDecimator to the RackEffect interface and owns it by value, so the filter and hold
 * state lives as long as the effect; outside callers get a const view.
 */
#pragma once

#include "LoFiDecimator.h"
#include "RackEffect.h"

// Effect type 13: the lo-fi sample-rate reducer at LoFiRateHz, fully wet.
class LoFiEffect : public RackEffect
{
public:
    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    const LoFiDecimator& getDecimator() const noexcept { return decimator; }

private:
    LoFiDecimator decimator;
};
