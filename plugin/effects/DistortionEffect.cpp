/*
 * Shapes each sample on its own in place, with the curve and drive that updateParameters last
 * stored, so a signal gives the same output however it is cut into blocks.
 */
#include "DistortionEffect.h"

#include "RackEffectFactory.h"

#include <algorithm>
#include <cmath>

void DistortionEffect::updateParameters (const RackParameters& parameters) noexcept
{
    type = parameters.settings.DistortionType;
    drive = parameters.settings.DistortionDrive;
}

void DistortionEffect::process (const RackBlock& block) noexcept
{
    if (block.numChannels < 1 || block.numSamples < 1)
        return;

    if (type == hardClip)
    {
        // Drive 0 gives gain 1; drive 0.3 gives 3.7, so samples beyond about 0.27 clip.
        const float k = 9.0f * drive + 1.0f;
        for (int c = 0; c < block.numChannels; ++c)
        {
            auto* x = block.channels[c];
            for (int i = 0; i < block.numSamples; ++i)
                x[i] = std::clamp (x[i] * k, -1.0f, 1.0f);
        }
        return;
    }

    // The 0.1 offset keeps tanh (d) above zero at drive 0, so the division below stays finite.
    const float d = 9.9f * drive + 0.1f;
    const float normaliser = 1.0f / std::tanh (d);
    for (int c = 0; c < block.numChannels; ++c)
    {
        auto* x = block.channels[c];
        for (int i = 0; i < block.numSamples; ++i)
            x[i] = std::tanh (d * x[i]) * normaliser;
    }
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<DistortionEffect>()
{
    return std::make_unique<DistortionEffect>();
}
