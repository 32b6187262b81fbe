/*
 * Adds a pitch-shifted copy of the plate's earlier output to its input, so the tail moves by the
 * shift interval on each pass. Each chunk first reads the store and adds the feedback, then runs
 * the plate in place, then writes the low-passed result back to the store. That order works
 * because a chunk is shorter than the smallest read distance. setParameters only marks the
 * coefficients stale; process recomputes them before its first chunk.
 */
#include "ShimmerReverbNetwork.h"
#include "DspMath.h"

#include <algorithm>
#include <cmath>

ShimmerReverbNetwork::ShimmerReverbNetwork()
{
    plate.setWidth (1.0f);
}

void ShimmerReverbNetwork::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    plate.prepare (sampleRate);
    plate.setWidth (1.0f);

    // At 44.1 kHz this gives a minimum delay of 2646 samples, a span of 4410 and chunks of 2642.
    const auto sixtyMs = (int) std::llround (0.06 * sampleRate);
    minimumDelay = std::max (1, sixtyMs);
    const auto span = (int) std::llround (0.1 * sampleRate);
    shifterSpan = span < 3 ? 2 : span;
    // Shorter than the smallest read distance, so a chunk never reads what it writes itself.
    chunkLength = sixtyMs < 6 ? 1 : sixtyMs - 4;

    // The longest read, whole + 2 in readBehind, reaches one sample beyond minimumDelay +
    // shifterSpan; the extra 12 samples leave room for it.
    store.assign ((std::size_t) (minimumDelay + shifterSpan + 12), 0.0f);

    const int rampSteps = (int) std::floor (0.05 * sampleRate);
    ratio.reset (rampSteps);
    feedbackGain.reset (rampSteps);

    stale = true;
    updateCoefficients();
    // clear sets snap again after updateCoefficients has used it, so settings that arrive before
    // the first block are also taken without a glide.
    clear();
}

void ShimmerReverbNetwork::setParameters (int newShift, float newAmount, float newDecay, float newDamp,
                                          float newLowCutHz, float newHighCutHz) noexcept
{
    // Clamped before the comparison, so an out-of-range setting repeated on every call does not
    // mark the coefficients stale each time.
    newShift = std::clamp (newShift, -12, 24);
    newAmount = std::clamp (newAmount, 0.0f, 1.0f);
    newDecay = std::clamp (newDecay, 0.0f, 1.0f);
    newDamp = std::clamp (newDamp, 0.0f, 1.0f);
    newLowCutHz = std::clamp (newLowCutHz, 20.0f, 1500.0f);
    newHighCutHz = std::clamp (newHighCutHz, 1500.0f, 20000.0f);

    if (newShift != shift || newAmount != amount || newDecay != decay || newDamp != damp
        || newLowCutHz != lowCut || newHighCutHz != highCut)
    {
        shift = newShift;
        amount = newAmount;
        decay = newDecay;
        damp = newDamp;
        lowCut = newLowCutHz;
        highCut = newHighCutHz;
        stale = true;
    }
}

void ShimmerReverbNetwork::updateCoefficients() noexcept
{
    // A shift of 12 semitones gives 2, -12 gives 0.5 and 0 gives 1.
    const float ratioTarget = std::pow (2.0f, (float) shift / 12.0f);

    const float plateDecay = std::clamp (decay * 0.65f + 0.25f, 0.0f, 1.0f);
    plate.setParameters (plateDecay, damp, highCut);
    plate.setWidth (1.0f);

    // Longer tails get less feedback, so the climbing tail does not swell without end.
    const float G = plateDecay * 0.68f + 0.3f;
    // With decay 0.6 and amount 0.5, plateDecay is 0.64, G about 0.735 and the target about 0.15.
    // Full decay lowers it to about 0.066 at the same amount.
    const float feedbackTarget = std::min (1.0f, 0.425f * std::max (1.0f - G * G * G * G, 0.05f)) * amount;

    // The shifted copy must stay below Nyquist after shifting up.
    lowPassCoefficient = DspMath::onePole (std::min (0.45 * sampleRate / std::max ((double) ratioTarget, 1.0), 2.0 * highCut), sampleRate);
    highPassCoefficient = DspMath::onePole (std::min (0.45 * sampleRate, (double) std::max (lowCut, 30.0f)), sampleRate);

    ratio.setTargetValue (ratioTarget);
    feedbackGain.setTargetValue (feedbackTarget);

    // After a clear there is no sound to glide from, so both ramps start at their targets.
    if (snap)
    {
        ratio.setCurrentAndTargetValue (ratioTarget);
        feedbackGain.setCurrentAndTargetValue (feedbackTarget);
    }

    stale = snap = false;
}

float ShimmerReverbNetwork::readBehind (double delay) const noexcept
{
    const int size = (int) store.size();
    const int whole = (int) std::floor (delay);
    // A delay of 2646.25 gives whole = 2646 and t = 0.25, a quarter of the way towards the older
    // neighbour.
    const float t = (float) (delay - (double) whole);

    auto at = [this, size] (int behind)
    {
        int index = readPosition - behind;
        while (index < 0)
            index += size;
        return store[(std::size_t) index];
    };

    // Catmull-Rom between the samples whole and whole + 1 behind the read position.
    const float xm1 = at (whole - 1);
    const float x0 = at (whole);
    const float x1 = at (whole + 1);
    const float x2 = at (whole + 2);

    return x0 + 0.5f * t * (x1 - xm1)
         + t * t * (xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2)
         + t * t * t * (1.5f * (x0 - x1) + 0.5f * (x2 - xm1));
}

void ShimmerReverbNetwork::processChunk (float* const* channels, int numChannels, int numSamples) noexcept
{
    const int size = (int) store.size();
    const double span = shifterSpan, offset = minimumDelay;

    for (int i = 0; i < numSamples; ++i)
    {
        const float r = ratio.getNextValue();
        const float gain = feedbackGain.getNextValue();

        // The second tap runs half a cycle away from the first, so the two never wrap at the same
        // moment.
        float p2 = phase + 0.5f;
        if (p2 >= 1.0f)
            p2 -= 1.0f;

        // The weight of tapA is 0 at phase 0, where its delay jumps by a whole span, and 1 at
        // phase 0.5, where tapB jumps. Each jump therefore falls where its own tap is silent.
        const float w = 0.5f - 0.5f * (float) std::cos (DspMath::twoPi * phase);
        const float tapA = readBehind (phase * span + offset);
        const float tapB = readBehind (p2 * span + offset);
        const float y = w * tapA + (1.0f - w) * tapB;

        highPassState += (y - highPassState) * highPassCoefficient;
        // Subtracting the slow state leaves the high-passed signal. The tanh holds it within 1.5
        // either way before the gain, which bounds what the loop can feed back.
        const float s = std::tanh ((y - highPassState) / 1.5f) * 1.5f * gain;

        for (int c = 0; c < numChannels; ++c)
            channels[c][i] += s;

        // At ratio 2 the delay shrinks by one sample per sample, so the tap moves through the
        // store at double speed and sounds an octave higher. At ratio 1 the phase stands still.
        phase += (1.0f - r) / (float) shifterSpan;
        phase -= std::floor (phase);
        // A tiny negative phase minus its floor of -1 can round to exactly 1.
        if (phase >= 1.0f)
            phase = 0.0f;

        if (++readPosition == size)
            readPosition = 0;
    }

    // Runs after the whole chunk has received its feedback, and before the loop below stores its
    // output for later chunks.
    plate.process (channels, numChannels, numSamples);

    const bool stereo = numChannels > 1;
    for (int i = 0; i < numSamples; ++i)
    {
        const float m = stereo ? (channels[0][i] + channels[1][i]) * 0.5f : channels[0][i];
        lowPassState += (m - lowPassState) * lowPassCoefficient;
        // Written as a negated comparison so that NaN also becomes 0 instead of entering the
        // store; otherwise it would circulate through the plate.
        if (! (std::abs (lowPassState) > 1.0e-8f))
            lowPassState = 0.0f;

        store[(std::size_t) writePosition] = lowPassState;
        // Moves by the same count as readPosition, so the two are equal again at the end of each
        // chunk.
        if (++writePosition == size)
            writePosition = 0;
    }
}

void ShimmerReverbNetwork::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels < 1 || numSamples < 1)
        return;

    numChannels = std::min (numChannels, 2);

    if (stale || snap)
        updateCoefficients();

    float* chunk[2] {};
    // At 44.1 kHz a block of 6000 samples runs as 2642, 2642 and 716.
    for (int offset = 0; offset < numSamples; offset += chunkLength)
    {
        const int length = std::min (chunkLength, numSamples - offset);
        for (int c = 0; c < numChannels; ++c)
            chunk[c] = channels[c] + offset;
        processChunk (chunk, numChannels, length);
    }

    if (! (std::abs (highPassState) > 1.0e-8f))
        highPassState = 0.0f;
}

void ShimmerReverbNetwork::clear() noexcept
{
    plate.clear();
    std::fill (store.begin(), store.end(), 0.0f);
    writePosition = readPosition = 0;
    lowPassState = highPassState = 0.0f;
    phase = 0.0f;
    // The gains are not touched here; the next process call recomputes them and makes them jump.
    snap = true;
}
