/*
 * Turns an LFO sine into a pan angle for each sample and scales left by its cosine and right by
 * its sine. The LFO is also advanced at rest, when both sides get the fixed centre gain.
 */
#include "AutoPanEffect.h"

#include "RackEffectFactory.h"

#include <cmath>

void AutoPanEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    lfo.prepare (spec.sampleRate);
}

void AutoPanEffect::updateParameters (const RackParameters& parameters) noexcept
{
    lfo.setTargets (parameters.settings.AutoPanRate, parameters.settings.AutoPanDepth);
}

void AutoPanEffect::settleSmoothers() noexcept
{
    lfo.settle();
}

void AutoPanEffect::process (const RackBlock& block) noexcept
{
    if (block.numChannels < 2)
        return;

    constexpr float quarterPi = juce::MathConstants<float>::pi * 0.25f;
    constexpr float sqrt2 = juce::MathConstants<float>::sqrt2;
    // Read once per block, so a depth that comes to rest inside the block changes path only at the
    // next one.
    const bool centred = lfo.isResting();
    const float centreGain = sqrt2 * std::cos (quarterPi); // effectively 1
    auto* left = block.channels[0];
    auto* right = block.channels[1];

    for (int n = 0; n < block.numSamples; ++n)
    {
        if (! centred)
        {
            const float d = lfo.nextDepth();
            const auto p = (float) std::sin (juce::MathConstants<double>::twoPi * lfo.getPhase()) * d;
            // Maps p from -1..1 to an angle from 0 to pi/2: p = 0 gives pi/4 and unity on both
            // sides, p = 1 silences left and lifts right to about 1.414.
            const float theta = (p + 1.0f) * quarterPi;
            left[n] *= sqrt2 * std::cos (theta);
            right[n] *= sqrt2 * std::sin (theta);
        }
        else
        {
            left[n] *= centreGain;
            right[n] *= centreGain;
        }

        lfo.advance();
    }
}

void AutoPanEffect::clearState() noexcept
{
    lfo.restart();
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<AutoPanEffect>()
{
    return std::make_unique<AutoPanEffect>();
}
