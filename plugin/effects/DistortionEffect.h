#pragma once

#include "RackEffect.h"

// Effect type 1: soft saturation (a tanh curve normalised so that full scale stays full scale) or a
// hard clip after a gain. Stateless.
class DistortionEffect : public RackEffect
{
public:
    static constexpr int hardClip = 1;

    void prepare (const RackEffectSpec&, RackWorkspace&) override {}
    void updateParameters (const RackParameters& parameters) noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override {}

private:
    int type = 0;
    float drive = 0.3f;
};
