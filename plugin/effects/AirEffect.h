#pragma once

#include "AirEnhancer.h"
#include "RackEffect.h"

// Effect type 14: the air enhancer. AirEnhancerLink is stored with the settings only; the
// processing does not read it.
class AirEffect : public RackEffect
{
public:
    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void settleSmoothers() noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    const AirEnhancer& getEnhancer() const noexcept { return enhancer; }

private:
    AirEnhancer enhancer;
};
