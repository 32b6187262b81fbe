/*
 * Passes the rack's calls on to one LoFiDecimator, and resets it after a block that leaves
 * non-finite held values or output.
 */
#include "LoFiEffect.h"

#include "RackEffectFactory.h"

#include "NonFiniteGuard.h"

void LoFiEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    decimator.prepare (spec.sampleRate, spec.maximumBlockSize, spec.numChannels);
}

void LoFiEffect::updateParameters (const RackParameters& parameters) noexcept
{
    decimator.setTargetRate (parameters.settings.LoFiRateHz);
}

void LoFiEffect::process (const RackBlock& block) noexcept
{
    // Runs before the check because the check reads its output. A reset does not alter the samples
    // already written; it lets the next block start from cleared state.
    decimator.process (block.channels, block.numChannels, block.numSamples);

    // The filters keep their state private; a NaN or infinity in it shows in the output.
    if (decimator.hasNonFiniteState() || ! NonFiniteGuard::allFinite (block.channels, block.numChannels, block.numSamples))
        decimator.reset();
}

void LoFiEffect::clearState() noexcept
{
    decimator.reset();
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<LoFiEffect>()
{
    return std::make_unique<LoFiEffect>();
}
