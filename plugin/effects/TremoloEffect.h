#pragma once

#include "RackEffect.h"

// Effect type 11: raised-cosine amplitude modulation, gain 1 - depth (1 - cos (2 pi phase)) / 2.
// The rate acts at once, the depth glides over 30 ms. Keeps no signal state.
class TremoloEffect : public RackEffect
{
public:
    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void settleSmoothers() noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    double getPhase() const noexcept { return phase; }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depth;
    float rateHz = 9.6f;
    double phase = 0.0; // cycles, in [0, 1)
    double sampleRate = 44100.0;
};
