/*
 * Glides a filter corner block by block and takes the filter out of the path when its cut no
 * longer matters. beginBlock must run before process in each block, because it sets both the
 * corner and the inPath flag that process obeys.
 */
#include "GlidingCutFilter.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float butterworthResonance = 0.70710677f;
constexpr float lowCutOffHz = 20.01f;
}

GlidingCutFilter::GlidingCutFilter (Kind kindToUse) noexcept : kind (kindToUse)
{
    filter.setType (kind == Kind::lowCut ? juce::dsp::StateVariableTPTFilterType::highpass
                                         : juce::dsp::StateVariableTPTFilterType::lowpass);
    filter.setResonance (butterworthResonance);
    cutoff.setCurrentAndTargetValue (kind == Kind::lowCut ? 20.0f : 20000.0f);
}

void GlidingCutFilter::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    filter.prepare ({ sampleRate, (juce::uint32) std::max (1, maximumBlockSize), (juce::uint32) std::max (1, numChannels) });
    cutoff.reset ((int) std::floor (0.05 * sampleRate));
    // Resetting the glide jumps it to its target, so the filter is tuned to that value at once.
    filter.setCutoffFrequency (cutoff.getTargetValue());
}

void GlidingCutFilter::setTargetFrequency (float frequencyHz) noexcept
{
    cutoff.setTargetValue (std::min (frequencyHz, (float) (0.45 * sampleRate)));
}

void GlidingCutFilter::settle() noexcept
{
    cutoff.setCurrentAndTargetValue (cutoff.getTargetValue());
    filter.setCutoffFrequency (cutoff.getCurrentValue());
}

bool GlidingCutFilter::beginBlock (int numSamples) noexcept
{
    cutoff.skip (numSamples);
    const float value = cutoff.getCurrentValue();

    // A moving corner keeps the filter in, even from an end position, so a glide is heard from its
    // start. At 48000 Hz a settled high cut leaves the path from 19980 Hz up, a settled low cut at
    // 20.01 Hz or below.
    if (kind == Kind::lowCut)
        inPath = cutoff.isSmoothing() || value > lowCutOffHz;
    else
        inPath = cutoff.isSmoothing() || value < (float) std::min (0.45 * sampleRate, 20000.0) * 0.999f;

    if (inPath)
        filter.setCutoffFrequency (value);
    else
        filter.reset();

    return inPath;
}

void GlidingCutFilter::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! inPath)
        return;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* x = channels[c];
        for (int i = 0; i < numSamples; ++i)
            x[i] = filter.processSample (c, x[i]);
    }

    filter.snapToZero();
}
