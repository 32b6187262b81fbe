#pragma once

#include "SplitStepScheduler.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class RealtimeManager;

// Fills the host's output once per block, right after the block entry: the active track's rack and
// limiter, the polyphonic voices per track through each track's spare rack with the page-following
// poly gain, the poly limiter, the stretchers' per-block service and their split steps, the output
// clip and the compressor meter publication. Whatever leaves the engine is checked for non-finite samples: a
// stage that produced one is silenced for the block, reset, and counted. Audio thread only.
class RenderPass
{
public:
    static constexpr int numTracks = 9;

    explicit RenderPass (RealtimeManager& owner) noexcept : engine (owner) {}

    // Allocates: sizes the poly mix and the track buffer.
    void prepare (int channels, int maxBlockSize);

    void renderAudioBlock (juce::AudioBuffer<float>& out) noexcept;

    // True when every sample of the first `samples` of every channel is finite.
    static bool isFinite (const juce::AudioBuffer<float>& buffer, int samples) noexcept;

    // Clamps to -0.99..0.99; a NaN becomes 0.
    static void clipOutput (juce::AudioBuffer<float>& buffer, int samples) noexcept;

    std::array<float, numTracks> polyGains { 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    std::array<bool, numTracks> rackResetRequests {};
    bool outputLimiterUsed = false;
    bool polyLimiterUsed = false;
    int limiterTailSamples = 0;
    int racksRun = 0;
    int splitStepsRun = 0;   // split steps this pass ran itself, last block

private:
    void enterBlock (int blockLength) noexcept;
    void renderActiveTrack (juce::AudioBuffer<float>& out, int blockLength) noexcept;
    void renderPolyVoices (juce::AudioBuffer<float>& out, int blockLength) noexcept;
    void freeAllVoices() noexcept;
    void clearDisplayUnlessSliceActive() noexcept;
    // What the stretchers did on their own this block.
    struct StretcherWork
    {
        int64_t forcedSteps = 0;
        int64_t catchUps = 0;
    };

    StretcherWork serviceStretchers() noexcept;
    void runSplitSteps (int blockLength, const StretcherWork& work) noexcept;
    void addDrumMachineAndMetronome (juce::AudioBuffer<float>& out, int blockLength) noexcept;
    void addRecordMonitor (juce::AudioBuffer<float>& out, int blockLength) noexcept;
    void publishCompressorMeters() noexcept;

    juce::AudioBuffer<float> polyMix;
    juce::AudioBuffer<float> trackBuffer;
    SplitStepScheduler splitSteps;

    RealtimeManager& engine;
};
