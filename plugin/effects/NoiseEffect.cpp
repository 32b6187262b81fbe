#include "NoiseEffect.h"

#include "RackEffectFactory.h"

void NoiseEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    generator.prepare (spec.sampleRate, spec.maximumBlockSize, spec.numChannels);
}

void NoiseEffect::updateParameters (const RackParameters& parameters) noexcept
{
    const auto& s = parameters.settings;
    if (parameters.noiseMuted)
        generator.setLevels (0.0f, 0.0f, 0.0f);
    else
        generator.setLevels (s.NoiseWhite, s.NoiseDust, s.NoiseStatic);
}

void NoiseEffect::settleSmoothers() noexcept
{
    generator.settleSmoothers();
}

void NoiseEffect::process (const RackBlock& block) noexcept
{
    // The generator's state is fed by its own random source, never by the input (the gate only
    // compares the input level), so non-finite input cannot poison it.
    generator.process (block.channels, block.numChannels, block.numSamples);
}

void NoiseEffect::clearState() noexcept
{
    generator.reset();
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<NoiseEffect>()
{
    return std::make_unique<NoiseEffect>();
}
