#include "AutoPanEffect.h"

#include <cmath>

void AutoPanEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    sampleRate = spec.sampleRate;
    depth.reset ((int) std::floor (sampleRate * (double) 0.03f));
}

void AutoPanEffect::updateParameters (const RackParameters& parameters) noexcept
{
    rateHz = parameters.settings.AutoPanRate;
    depth.setTargetValue (parameters.settings.AutoPanDepth);
}

void AutoPanEffect::settleSmoothers() noexcept
{
    depth.setCurrentAndTargetValue (depth.getTargetValue());
}

void AutoPanEffect::process (const RackBlock& block) noexcept
{
    if (block.numChannels < 2)
        return;

    constexpr float quarterPi = juce::MathConstants<float>::pi * 0.25f;
    constexpr float sqrt2 = juce::MathConstants<float>::sqrt2;
    const double increment = (double) rateHz / sampleRate;
    const bool centred = ! depth.isSmoothing() && depth.getTargetValue() == 0.0f;
    const float centreGain = sqrt2 * std::cos (quarterPi); // effectively 1
    auto* left = block.channels[0];
    auto* right = block.channels[1];

    for (int n = 0; n < block.numSamples; ++n)
    {
        if (! centred)
        {
            const float d = depth.getNextValue();
            const auto p = (float) std::sin (juce::MathConstants<double>::twoPi * phase) * d;
            const float theta = (p + 1.0f) * quarterPi;
            left[n] *= sqrt2 * std::cos (theta);
            right[n] *= sqrt2 * std::sin (theta);
        }
        else
        {
            left[n] *= centreGain;
            right[n] *= centreGain;
        }

        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
    }
}

void AutoPanEffect::clearState() noexcept
{
    phase = 0.0;
}
