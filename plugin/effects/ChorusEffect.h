#pragma once

#include "RackEffect.h"

// Effect type 2: the framework's chorus at a 7 ms centre delay without feedback, run fully wet
// (the rack mixes it with the dry signal).
class ChorusEffect : public RackEffect
{
public:
    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

private:
    juce::dsp::Chorus<float> chorus;
};
