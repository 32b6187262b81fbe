/*
 * Multiplies all channels of a frame by one gain from a shared LFO, whose depth and phase are read
 * once per frame.
 */
#include "TremoloEffect.h"

#include "RackEffectFactory.h"

#include <cmath>

void TremoloEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    lfo.prepare (spec.sampleRate);
}

void TremoloEffect::updateParameters (const RackParameters& parameters) noexcept
{
    lfo.setTargets (parameters.settings.TremoloRate, parameters.settings.TremoloDepth);
}

void TremoloEffect::settleSmoothers() noexcept
{
    lfo.settle();
}

void TremoloEffect::process (const RackBlock& block) noexcept
{
    // Read once, so a block that begins at rest passes through unscaled to its end.
    const bool untouched = lfo.isResting();

    for (int n = 0; n < block.numSamples; ++n)
    {
        if (! untouched)
        {
            const float d = lfo.nextDepth();
            // At depth 0.5, phase 0 gives gain 1 and phase 0.5 gives 1 - 0.5 * 2 * 0.5 = 0.5.
            const float gain = 1.0f - d * (1.0f - (float) std::cos (juce::MathConstants<double>::twoPi * lfo.getPhase())) * 0.5f;
            for (int c = 0; c < block.numChannels; ++c)
                block.channels[c][n] *= gain;
        }

        // Also called at rest, where the gain is skipped.
        lfo.advance();
    }
}

void TremoloEffect::clearState() noexcept
{
    lfo.restart();
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<TremoloEffect>()
{
    return std::make_unique<TremoloEffect>();
}
