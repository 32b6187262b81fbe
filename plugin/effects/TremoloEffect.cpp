#include "TremoloEffect.h"

#include <cmath>

void TremoloEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    sampleRate = spec.sampleRate;
    depth.reset ((int) std::floor (sampleRate * (double) 0.03f));
}

void TremoloEffect::updateParameters (const RackParameters& parameters) noexcept
{
    rateHz = parameters.settings.TremoloRate;
    depth.setTargetValue (parameters.settings.TremoloDepth);
}

void TremoloEffect::settleSmoothers() noexcept
{
    depth.setCurrentAndTargetValue (depth.getTargetValue());
}

void TremoloEffect::process (const RackBlock& block) noexcept
{
    const double increment = (double) rateHz / sampleRate;
    const bool untouched = ! depth.isSmoothing() && depth.getTargetValue() == 0.0f;

    for (int n = 0; n < block.numSamples; ++n)
    {
        if (! untouched)
        {
            const float d = depth.getNextValue();
            const float gain = 1.0f - d * (1.0f - (float) std::cos (juce::MathConstants<double>::twoPi * phase)) * 0.5f;
            for (int c = 0; c < block.numChannels; ++c)
                block.channels[c][n] *= gain;
        }

        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
    }
}

void TremoloEffect::clearState() noexcept
{
    phase = 0.0;
}
