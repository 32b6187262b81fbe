/*
 * Lowers the sample rate in place: each sample runs through the anti-alias cascade, is captured if
 * a hold begins, and the held value runs through the reconstruction cascade at the full rate.
 * startHold turns the gliding rate into a whole-number hold length, and applyCutoffs moves both
 * cascades' corners to match. prepare must come before process, since an empty heldValues leaves
 * no channel to work on.
 */
#include "LoFiDecimator.h"

#include "NonFiniteGuard.h"

#include <algorithm>
#include <cmath>

void LoFiDecimator::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    numChannels = std::max (1, numChannels);
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (1, maximumBlockSize), (juce::uint32) numChannels };

    for (auto* cascade : { &antiAlias, &reconstruction })
    {
        for (int k = 0; k < numStages; ++k)
        {
            auto& stage = (*cascade)[(std::size_t) k];
            stage.prepare (spec);
            stage.setType (juce::dsp::StateVariableTPTFilterType::lowpass);
            stage.setResonance (stageQ[(std::size_t) k]);
        }
    }

    rateSmoother.reset ((int) std::floor (0.03 * sampleRate));
    // The upper limit depends on the sample rate, so a target accepted at the old rate is limited
    // again.
    targetRate = limitRate (targetRate);
    rateSmoother.setCurrentAndTargetValue (targetRate);

    // No computed corner matches -1, so applyCutoffs below sets all stages even if the corners
    // have not changed.
    antiAliasCutoff = reconstructionCutoff = -1.0f;
    // startHold comes first because applyCutoffs reads the effectiveRate it sets. The countdown
    // then goes back to 0 so that the first processed sample captures a value.
    startHold (targetRate);
    applyCutoffs (targetRate);
    holdCountdown = 0;
    heldValues.assign ((std::size_t) numChannels, 0.0f);
}

double LoFiDecimator::limitRate (double hz) const noexcept
{
    return juce::jlimit (700.0, std::max (700.0, sampleRate), hz);
}

float LoFiDecimator::limitCutoff (double hz) const noexcept
{
    return (float) (hz < 20.0 ? 20.0 : std::min (hz, 0.45 * sampleRate));
}

void LoFiDecimator::setTargetRate (double hz) noexcept
{
    const auto limited = limitRate (hz);
    if (limited != targetRate)
    {
        targetRate = limited;
        rateSmoother.setTargetValue (targetRate);
    }
}

void LoFiDecimator::startHold (double rate) noexcept
{
    // Rounds to whole samples, so the real rate can differ from the wanted one: 44100 / 4400 =
    // 10.02 gives a hold of 10 samples and an effective rate of 4410 Hz.
    holdFactor = (sampleRate <= 0.0 || rate <= 0.0) ? 1 : (int) juce::jlimit (1LL, 1048576LL, (long long) std::llround (sampleRate / rate));
    holdCountdown = holdFactor;
    effectiveRate = sampleRate / holdFactor;
}

void LoFiDecimator::applyCutoffs (double rate) noexcept
{
    // Takes the lower of the two rates, since rounding can put effectiveRate above the wanted one:
    // for 4410 and 4400 Hz the corner is 1980 Hz.
    const auto antiAliasTarget = limitCutoff (0.45 * std::min (effectiveRate, rate));
    if (antiAliasTarget != antiAliasCutoff)
    {
        antiAliasCutoff = antiAliasTarget;
        for (auto& stage : antiAlias)
            stage.setCutoffFrequency (antiAliasCutoff);
    }

    const auto reconstructionTarget = limitCutoff (0.45 * effectiveRate);
    if (reconstructionTarget != reconstructionCutoff)
    {
        reconstructionCutoff = reconstructionTarget;
        for (auto& stage : reconstruction)
            stage.setCutoffFrequency (reconstructionCutoff);
    }
}

void LoFiDecimator::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = std::min (numChannels, (int) heldValues.size());
    constexpr double largestBelowOne = 0.99999994;
    constexpr double steps = 8388608.0; // 2^23

    for (int n = 0; n < numSamples; ++n)
    {
        const double rate = rateSmoother.getNextValue();
        // Noted before startHold reloads the countdown, because the channel loop below still needs
        // to know whether to capture.
        const bool startsHold = holdCountdown < 1;
        if (startsHold)
            startHold (rate);

        applyCutoffs (rate);

        for (int c = 0; c < numChannels; ++c)
        {
            float a = channels[c][n];
            for (auto& stage : antiAlias)
                a = stage.processSample (c, a);

            auto& held = heldValues[(std::size_t) c];
            // Truncates toward zero in steps of 2^-23. The upper limit just under 1 lands on 1 -
            // 2^-23, so full scale itself is not reached.
            if (startsHold)
                held = (float) (std::trunc (juce::jlimit (-1.0, largestBelowOne, (double) a) * steps) / steps);

            float y = held;
            for (auto& stage : reconstruction)
                y = stage.processSample (c, y);
            channels[c][n] = y;
        }

        --holdCountdown;
    }

    for (auto* cascade : { &antiAlias, &reconstruction })
        for (auto& stage : *cascade)
            stage.snapToZero();
}

void LoFiDecimator::reset() noexcept
{
    for (auto* cascade : { &antiAlias, &reconstruction })
        for (auto& stage : *cascade)
            stage.reset();

    std::fill (heldValues.begin(), heldValues.end(), 0.0f);
    rateSmoother.setCurrentAndTargetValue (targetRate);
    startHold (targetRate);
    holdCountdown = 0;
}

bool LoFiDecimator::hasNonFiniteState() const noexcept
{
    return ! NonFiniteGuard::allFinite (heldValues.data(), (int) heldValues.size());
}
