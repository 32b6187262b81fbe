#pragma once

#include "RackEffect.h"
#include "TavikPhaser.h"

// Effect type 8: the six-stage phaser, fully wet; the rack mixes it by PhaserMix.
class PhaserEffect : public RackEffect
{
public:
    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void settleSmoothers() noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    const TavikPhaser& getPhaser() const noexcept { return phaser; }

private:
    TavikPhaser phaser;
};
