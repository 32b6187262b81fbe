#pragma once

#include "NoiseGenerator.h"
#include "RackEffect.h"

// Effect type 17: record-surface noise added to the track while it plays. The rack's noiseMuted
// flag counts all three levels as 0, so the noise fades out with its level smoothers.
class NoiseEffect : public RackEffect
{
public:
    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void settleSmoothers() noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    NoiseGenerator& getGenerator() noexcept { return generator; }

private:
    NoiseGenerator generator;
};
