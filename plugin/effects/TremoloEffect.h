#pragma once

#include "ModulationLfo.h"
#include "RackEffect.h"

// Effect type 11: raised-cosine amplitude modulation, gain 1 - depth (1 - cos (2 pi phase)) / 2.
// Keeps no signal state.
class TremoloEffect : public RackEffect
{
public:
    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void settleSmoothers() noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    double getPhase() const noexcept { return lfo.getPhase(); }

private:
    ModulationLfo lfo;
};
