/*
 * Runs every channel in place through one state-variable filter whose type, corner and resonance
 * all channels share. prepare comes before updateParameters, which caps the corner by the stored
 * sample rate: 21609 Hz at 44100.
 */
#include "FilterEffect.h"

#include "RackEffectFactory.h"

#include <algorithm>

FilterEffect::FilterEffect() = default;

void FilterEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    sampleRate = spec.sampleRate;
    filter.prepare (spec.sampleRate, spec.numChannels);
}

void FilterEffect::updateParameters (const RackParameters& parameters) noexcept
{
    const auto& s = parameters.settings;

    using Type = juce::dsp::StateVariableTPTFilterType;
    // Mode 1 is high-pass and 2 band-pass; every other value gives low-pass.
    filter.setType (s.FilterMode == 1 ? Type::highpass : s.FilterMode == 2 ? Type::bandpass : Type::lowpass);

    // Keeps the corner below Nyquist, where the prewarped coefficient would blow up.
    filter.setCutoffFrequency (std::min ((float) sampleRate * 0.49f, s.FilterCutoffHz));
    filter.setResonance (s.FilterResonance);
}

void FilterEffect::process (const RackBlock& block) noexcept
{
    for (int c = 0; c < block.numChannels; ++c)
        filter.process (c, block.channels[c], block.numSamples);
}

void FilterEffect::clearState() noexcept
{
    filter.reset();
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<FilterEffect>()
{
    return std::make_unique<FilterEffect>();
}
