#pragma once

#include "RackEffect.h"

#include <vector>

// Effect type 9: the framework's chorus set up as a flanger (1.5 ms centre delay, feedback),
// fully wet; the rack mixes it by FlangerMix.
class FlangerEffect : public RackEffect
{
public:
    static constexpr float centreDelayMs = 1.5f;

    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

private:
    juce::dsp::Chorus<float> chorus;
    std::vector<float*> channelPointers;
    int preparedChannels = 1;
};
