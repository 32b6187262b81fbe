#pragma once

#include "ModulationLfo.h"
#include "RackEffect.h"

// Effect type 12: sine-driven constant-power panning of channels 0 and 1 (unity gain at the
// centre, +3 dB on one side at full swing). A mono block is left alone and the LFO waits; further
// channels are never touched. Keeps no signal state.
class AutoPanEffect : public RackEffect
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
