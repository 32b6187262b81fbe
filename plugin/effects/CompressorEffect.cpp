/*
 * Compresses each channel in place, reports the result to the meter if one is attached, and then
 * applies a smoothed make-up gain. The order matters: the meter compares the rack's dry copy with
 * the compressed signal before make-up. Parameter updates remember what was last handed to the
 * compressor, so unchanged settings cost only a comparison.
 */
#include "CompressorEffect.h"

#include "RackEffectFactory.h"

#include <algorithm>
#include <cmath>

void CompressorEffect::prepare (const RackEffectSpec& spec, RackWorkspace&)
{
    // Kept so that process never asks the compressor for a channel it was not prepared for.
    numChannels = spec.numChannels;
    compressor.prepare ({ spec.sampleRate, (juce::uint32) std::max (1, spec.maximumBlockSize), (juce::uint32) spec.numChannels });
    makeup.reset ((int) std::floor (0.03 * spec.sampleRate));

    // The time constants depend on the rate: hand every value over again.
    threshold = ratio = attack = release = -1.0f;
}

void CompressorEffect::updateParameters (const RackParameters& parameters) noexcept
{
    const auto& s = parameters.settings;

    // Each setter recomputes both time constants, so only changes are handed over.
    if (s.CompressorThresholdDb != threshold)
        compressor.setThreshold (threshold = s.CompressorThresholdDb);
    if (s.CompressorRatio != ratio)
        compressor.setRatio (ratio = s.CompressorRatio);
    if (s.CompressorAttackMs != attack)
        compressor.setAttack (attack = s.CompressorAttackMs);
    if (s.CompressorReleaseMs != release)
        compressor.setRelease (release = s.CompressorReleaseMs);

    // A make-up of -100 dB or less becomes gain 0; 6 dB becomes about 2.
    makeup.setTargetValue (juce::Decibels::decibelsToGain (s.CompressorMakeupDb, -100.0f));
}

void CompressorEffect::settleSmoothers() noexcept
{
    makeup.setCurrentAndTargetValue (makeup.getTargetValue());
}

void CompressorEffect::process (const RackBlock& block) noexcept
{
    const int channels = std::min (block.numChannels, numChannels);
    const int numSamples = block.numSamples;
    if (channels < 1 || numSamples < 1)
        return;

    for (int c = 0; c < channels; ++c)
    {
        auto* x = block.channels[c];
        for (int i = 0; i < numSamples; ++i)
            x[i] = compressor.processSample (c, x[i]);
    }

    // After make-up the ratio would mix reduction with gain: halved and then doubled again, a peak
    // would read 1.
    if (meter != nullptr)
        recordCompressorActivity (*meter, block.dry, channels, numSamples, block.channels, channels, numSamples,
                                  numChannels, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        // Taken once per sample and shared by the channels; a step per channel would shorten the
        // ramp and give them different gains.
        const float gain = makeup.getNextValue();
        for (int c = 0; c < channels; ++c)
            block.channels[c][i] *= gain;
    }
}

void CompressorEffect::processWhileIdle (const RackBlock& block) noexcept
{
    // The same buffer serves as input and output, so audible peaks read a ratio of 1.
    if (meter != nullptr)
        recordCompressorActivity (*meter, block.channels, block.numChannels, block.numSamples,
                                  block.channels, block.numChannels, block.numSamples, numChannels, block.numSamples);
}

void CompressorEffect::clearState() noexcept
{
    compressor.reset();
    makeup.setCurrentAndTargetValue (makeup.getTargetValue());
}

template <>
std::unique_ptr<RackEffect> RackEffectFactory::make<CompressorEffect>()
{
    return std::make_unique<CompressorEffect>();
}
