#pragma once

#include "HilbertState.h"
#include "RackEffect.h"

#include <vector>

// Effect type 10: single-sideband frequency shifting. The output I cos(phi) - Q sin(phi) with a
// rising carrier phase moves the spectrum down, so a positive FreqShiftHz lowers every frequency
// by that many hertz and a negative one raises it. Fully wet; the rack mixes it by FreqShiftMix.
class FrequencyShifterEffect : public RackEffect
{
public:
    void prepare (const RackEffectSpec& spec, RackWorkspace& workspace) override;
    void updateParameters (const RackParameters& parameters) noexcept override;
    void settleSmoothers() noexcept override;
    void process (const RackBlock& block) noexcept override;
    void clearState() noexcept override;

    double getCarrierPhase() const noexcept { return phase; }

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> shiftHz;
    std::vector<HilbertState> hilbertStates;
    double phase = 0.0; // radians, in [0, 2 pi)
    double sampleRate = 44100.0;
};
