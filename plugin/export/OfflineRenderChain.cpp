/*
 * Derives a render's stretch from its tempo settings and carries audio through it in blocks. Each
 * input block goes through stretch, which leaves it in a work buffer that applyEffects then
 * changes in place with the rack and the limiter. Once the input ends, flush pushes out what the
 * stretcher holds, and then either drainLimiter or renderTail follows, since renderTail ends with
 * the drain itself.
 */
#include "OfflineRenderChain.h"

#include <cmath>

StretchSettings StretchSettings::forTempo (float originalTempoBpm, float speedSemitones, float pitchSemitones, float tempoOffsetBpm) noexcept
{
    // At 120 BPM a speed of 12 semitones gives a target of 240 and a ratio of 0.5, half the
    // frames; an offset of -20 alone gives 100 and 1.2. The floor keeps a large negative offset
    // from making the divisor zero or negative.
    const auto target = juce::jmax (0.01f, originalTempoBpm * std::pow (2.0f, speedSemitones / 12.0f) + tempoOffsetBpm);
    return { originalTempoBpm / target, speedSemitones + pitchSemitones };
}

OfflineRenderSetup OfflineRenderSetup::forTempo (int sourceChannels, double sampleRate, float originalTempoBpm, float speedSemitones,
                                                 float pitchSemitones, float tempoOffsetBpm, int largestInputBlock,
                                                 const Model::EffectsRack& rack, bool skipLimiter)
{
    OfflineRenderSetup setup;
    setup.sourceChannels = sourceChannels;
    setup.sampleRate = sampleRate;
    setup.stretch = StretchSettings::forTempo (originalTempoBpm, speedSemitones, pitchSemitones, tempoOffsetBpm);
    // A caller that will raise the ratio later through setStretch must raise this before it builds
    // the chain, which sizes its buffers from it.
    setup.largestRatio = setup.stretch.ratio;
    setup.largestInputBlock = largestInputBlock;
    setup.skipLimiter = skipLimiter;
    setup.rack = rack;
    return setup;
}

OfflineRenderChain::OfflineRenderChain (const OfflineRenderSetup& renderSetup)
    : setup (renderSetup),
      outputChannels (setup.widenMono && setup.sourceChannels == 1 ? 2 : setup.sourceChannels)
{
    stretcher.prepare (setup.sourceChannels, (float) setup.sampleRate, setup.stretch.semitones, setup.stretch.ratio);

    // The rack sees at most the largest stretched block, the flush or a tail block.
    const auto largestRatio = juce::jmax (setup.largestRatio, setup.stretch.ratio);
    const auto largestStretched = juce::jmax (setup.largestInputBlock, (int) std::lround (largestRatio * (double) setup.largestInputBlock));
    const auto tailBlock = (int) std::lround (0.25 * setup.sampleRate);
    // stretchFlush yields about one block of output, or a block times the ratio above 1, so twice
    // that leaves room for rounding.
    const auto flushBlock = (int) std::ceil (2.0 * stretcher.getBlockSamples() * juce::jmax (1.0f, largestRatio));
    const auto largestBlock = juce::jmax (1, largestStretched, tailBlock, flushBlock);

    rack.setParameters (setup.rack);
    rack.prepare (setup.sampleRate, largestBlock + rackHeadroom, outputChannels);
    limiters.prepare (outputChannels, setup.sampleRate);

    stretched.setSize (setup.sourceChannels, largestStretched, false, false, true);

    if (outputChannels != setup.sourceChannels)
        widened.setSize (2, largestStretched, false, false, true);
}

int OfflineRenderChain::getStretchLatency() const noexcept
{
    // Half a block of input, scaled to output frames, plus the other half unscaled: 1000 samples
    // at ratio 0.5 give 250 + 500 = 750. The ratio is the setup's, so setStretch does not move
    // this figure.
    const auto block = stretcher.getBlockSamples();
    return (int) ((float) (block / 2) * setup.stretch.ratio) + (block - block / 2);
}

int OfflineRenderChain::getLimiterLatency() const noexcept
{
    return setup.skipLimiter ? 0 : limiters.getLargestLookaheadSamples();
}

void OfflineRenderChain::setStretch (StretchSettings settings)
{
    stretcher.prepare (setup.sourceChannels, (float) setup.sampleRate, settings.semitones, settings.ratio);
}

juce::AudioBuffer<float>& OfflineRenderChain::stretch (const juce::AudioBuffer<float>& input)
{
    stretcher.process (input, stretched);

    if (outputChannels == setup.sourceChannels)
        return stretched;

    const auto frames = stretched.getNumSamples();
    widened.setSize (2, frames, false, false, true);

    // Clearing also sets the clear mark on the widened block, which copying the channels would not
    // do.
    if (stretched.hasBeenCleared())
    {
        widened.clear();
        return widened;
    }

    for (int ch = 0; ch < 2; ++ch)
        widened.copyFrom (ch, 0, stretched, 0, 0, frames);

    return widened;
}

void OfflineRenderChain::applyEffects (juce::AudioBuffer<float>& block, bool ducking)
{
    rack.tailSourceActive = ducking;
    rack.process (block);

    if (! setup.skipLimiter)
        analyseLookaheadLimiterPeaks (limiters.begin(), limiters.end(), block);
}

juce::AudioBuffer<float>& OfflineRenderChain::flush (bool ducking)
{
    auto& working = stretchFlush();
    applyEffects (working, ducking);
    return working;
}

juce::AudioBuffer<float>& OfflineRenderChain::stretchFlush()
{
    const auto block = stretcher.getBlockSamples();
    const auto ratio = stretcher.getRatio();
    auto frames = block;

    // Enough silence for the output to cover the latency: 1000 samples at ratio 0.5 need 500 / 0.5
    // + 500 = 1500 frames, which come out as about 750. A ratio of zero cannot be divided by and
    // falls back to one block.
    if (ratio > 0.0f)
        frames = juce::jmax (block, (int) std::ceil ((double) (block - block / 2) / ratio) + block / 2);

    flushInput.setSize (setup.sourceChannels, frames, false, false, true);
    flushInput.clear();
    return stretch (flushInput);
}

bool OfflineRenderChain::hasRingingEffects() const noexcept
{
    const auto& r = setup.rack;
    return (r.DelayEnabled && r.DelayMix > 0.0f) || (r.ReverbEnabled && r.ReverbMix > 0.0f);
}

void OfflineRenderChain::drainLimiter (juce::AudioBuffer<float>& block)
{
    if (! setup.skipLimiter)
        limiters.appendTail (block);
}

bool OfflineRenderChain::renderTail (int extraQuietFrames, const std::function<bool (const juce::AudioBuffer<float>&)>& sink,
                                     const std::function<void (int)>& progress, const std::function<bool()>& shouldStop)
{
    const auto rate = setup.sampleRate;
    const auto blockFrames = juce::jmax (1, (int) std::lround (0.25 * rate));
    const auto maximum = (int) std::lround (30.0 * rate);
    // At 44100 Hz a block is 11025 frames, so with no extra frames this takes 8 quiet blocks in a
    // row, and the maximum is 120 blocks.
    const auto quietNeeded = (int) std::lround (2.0 * rate) + juce::jmax (0, extraQuietFrames);

    juce::AudioBuffer<float> tail (outputChannels, blockFrames);
    int rendered = 0, quiet = 0;

    while (rendered < maximum)
    {
        if (shouldStop())
            return false;

        // The effects overwrite the block, so without clearing, the last output would be fed back
        // in.
        tail.clear();
        applyEffects (tail, false);

        float peak = 0.0f;

        for (int ch = 0; ch < tail.getNumChannels(); ++ch)
            peak = juce::jmax (peak, tail.getMagnitude (ch, 0, blockFrames));

        if (! sink (tail))
            return false;

        rendered += blockFrames;
        quiet = peak < 0.001f ? quiet + blockFrames : 0;
        progress (70 + juce::jmin (29, (int) ((double) rendered / maximum * 29.0)));

        if (quiet >= quietNeeded)
            break;
    }

    if (setup.skipLimiter)
        return true;

    // Starts empty so that the sink gets nothing but the limiter's held samples.
    juce::AudioBuffer<float> drained (outputChannels, 0);
    drainLimiter (drained);
    return sink (drained);
}
