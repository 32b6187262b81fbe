#pragma once

#include "BitCrusher.h"
#include "RackEffect.h"

// Effect type 15: the bit crusher at BitCrushAmount, fully wet (it blends to its own input while
// its amount fades to or from 0).
class BitCrusherEffect : public RackEffect
{
public:
    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void settleSmoothers() noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    const BitCrusher& getCrusher() const noexcept { return crusher; }

private:
    BitCrusher crusher;
};
