/*
 * Filters each sample, holds and quantises it at a reduced rate, then filters it again and applies
 * a gain. Setting the amount only moves smoother targets; process steps the amount per sample and
 * has lookUp derive the working values from it at a hold. A second smoother crossfades between the
 * untouched and the crushed signal, and once it rests at 0 the state is cleared a single time and
 * blocks return early. prepare has to run first, since it sizes the held values and sets the
 * limits that process obeys.
 */
#include "BitCrusher.h"

#include "NonFiniteGuard.h"

#include <algorithm>
#include <cmath>

namespace
{
// The Q values of the two second-order sections of a fourth-order Butterworth low-pass; both
// stages of a cascade share one cutoff.
constexpr std::array<float, 2> stageQ { 0.5411961f, 1.3065629f };

template <typename T>
T lerp (T a, T b, T u) noexcept { return a + (b - a) * u; }
}

void BitCrusher::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    preparedChannels = std::max (1, numChannels);
    preparedBlockSize = std::max (0, maximumBlockSize);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (1, maximumBlockSize), (juce::uint32) preparedChannels };

    for (auto* cascade : { &inputFilters, &outputFilters })
    {
        for (int k = 0; k < 2; ++k)
        {
            auto& stage = (*cascade)[(std::size_t) k];
            stage.prepare (spec);
            stage.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
            stage.setResonance (stageQ[(std::size_t) k]);
        }
    }

    heldValues.assign ((std::size_t) preparedChannels, 0.0f);
    const int steps = (int) std::floor (0.03 * sampleRate);
    amount.reset (steps);
    fade.reset (steps);
    settleSmoothers();
    // A negative value equals no real cutoff, so the next lookUp hands both cutoffs to the filters
    // even if the figures match those from before prepare.
    inputCutoff = outputCutoff = -1.0f;
    clearAudioState();
}

void BitCrusher::setAmount (float newAmount) noexcept
{
    const auto clamped = juce::jlimit (0.0f, 1.0f, newAmount);
    amount.setTargetValue (clamped);
    // Going to 0 only starts the fade out; the crusher keeps running until that has ended.
    fade.setTargetValue (clamped > 0.0f ? 1.0f : 0.0f);
}

void BitCrusher::settleSmoothers() noexcept
{
    amount.setCurrentAndTargetValue (amount.getTargetValue());
    fade.setCurrentAndTargetValue (fade.getTargetValue());
}

void BitCrusher::clearAudioState() noexcept
{
    for (auto* cascade : { &inputFilters, &outputFilters })
        for (auto& stage : *cascade)
            stage.reset();

    std::fill (heldValues.begin(), heldValues.end(), 0.0f);
    // With both at 1 the next sample is sure to take a hold: 1 + 1 = 2, less 1 leaves 1, so the
    // sample after it holds as well.
    holdPhase = holdIncrement = 1.0;
    lastAmount = -1.0f; // the first hold looks the table up
    random.setSeed (seed);
}

void BitCrusher::reset() noexcept
{
    settleSmoothers();
    clearAudioState();
}

float BitCrusher::limitCutoff (double hz) const noexcept
{
    return (float) (hz < 20.0 ? 20.0 : std::min (hz, 0.45 * sampleRate));
}

void BitCrusher::lookUp (float newAmount) noexcept
{
    const float w = 4.0f * juce::jlimit (0.0f, 1.0f, newAmount);
    // An amount of 0.6 gives w = 2.4, so row 2 blends 0.4 of the way to row 3 and the bits are
    // 8.8. The cap at 3 keeps i + 1 inside the table: amount 1 gives i = 3, u = 1, the last row
    // exactly.
    const int i = std::min ((int) w, 3);
    const float u = w - (float) i;
    const auto& lo = crushTable[(std::size_t) i];
    const auto& hi = crushTable[(std::size_t) i + 1];

    const auto rateOf = [this] (const Row& row) { return row.rateHz > 0.0f ? (double) row.rateHz : sampleRate; };
    // Interpolating logarithms makes equal knob steps equal frequency ratios: halfway between
    // 32000 and 18000 Hz lies 24000, not 25000.
    const double rate = std::exp (lerp (std::log (rateOf (lo)), std::log (rateOf (hi)), (double) u));
    targetRate = (float) juce::jlimit (100.0, std::max (100.0, sampleRate), rate);

    bits = juce::jlimit (1.5f, 24.0f, lerp (lo.bits, hi.bits, u));
    dither = lerp (lo.dither, hi.dither, u);
    jitter = lerp (lo.jitter, hi.jitter, u);
    inputCutoffFactor = lerp (lo.inputCutoffFactor, hi.inputCutoffFactor, u);
    outputBlend = lerp (lo.outputBlend, hi.outputBlend, u);
    gainDb = lerp (lo.gainDb, hi.gainDb, u);
    outputGain = gainDb > -100.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f;
    stepSize = 1.0f / std::pow (2.0f, bits - 1.0f);
    // At 4 bits the scale is 8 and the step 0.125, which gives process the codes -8 to 7.
    scale = std::pow (2.0, (double) std::max (1.5f, bits) - 1.0);

    // A share of half the hold rate. Factors above 1 let through content that the hold folds back:
    // the last row gives 1.2 * 350 = 420 Hz. Cutoffs are passed on only when they differ.
    const auto newInputCutoff = limitCutoff (inputCutoffFactor * 0.5 * targetRate);
    if (newInputCutoff != inputCutoff)
    {
        inputCutoff = newInputCutoff;
        for (auto& stage : inputFilters)
            stage.setCutoffFrequency (inputCutoff);
    }

    const double low = limitCutoff (0.45 * targetRate);
    // Blends on a log scale from 0.45 of the hold rate towards 0.45 of the sample rate. For the
    // last row at 48 kHz that is 0.7 of the way from 315 to 21600 Hz, about 6.1 kHz.
    const auto newOutputCutoff = (float) std::exp (lerp (std::log (low), std::log (0.45 * sampleRate), (double) outputBlend));
    if (newOutputCutoff != outputCutoff)
    {
        outputCutoff = newOutputCutoff;
        for (auto& stage : outputFilters)
            stage.setCutoffFrequency (outputCutoff);
    }

    lastAmount = newAmount;
}

void BitCrusher::process (float* const* channels, int numChannels, int numSamples, float* const* dry) noexcept
{
    numChannels = std::min (numChannels, preparedChannels);
    numSamples = std::min (numSamples, preparedBlockSize);
    if (numSamples < 1)
        return;

    if (! fade.isSmoothing() && fade.getCurrentValue() <= 0.0f && fade.getTargetValue() <= 0.0f)
    {
        if (active)
        {
            clearAudioState();
            active = false;
        }
        // Keeps the amount ramp in step with the samples that pass while nothing is crushed.
        amount.skip (numSamples);
        return;
    }

    active = true;
    // With the fade resting at 1 the blend would change nothing, so the dry copy and the final
    // loop are both left out.
    const bool inPlace = ! fade.isSmoothing() && fade.getTargetValue() == 1.0f;
    if (! inPlace)
        for (int c = 0; c < numChannels; ++c)
            std::copy (channels[c], channels[c] + numSamples, dry[c]);

    for (int n = 0; n < numSamples; ++n)
    {
        const float a = amount.getNextValue();
        holdPhase += holdIncrement;
        const bool newHold = holdPhase >= 1.0;

        if (newHold)
        {
            if (a != lastAmount)
                lookUp (a);

            holdPhase -= 1.0;
            const float u = random.nextUniform();
            // The increment is holds per sample: 8000 Hz at 48 kHz gives 1/6, a hold every six
            // samples. The 0.05 floor keeps the phase moving under strong jitter, and the cap at 1
            // means one subtraction per hold is enough.
            holdIncrement = std::min ((double) targetRate * std::max (1.0 + jitter * (2.0 * u - 1.0), 0.05), sampleRate) / sampleRate;
        }

        for (int c = 0; c < numChannels; ++c)
        {
            float x = channels[c][n];
            // Runs on every sample, not just at holds, because the filter state has to follow the
            // full-rate input.
            for (auto& stage : inputFilters)
                x = stage.processSample (c, x);

            auto& held = heldValues[(std::size_t) c];
            if (newHold)
            {
                const float u1 = random.nextUniform();
                const float u2 = random.nextUniform();
                // The difference of two uniform draws is triangular noise around 0, scaled to the
                // quantiser step. Each channel draws its own pair.
                const float e = (u1 - u2) * dither * stepSize + x;
                const double g = juce::jlimit (-1.0, 1.0, (double) e);
                // The top code is one below the scale, as in signed integers. At 4 bits 0.3
                // becomes 2.4, code 2, output 0.25, while 1.0 is cut from 8 to 7 and gives 0.875.
                const double q = juce::jlimit (-scale, scale - 1.0, std::round (g * scale)); // std::round: half away from zero
                held = (float) (q / scale);
            }

            float y = held;
            for (auto& stage : outputFilters)
                y = stage.processSample (c, y);
            channels[c][n] = outputGain * y;
        }
    }

    for (auto* cascade : { &inputFilters, &outputFilters })
        for (auto& stage : *cascade)
            stage.snapToZero();

    if (! inPlace)
    {
        for (int n = 0; n < numSamples; ++n)
        {
            const float v = fade.getNextValue();
            for (int c = 0; c < numChannels; ++c)
                channels[c][n] = channels[c][n] * v + dry[c][n] * (1.0f - v);
        }
    }
}

bool BitCrusher::hasNonFiniteState() const noexcept
{
    return ! NonFiniteGuard::allFinite (heldValues.data(), (int) heldValues.size());
}
