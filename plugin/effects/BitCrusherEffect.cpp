#include "BitCrusherEffect.h"

#include "RackEffectFactory.h"

#include "NonFiniteGuard.h"

void BitCrusherEffect::prepare (const RackEffectSpec& spec, RackWorkspace& workspace)
{
    crusher.prepare (spec.sampleRate, spec.maximumBlockSize, spec.numChannels);
    workspace.reserve (spec.numChannels, spec.maximumBlockSize); // the dry copy for its fade
}

void BitCrusherEffect::updateParameters (const RackParameters& parameters) noexcept
{
    crusher.setAmount (parameters.settings.BitCrushAmount);
}

void BitCrusherEffect::settleSmoothers() noexcept
{
    crusher.settleSmoothers();
}

void BitCrusherEffect::process (const RackBlock& block) noexcept
{
    crusher.process (block.channels, block.numChannels, block.numSamples, block.workspace->getChannels());

    // The filters keep their state private; a NaN or infinity in it shows in the output.
    if (crusher.hasNonFiniteState() || ! NonFiniteGuard::allFinite (block.channels, block.numChannels, block.numSamples))
        crusher.reset();
}

void BitCrusherEffect::clearState() noexcept
{
    crusher.reset();
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<BitCrusherEffect>()
{
    return std::make_unique<BitCrusherEffect>();
}
