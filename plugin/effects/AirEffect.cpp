/*
 * Adapts the enhancer to the rack: settings are clamped and shaped into targets, audio runs in
 * place, and a block that leaves non-finite state is followed by a reset.
 */
#include "AirEffect.h"

#include "RackEffectFactory.h"

#include <cmath>

void AirEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    enhancer.prepare (spec.sampleRate, spec.maximumBlockSize, spec.numChannels);
}

void AirEffect::updateParameters (const RackParameters& parameters) noexcept
{
    const auto& s = parameters.settings;
    // The two curves bend opposite ways: an amount of 0.5 gives about 0.41 here but about 0.64 for
    // high.
    const auto mid = std::pow (juce::jlimit (0.0f, 1.0f, s.AirEnhancerMidAmount), 1.3f);
    const auto high = std::pow (juce::jlimit (0.0f, 1.0f, s.AirEnhancerHighAmount), 0.65f);
    const auto trim = std::pow (10.0f, juce::jlimit (-12.0f, 12.0f, s.AirEnhancerTrimDb) / 20.0f);
    enhancer.setTargets (mid, high, trim);
}

void AirEffect::settleSmoothers() noexcept
{
    enhancer.settleSmoothers();
}

void AirEffect::process (const RackBlock& block) noexcept
{
    enhancer.process (block.channels, block.numChannels, block.numSamples);

    // A NaN would otherwise recirculate through the recursive state into later blocks.
    if (enhancer.hasNonFiniteState())
        clearState();
}

void AirEffect::clearState() noexcept
{
    enhancer.clearState();
    enhancer.settleSmoothers();
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<AirEffect>()
{
    return std::make_unique<AirEffect>();
}
