/*
 * Fits the phaser to the rack's effect interface: settings are handed on unchanged, blocks go
 * straight to the phaser, and settling, clearing and recovery from a non-finite state all end in
 * the same phaser reset.
 */
#include "PhaserEffect.h"

#include "RackEffectFactory.h"

void PhaserEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    phaser.prepare (spec.sampleRate, spec.maximumBlockSize, spec.numChannels);
}

void PhaserEffect::updateParameters (const RackParameters& parameters) noexcept
{
    const auto& s = parameters.settings;
    phaser.setRate (s.PhaserRate);
    phaser.setDepth (s.PhaserDepth);
    phaser.setCentre (s.PhaserCentreHz);
    phaser.setFeedback (s.PhaserFeedback);
}

void PhaserEffect::settleSmoothers() noexcept
{
    phaser.reset();
}

void PhaserEffect::process (const RackBlock& block) noexcept
{
    phaser.process (block.channels, block.numChannels, block.numSamples);

    // A NaN or infinity that got into the feedback path would otherwise circulate for ever.
    if (phaser.hasNonFiniteState())
        phaser.reset();
}

void PhaserEffect::clearState() noexcept
{
    phaser.reset();
}

// Explicit specialisation through which the factory creates this effect by its type, returned as
// the base class.
template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<PhaserEffect>()
{
    return std::make_unique<PhaserEffect>();
}
