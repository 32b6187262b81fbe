#pragma once

#include "PlateReverbNetwork.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The shimmer character of the rack's reverb: a plate whose own output, low-passed, is stored,
// read back through a two-tap crossfading pitch shifter, high-passed, soft-limited and fed into the
// plate's input again, so that the tail climbs (or falls) by the shift interval as it decays.
// Runs on the owning rack's thread only; prepare allocates, nothing else does.
class ShimmerReverbNetwork
{
public:
    ShimmerReverbNetwork();

    // Sizes the plate and the feedback store for the rate, computes the coefficients and clears.
    void prepare (double sampleRate);

    // Settings as the rack holds them; they take effect at the next block when any changed.
    void setParameters (int shiftSemitones, float amount, float decay, float damp, float lowCutHz, float highCutHz) noexcept;

    // Replaces one or two channels with the shimmer's wet output.
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    // Silences the plate and the feedback path; the ratio and feedback gain jump to their targets
    // at the next block.
    void clear() noexcept;

    int getShifterOffset() const noexcept { return minimumDelay; }  // M
    int getShifterSpan() const noexcept { return shifterSpan; }     // L
    int getChunkLength() const noexcept { return chunkLength; }     // K
    float getPhase() const noexcept { return phase; }
    float getRatio() const noexcept { return ratio.getCurrentValue(); }
    float getFeedbackGain() const noexcept { return feedbackGain.getCurrentValue(); }
    const PlateReverbNetwork& getPlate() const noexcept { return plate; }

private:
    void updateCoefficients() noexcept;
    void processChunk (float* const* channels, int numChannels, int numSamples) noexcept;
    float readBehind (double delay) const noexcept;

    PlateReverbNetwork plate;
    std::vector<float> store;
    int writePosition = 0, readPosition = 0;
    float lowPassState = 0.0f, highPassState = 0.0f;
    float phase = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ratio, feedbackGain;
    int minimumDelay = 1, shifterSpan = 2, chunkLength = 1;
    int shift = 12;
    float amount = 0.5f, decay = 0.6f, damp = 0.4f, lowCut = 300.0f, highCut = 8000.0f;
    float lowPassCoefficient = 1.0f, highPassCoefficient = 0.0f;
    double sampleRate = 44100.0;
    bool stale = true, snap = true;
};
