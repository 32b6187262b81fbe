/*
 * Turns the tail settings and the rack input into two per-sample gain buffers. computeGains fills
 * the duck gains with one of two mode routines, derives the dry gains from them through a smoothed
 * amount, and then picks the effect they apply to. The last gain, the hold count and the follower
 * carry over between sub-blocks, so ramps continue across block borders. prepare must size the
 * buffers first, and updateParameters only moves a target that computeGains glides towards.
 */
#include "TailDucker.h"

#include <algorithm>
#include <cmath>

void TailDucker::prepare (double rate, int maximumBlockSize, int rampSteps)
{
    sampleRate = rate;
    const auto size = (std::size_t) std::max (0, maximumBlockSize);

    // Exact size when the block changes, so that a rack prepared again after a whole-render block
    // gives that memory back.
    if (duckGainBuffer.size() != size)
    {
        // Swapping with a fresh vector frees the old storage; a resize to a smaller block would
        // keep its capacity.
        std::vector<float> (size, 1.0f).swap (duckGainBuffer);
        std::vector<float> (size, 1.0f).swap (dryDuckGainBuffer);
    }
    dryDuckAmount.reset (rampSteps);
}

void TailDucker::updateParameters (const Model::EffectsRackTail& tail) noexcept
{
    // DUCK mode leaves the dry share alone, so its target is 0. Otherwise a dry level of 0.25
    // gives 0.75, one below 0 counts as 0 and one above 1 counts as 1.
    float target = 0.0f;
    if (tail.TailMode != modeDuck)
        target = tail.TailDryLevel < 0.0f ? 1.0f : 1.0f - std::min (1.0f, tail.TailDryLevel);

    dryDuckAmount.setTargetValue (target);
}

void TailDucker::settle() noexcept
{
    dryDuckAmount.setCurrentAndTargetValue (dryDuckAmount.getTargetValue());
}

void TailDucker::reset() noexcept
{
    duckGain = 1.0f;
    holdSamplesLeft = 0;
    duckEnvelope = 0.0f;
    duckTargetType = noTarget;
    std::fill (duckGainBuffer.begin(), duckGainBuffer.end(), 1.0f);
    std::fill (dryDuckGainBuffer.begin(), dryDuckGainBuffer.end(), 1.0f);
    settle();
}

void TailDucker::computeGains (const float* const* input, int numChannels, int numSamples,
                               const Model::EffectsRackTail& tail, bool sourceActive, const Candidates& candidates) noexcept
{
    jassert (numSamples <= (int) duckGainBuffer.size());
    numSamples = std::min (numSamples, (int) duckGainBuffer.size());

    const float depth = tail.TailDuck < 0.0f ? 0.0f : std::min (1.0f, tail.TailDuck);

    if (numSamples >= 1)
    {
        if (tail.TailMode == modeDuck)
            computeDuckMode (input, numChannels, numSamples, tail, sourceActive, depth);
        else
            computeTailMode (numSamples, tail, sourceActive, depth);
    }

    // With the amount at rest on zero every dry gain would be 1, so the loop is skipped. The dry
    // buffer then keeps its older contents, and noTarget marks it as not in use.
    if (! dryDuckAmount.isSmoothing() && dryDuckAmount.getCurrentValue() <= 0.0f)
    {
        duckTargetType = noTarget;
        return;
    }

    // Scales the reduction, not the gain: a duck gain of 0.4 at an amount of 0.5 gives 0.7. One
    // smoother step per sample keeps the ramp in time.
    for (int i = 0; i < numSamples; ++i)
        dryDuckGainBuffer[(std::size_t) i] = 1.0f - (1.0f - duckGainBuffer[(std::size_t) i]) * dryDuckAmount.getNextValue();

    duckTargetType = chooseTarget (tail, candidates);
}

void TailDucker::computeDuckMode (const float* const* input, int numChannels, int numSamples,
                                  const Model::EffectsRackTail& tail, bool sourceActive, float depth) noexcept
{
    // A hold left from TAIL mode must not resume when the mode changes back.
    holdSamplesLeft = 0;

    // NaN never passes "> 0", so a follower that went bad can still be put back at rest.
    if (! sourceActive && ! (duckEnvelope > 0.0f))
    {
        std::fill_n (duckGainBuffer.begin(), numSamples, 1.0f);
        duckGain = 1.0f;
        duckEnvelope = 0.0f;
        return;
    }

    const auto rate = (float) sampleRate;
    // One-pole coefficients: 10 ms at 44100 Hz is 441 samples, so k is about 0.9977 and the
    // follower covers some 63 % of a step in that time. Times under one sample count as one, which
    // avoids a division by zero.
    const float attack = std::exp (-1.0f / std::max (1.0f, tail.TailAttackMs * 0.001f * rate));
    const float release = std::exp (-1.0f / std::max (1.0f, 0.001f * tail.TailReleaseMs * rate));
    // Kept at -0.5 dB or lower because the gain formula below divides by its negative.
    const float threshold = std::min (-0.5f, tail.TailEnvFloorDb);
    const bool measure = sourceActive && numChannels > 0;
    const float inverseChannels = measure ? 1.0f / (float) numChannels : 0.0f;

    // A level far above full scale changes nothing in the gain; capping it (and reading NaN as
    // silence) keeps the follower finite whatever the input holds.
    constexpr float largestLevel = 1.0e6f;

    for (int i = 0; i < numSamples; ++i)
    {
        float level = 0.0f;

        if (measure)
        {
            float sumOfSquares = 0.0f;
            for (int c = 0; c < numChannels; ++c)
                sumOfSquares += input[c][i] * input[c][i];

            level = std::sqrt (sumOfSquares * inverseChannels);
            level = level == level ? std::min (level, largestLevel) : 0.0f;
        }

        const float k = duckEnvelope < level ? attack : release;
        duckEnvelope = k * duckEnvelope + (1.0f - k) * level;
        // Ends the exponential decay at exactly zero, which lets the resting shortcut above take
        // over once the source stops.
        if (duckEnvelope < 1.0e-12f)
            duckEnvelope = 0.0f;

        // The offset puts the lowest reading near -110 dB and keeps the logarithm finite at zero.
        // The reduction grows linearly in dB from the threshold to full scale: at -20 dB with a
        // threshold of -40, amount is 0.5, and a depth of 0.8 gives a gain of 0.6.
        const float levelDb = 20.0f * std::log10 (duckEnvelope + 3.1623e-6f);
        const float amount = juce::jlimit (0.0f, 1.0f, (levelDb - threshold) / -threshold);
        duckGainBuffer[(std::size_t) i] = 1.0f - depth * amount;
    }

    // Lets TAIL mode ramp on from here after a mode change; needs at least one sample, which
    // computeGains checks.
    duckGain = duckGainBuffer[(std::size_t) numSamples - 1];
}

void TailDucker::computeTailMode (int numSamples, const Model::EffectsRackTail& tail, bool sourceActive, float depth) noexcept
{
    const float floorGain = 1.0f - depth;
    const float samplesPerMs = (float) sampleRate * 0.001f;

    if (sourceActive)
    {
        // The attack time spans the full range from 1 to 0, so a depth of 0.5 reaches its floor in
        // half that time.
        const float step = 1.0f / std::max (1.0f, tail.TailAttackMs * samplesPerMs);
        // Rearmed in each active sub-block, so the hold counts from the end of the last one: 50 ms
        // at 44100 Hz is 2205 samples.
        holdSamplesLeft = (int) std::nearbyint (tail.TailHoldMs * samplesPerMs);

        for (int i = 0; i < numSamples; ++i)
        {
            // Works in both directions, since a lowered depth can leave the gain under the new
            // floor. The clamps land on the floor exactly.
            if (duckGain > floorGain)
                duckGain = std::max (floorGain, duckGain - step);
            else if (duckGain < floorGain)
                duckGain = std::min (floorGain, duckGain + step);

            duckGainBuffer[(std::size_t) i] = duckGain;
        }
        return;
    }

    const float step = 1.0f / std::max (1.0f, samplesPerMs * tail.TailReleaseMs);

    for (int i = 0; i < numSamples; ++i)
    {
        // The gain stands still until the hold is used up, even across several sub-blocks, and
        // only then climbs to 1.
        if (holdSamplesLeft >= 1)
            --holdSamplesLeft;
        else
            duckGain = std::min (1.0f, duckGain + step);

        duckGainBuffer[(std::size_t) i] = duckGain;
    }
}

int TailDucker::chooseTarget (const Model::EffectsRackTail& tail, const Candidates& candidates) const noexcept
{
    const bool reverb = tail.TailApplyToReverb && candidates.reverbActive;
    const bool delay = tail.TailApplyToDelay && candidates.delayActive;

    if (reverb != delay)
        return reverb ? Model::effectReverb : Model::effectDelay;

    // Both flags are equal here, so a false reverb means that neither effect qualifies.
    if (! reverb || candidates.order == nullptr)
        return noTarget;

    // Both: the one that comes later in the chain.
    for (auto it = candidates.order->rbegin(); it != candidates.order->rend(); ++it)
        if (*it == Model::effectReverb || *it == Model::effectDelay)
            return *it;

    return noTarget;
}
