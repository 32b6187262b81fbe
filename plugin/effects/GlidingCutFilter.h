#pragma once

#include "StateVariableBlockFilter.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

// A low cut or high cut whose corner glides to a new frequency over 50 ms, stepped once per block,
// and that drops out of the signal path altogether while its corner sits at the end of the audible
// range (its state is then zeroed, so it comes back from rest). Used on the delay's feedback loop
// and the reverb's input.
// Runs on the owning rack's thread only.
class GlidingCutFilter
{
public:
    enum class Kind
    {
        lowCut, // high-pass; out of the path at 20 Hz
        highCut // low-pass; out of the path within 0.1 % of min (0.45 * rate, 20 kHz)
    };

    explicit GlidingCutFilter (Kind kindToUse) noexcept;

    // Allocates the per-channel state.
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    // New corner target, capped at 0.45 times the sample rate.
    void setTargetFrequency (float frequencyHz) noexcept;

    // Corner jumps to its target.
    void settle() noexcept;

    // Steps the glide by a whole block and decides whether the filter is in the path for it.
    bool beginBlock (int numSamples) noexcept;

    bool isInPath() const noexcept { return inPath; }
    float getFrequency() const noexcept { return cutoff.getCurrentValue(); }

    float processSample (int channel, float x) noexcept { return filter.processSample (channel, x); }

    // Filters a block in place, when the filter is in the path.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    // States whose magnitude is not above 1e-8 become 0 (end of a block).
    void flushDenormals() noexcept { filter.snapToZero(); }

    void reset() noexcept { filter.reset(); }

private:
    StateVariableBlockFilter filter;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> cutoff;
    Kind kind;
    double sampleRate = 44100.0;
    bool inPath = false;
};
