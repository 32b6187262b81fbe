#pragma once

#include "StateVariableBlockFilter.h"
#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

// Moves the spectral envelope (the formants) up or down by up to 12 semitones, leaving pitch and
// timing alone. Every hop it fits an all-pole model to the pre-emphasised mono sum, evaluates the
// envelope on an FFT grid, stretches it along the frequency axis, fits a second model to the
// stretched envelope, and runs each channel through the first model's whitening lattice and the
// second model's synthesis lattice. Guards shrink the shift on attacks, on noisy or unvoiced
// material and at low levels; every coefficient change is crossfaded over a hop.
//
// One thread (the rack's); prepare allocates, nothing else does. The hop's analysis runs inside
// the audio call, so its cost comes in bursts every H samples.
class FormantShifter
{
public:
    static constexpr int coefficientInterval = 8;

    void prepare (double sampleRate, int maximumBlockSize, int numChannels);

    // Target in semitones, clamped to [-12, 12]; 0 fades the unit out to a pass-through.
    void setSemitones (float semitones) noexcept;
    void settleSmoothers() noexcept;

    // Clears all audio state; the next sample analyses. The smoothers are left alone.
    void reset() noexcept;

    // In place over min (prepared, given) channels and at most the prepared block size; `dry`
    // is scratch of that shape.
    void process (float* const* channels, int numChannels, int numSamples, float* const* dry) noexcept;

    int getOrder() const noexcept { return order; }
    int getFrameLength() const noexcept { return frameLength; }
    int getHop() const noexcept { return hop; }
    int getFftSize() const noexcept { return fftSize; }
    bool isActive() const noexcept { return active; }
    float getShiftAmount() const noexcept { return lastShiftAmount; }   // guard product of the last analysis, 0..1
    float getEffectiveShift() const noexcept { return lastEffectiveShift; }
    float getTransientGuard() const noexcept { return transientGuard; }
    float getPredictionError() const noexcept { return analysisError; }

private:
    using Linear = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    using Filter = StateVariableBlockFilter;

    void analyse() noexcept;
    void interpolateCoefficients() noexcept;
    void processSample (float* const* channels, int numChannels, int index) noexcept;
    void computeEnvelope() noexcept;
    void computeTargetEnvelope (float warp) noexcept;
    void computeWarpedAutocorrelation (float warp) noexcept;

    double analysisRate = 44100.0;
    int numChannels = 2;
    int order = 32, frameLength = 576, hop = 256, fftSize = 1024, numBins = 513;
    int untilAnalysis = 0, untilInterpolation = 0, writePosition = 0;
    float crossfade = 1.0f, crossfadeStep = 1.0f / 256.0f;
    float semitoneTarget = 0.0f;
    Linear semitones, onOffFade;
    bool active = false;

    Filter lowPass, highPass;
    float preEmphasis = 0.99f, previousV = 0.0f;

    float fastLevel = 0.0f, slowLevel = 0.0f, highBandLevel = 0.0f, lowBandLevel = 0.0f;
    float transientGuard = 1.0f, largestRatio = 0.0f;
    float fastAttack = 0.0f, fastRelease = 0.0f, slowCoefficient = 0.0f, bandAttack = 0.0f, bandRelease = 0.0f;
    float guardFall = 0.0f, guardRise = 0.0f, hopSmoothing = 0.0f;

    std::vector<float> ring, window, frame;
    std::vector<float> autocorrelation, smoothedAutocorrelation, normalisedAutocorrelation, warpedAutocorrelation;
    std::vector<float> lagWindow, bandwidthBase;
    std::vector<float> predictor, warpedPredictor;
    std::vector<float> analysisOld, analysisNew, warpedOld, warpedNew, analysisK, synthesisK;
    std::vector<float> envelope, smoothedEnvelope, targetEnvelope, preEmphasisResponse, bandWeight;
    std::vector<float> cosineTable, fftBuffer;
    std::vector<std::vector<float>> analysisStates, synthesisStates;
    int maximumBlockSize = 0;

    float oldGain = 1.0f, newGain = 1.0f, outputGain = 1.0f, analysisError = 1.0f;
    float lastShiftAmount = 0.0f, lastEffectiveShift = 0.0f;
    std::unique_ptr<juce::dsp::FFT> fft;
};
