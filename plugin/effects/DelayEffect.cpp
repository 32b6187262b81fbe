/*
 * Reads each channel's delay line, filters the echo, writes input plus scaled echo back into the
 * line and outputs the echo. Both filters sit between read and write, so they shape the output and
 * the feedback alike. prepare has to come before parameter updates, because the echo time is
 * converted to samples with the stored rate.
 */
#include "DelayEffect.h"

#include "RackEffectFactory.h"

#include <algorithm>
#include <cmath>

DelayEffect::DelayEffect()
{
    // One sample is also the shortest delay that updates allow.
    delayTime.setCurrentAndTargetValue (1.0f);
}

void DelayEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    sampleRate = spec.sampleRate;
    const int maximumBlock = std::max (1, spec.maximumBlockSize);

    // Two seconds, the longest echo time, plus one block of room.
    line.setMaximumDelayInSamples ((int) (2.0 * sampleRate) + maximumBlock);
    line.prepare ({ sampleRate, (juce::uint32) maximumBlock, (juce::uint32) spec.numChannels });

    delayTime.reset ((int) std::floor (0.05 * sampleRate));
    lowCut.prepare (sampleRate, maximumBlock, spec.numChannels);
    highCut.prepare (sampleRate, maximumBlock, spec.numChannels);
}

void DelayEffect::updateParameters (const RackParameters& parameters) noexcept
{
    const auto& s = parameters.settings;
    // Not smoothed: a new value applies in full from the next block.
    feedback = s.DelayFeedback;

    // 500 ms at 48 kHz gives 24000 samples.
    float samples = s.DelayTimeMs * 0.001f * (float) sampleRate;
    if (! (samples >= 1.0f)) // also catches NaN
        samples = 1.0f;
    delayTime.setTargetValue (std::min (samples, (float) (2.0 * sampleRate)));

    lowCut.setTargetFrequency (s.DelayLowCutHz);
    highCut.setTargetFrequency (s.DelayHighCutHz);
}

void DelayEffect::settleSmoothers() noexcept
{
    delayTime.setCurrentAndTargetValue (delayTime.getTargetValue());
    lowCut.settle();
    highCut.settle();
}

void DelayEffect::process (const RackBlock& block) noexcept
{
    const int numChannels = block.numChannels;
    const int numSamples = block.numSamples;
    if (numChannels < 1 || numSamples < 1)
        return;

    const bool useLowCut = lowCut.beginBlock (numSamples);
    const bool useHighCut = highCut.beginBlock (numSamples);
    const float maximumDelay = (float) line.getMaximumDelayInSamples();

    for (int i = 0; i < numSamples; ++i)
    {
        // One step per sample for all channels keeps their echoes aligned while the time glides.
        const float d = std::min (delayTime.getNextValue(), maximumDelay);

        for (int c = 0; c < numChannels; ++c)
        {
            // Read before write: the value read went in d samples ago.
            float e = line.popSample (c, d);
            if (useLowCut)
                e = lowCut.processSample (c, e);
            if (useHighCut)
                e = highCut.processSample (c, e);

            // Before filtering, a feedback of 0.65 gives echoes at 1, 0.65 and about 0.42 of the
            // input.
            line.pushSample (c, block.dry[c][i] + feedback * e);
            block.channels[c][i] = e;
        }
    }

    if (useLowCut)
        lowCut.flushDenormals();
    if (useHighCut)
        highCut.flushDenormals();
}

void DelayEffect::clearState() noexcept
{
    // Drops the echoes in flight; the echo time and its glide stay as they are.
    line.reset();
    lowCut.reset();
    highCut.reset();
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<DelayEffect>()
{
    return std::make_unique<DelayEffect>();
}
