/*
 * Advances one carrier phase per sample and uses it to rotate the Hilbert pair of each channel, so
 * all channels are shifted in step. prepare creates the per-channel states that process needs, and
 * the shift glides to a new target over 50 ms.
 */
#include "FrequencyShifterEffect.h"

#include "RackEffectFactory.h"

#include <algorithm>
#include <cmath>

void FrequencyShifterEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    sampleRate = spec.sampleRate;
    hilbertStates.assign ((std::size_t) std::max (1, spec.numChannels), HilbertState {});
    shiftHz.reset ((int) std::floor (sampleRate * (double) 0.05f));
}

void FrequencyShifterEffect::updateParameters (const RackParameters& parameters) noexcept
{
    shiftHz.setTargetValue (parameters.settings.FreqShiftHz);
}

void FrequencyShifterEffect::settleSmoothers() noexcept
{
    shiftHz.setCurrentAndTargetValue (shiftHz.getTargetValue());
}

void FrequencyShifterEffect::process (const RackBlock& block) noexcept
{
    // Channels beyond the prepared count have no Hilbert state and pass through unshifted.
    const int numChannels = std::min (block.numChannels, (int) hilbertStates.size());
    const double twoPi = juce::MathConstants<double>::twoPi;

    for (int n = 0; n < block.numSamples; ++n)
    {
        phase += (double) shiftHz.getNextValue() * twoPi / sampleRate;
        // One correction is enough while a step stays under a full turn, that is, while the shift
        // is smaller than the sample rate. At 48000 Hz a 100 Hz shift steps about 0.0131 radians.
        if (phase >= twoPi)
            phase -= twoPi;
        if (phase < 0.0)
            phase += twoPi;

        const auto s = (float) std::sin (phase);
        const auto c = (float) std::cos (phase);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            float i = 0.0f, q = 0.0f;
            hilbertStates[(std::size_t) ch].process (block.channels[ch][n], i, q);
            block.channels[ch][n] = i * c - q * s;
        }
    }

    // A NaN or infinity in the allpass recursions would otherwise stay there for ever.
    for (auto& state : hilbertStates)
        if (! state.isFinite())
            state.clear();
}

void FrequencyShifterEffect::clearState() noexcept
{
    for (auto& state : hilbertStates)
        state.clear();
    phase = 0.0;
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<FrequencyShifterEffect>()
{
    return std::make_unique<FrequencyShifterEffect>();
}
