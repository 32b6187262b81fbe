/*
 * Adds level-dependent saturated highs to the signal, one sample at a time. For each sample the
 * filters split off two bands, their level across the channels moves the envelopes, the envelopes
 * set the drives, and a second pass adds the saturated bands and applies the trim. prepare must
 * run before process, since it sizes the band scratch and sets the coefficients. Targets set
 * between blocks are reached by ramps that advance once per sample.
 */
#include "AirEnhancer.h"

#include "NonFiniteGuard.h"

#include <algorithm>
#include <cmath>

namespace
{
// One-pole follower: rises with the attack coefficient, falls with the release one. Tiny values
// become 0 so that a decaying tail doesn't linger in denormals; a NaN fails that comparison and
// stays visible to hasNonFiniteState.
float follow (float envelope, float level, float attack, float release) noexcept
{
    const float coefficient = level > envelope ? attack : release;
    envelope = coefficient * envelope + (1.0f - coefficient) * level;
    return envelope < 1.0e-12f ? 0.0f : envelope;
}

// Drive of a band's saturated copy from its distance v (dB) below the reference.
float driveFor (float v, float limitDb) noexcept
{
    // Soft knee 10 dB wide: at v = 5 both branches give 2.5 dB with slope 0.5, so the drive has no
    // jump. At v = 0 the boost is 0.625 dB, a drive of about 0.075; at -5 and below it is 0.
    float boost = 0.0f;
    if (v >= 5.0f)
        boost = v * 0.5f;
    else if (v > -5.0f)
        boost = (v + 5.0f) * (v + 5.0f) / 40.0f;

    boost = std::min (boost, limitDb);
    return std::max (std::pow (10.0f, boost / 20.0f) - 1.0f, 0.0f);
}
}

void AirEnhancer::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    numChannels = std::max (1, numChannels);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (1, maximumBlockSize), (juce::uint32) numChannels };

    for (auto* filter : { &midFilter, &highFilter })
    {
        filter->prepare (spec);
        filter->setType (juce::dsp::StateVariableTPTFilterType::highpass);
        filter->setResonance (0.70710677f);
    }
    // The cap keeps the cutoff below Nyquist at low rates: at 16 kHz the high band starts at 7200
    // Hz.
    midFilter.setCutoffFrequency ((float) std::min (0.45 * sampleRate, 3000.0));
    highFilter.setCutoffFrequency ((float) std::min (0.45 * sampleRate, 9000.0));

    const auto rate = (float) sampleRate;
    // Time constants: after 15 ms (720 samples at 48 kHz) about 37% of the gap to a steady level
    // remains.
    midAttack = std::exp (-1.0f / (0.015f * rate));
    midRelease = std::exp (-1.0f / (0.1f * rate));
    highAttack = std::exp (-1.0f / (0.01f * rate));
    highRelease = std::exp (-1.0f / (0.1f * rate));
    midEnvelope = highEnvelope = 0.0f;

    midBand.assign ((std::size_t) numChannels, 0.0f);
    highBand.assign ((std::size_t) numChannels, 0.0f);

    const int steps = (int) std::floor (0.03 * sampleRate);
    midAmount.reset (steps);
    highAmount.reset (steps);
    trim.reset (steps);
    settleSmoothers();
}

void AirEnhancer::setTargets (float mid, float high, float trimGain) noexcept
{
    midAmount.setTargetValue (mid);
    highAmount.setTargetValue (high);
    trim.setTargetValue (trimGain);
}

void AirEnhancer::settleSmoothers() noexcept
{
    midAmount.setCurrentAndTargetValue (midAmount.getTargetValue());
    highAmount.setCurrentAndTargetValue (highAmount.getTargetValue());
    trim.setCurrentAndTargetValue (trim.getTargetValue());
}

// Leaves the amount and trim ramps alone; a caller that wants those settled too calls
// settleSmoothers.
void AirEnhancer::clearState() noexcept
{
    midFilter.reset();
    highFilter.reset();
    midEnvelope = highEnvelope = 0.0f;
    std::fill (midBand.begin(), midBand.end(), 0.0f);
    std::fill (highBand.begin(), highBand.end(), 0.0f);
}

void AirEnhancer::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Channels beyond the prepared count pass through untouched, and returning on zero avoids the
    // division below.
    numChannels = std::min (numChannels, (int) midBand.size());
    if (numChannels < 1)
        return;

    const float inverseChannels = 1.0f / (float) numChannels;
    // About -110 dB, which keeps the logarithms finite in silence.
    constexpr float floorLevel = 3.1623e-6f;

    for (int n = 0; n < numSamples; ++n)
    {
        const float f = midAmount.getNextValue();
        const float h = highAmount.getNextValue();
        const float gain = trim.getNextValue();

        float midSum = 0.0f, highSum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
        {
            const float x = channels[c][n];
            const float m = midFilter.processSample (c, x);
            const float k = highFilter.processSample (c, x);
            midBand[(std::size_t) c] = m;
            highBand[(std::size_t) c] = k;
            midSum += m * m;
            highSum += k * k;
        }

        // The level is the RMS across channels, so all of them get the same drive.
        midEnvelope = follow (midEnvelope, std::sqrt (midSum * inverseChannels), midAttack, midRelease);
        highEnvelope = follow (highEnvelope, std::sqrt (highSum * inverseChannels), highAttack, highRelease);

        // With both amounts at 0 both terms vanish whatever the drive; the envelopes above keep
        // tracking so that raising an amount needs no warm-up.
        const float midDrive = f != 0.0f ? driveFor (-20.0f * std::log10 (midEnvelope + floorLevel) - 40.0f, 6.0f) : 0.0f;
        const float highDrive = h != 0.0f ? driveFor (-20.0f * std::log10 (highEnvelope + floorLevel) - 42.0f, 12.0f) : 0.0f;

        // A separate pass, because the drive depends on every channel's band sample.
        for (int c = 0; c < numChannels; ++c)
        {
            float y = channels[c][n];
            // tanh bounds the added part to f / 1.1, however hard the band is driven.
            if (midDrive != 0.0f)
                y += f * std::tanh (1.1f * midDrive * midBand[(std::size_t) c]) / 1.1f;
            if (highDrive != 0.0f)
                y += h * std::tanh (1.15f * highDrive * highBand[(std::size_t) c]) / 1.15f;
            channels[c][n] = y * gain;
        }
    }

    midFilter.snapToZero();
    highFilter.snapToZero();
}

bool AirEnhancer::hasNonFiniteState() const noexcept
{
    // The band filters feed the envelopes every sample, so a poisoned filter shows there.
    return ! (NonFiniteGuard::isFinite (midEnvelope) && NonFiniteGuard::isFinite (highEnvelope));
}
