/*
 * Shapes each sample with a normalised tanh curve and passes it through a per-channel low-pass.
 * prepare has to run before updateParameters, because the cutoff limit depends on the sample rate
 * it stores.
 */
#include "TapeSaturationEffect.h"

#include "RackEffectFactory.h"

#include <algorithm>
#include <cmath>

TapeSaturationEffect::TapeSaturationEffect()
{
    toneFilter.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    toneFilter.setResonance (0.707f);
}

void TapeSaturationEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    sampleRate = spec.sampleRate;
    toneFilter.prepare ({ spec.sampleRate, (juce::uint32) std::max (1, spec.maximumBlockSize), (juce::uint32) spec.numChannels });
}

void TapeSaturationEffect::updateParameters (const RackParameters& parameters) noexcept
{
    const auto& s = parameters.settings;
    drive = s.TapeSatDrive;
    // The cap keeps the filter's tangent finite, as its cutoff must stay below half the sample
    // rate.
    toneFilter.setCutoffFrequency (std::min (s.TapeSatToneHz, (float) (0.49 * sampleRate)));
}

void TapeSaturationEffect::process (const RackBlock& block) noexcept
{
    if (block.numChannels < 1 || block.numSamples < 1)
        return;

    // A drive of 0 or more keeps k at 1 or above, so the division never meets zero. Drive 0.3
    // gives k 2.2 and a normaliser of about 1.025, so an input of 0.1 becomes about 0.222.
    const float k = drive * 4.0f + 1.0f;
    const float normaliser = 1.0f / std::tanh (k);

    for (int c = 0; c < block.numChannels; ++c)
    {
        auto* x = block.channels[c];
        for (int i = 0; i < block.numSamples; ++i)
            x[i] = toneFilter.processSample (c, std::tanh (k * x[i]) * normaliser);
    }

    toneFilter.snapToZero();
}

void TapeSaturationEffect::clearState() noexcept
{
    toneFilter.reset();
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<TapeSaturationEffect>()
{
    return std::make_unique<TapeSaturationEffect>();
}
