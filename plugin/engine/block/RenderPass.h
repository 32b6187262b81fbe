#pragma once

#include "CaptureMonitorReader.h"
#include "engine/voice/DrumSequencer.h"
#include "engine/voice/EngineCore.h"
#include "engine/voice/EngineProcessors.h"
#include "engine/voice/PolyVoice.h"
#include "engine/voice/SplitStepScheduler.h"
#include "engine/voice/VoiceSet.h"

#include "core/SessionStatus.h"
#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class ActiveTrackControl;
class BlockRequests;
class ChopTriggering;
class PolyVoiceRenderer;
class PrimedStateCache;
class TrackVoiceRenderer;
struct EngineBlockSettings;
struct EngineBlockState;
struct SessionStatus;
struct TrackRealtimeState;
struct TrackVoiceState;

// The parts the pass renders with, beside the core and the voices. A private base of RenderPass,
// whose code names them as its own.
struct RenderPassParts
{
    EngineProcessors& processors;
    TrackVoiceRenderer& trackVoiceRenderer;
    PolyVoiceRenderer& polyRenderer;
    PrimedStateCache& primedStates;
    ChopTriggering& triggering;
    BlockRequests& blockRequests;
};

// Fills the host's output once per block, right after the block entry: the active track's rack and
// limiter, the polyphonic voices per track through each track's spare rack with the page-following
// poly gain, the poly limiter, the stretchers' per-block service and their split steps, the output
// clip and the compressor meter publication. The drum machine and the captured input's monitor join
// the output before the clip. Whatever leaves the engine is checked for non-finite samples: a
// stage that produced one is silenced for the block, reset, and counted. Audio thread only.
class RenderPass : private RenderPassParts
{
public:
    using Parts = RenderPassParts;

    // Mixes the track voice (rendered by `trackVoiceRenderer`; the `trackVoice` flags say what it
    // did) and the `polyVoices` of `tracks` (rendered by `polyRenderer`) through the racks, limiters
    // and meters of `processors`, under the block's `settings` and processing `shape`. While the
    // poly path stands still it frees the voices and forgets held keys through `triggering`. Notes
    // the output's channel count in `blockState`, reports through `status`, and asks
    // `activeTrackControl` whether a voice's track can still play. A reverse switch the track voice
    // waited for goes to `blockRequests` once the voice has rendered.
    RenderPass (const EngineCore& core, const VoiceSet& voices, const Parts& parts, ActiveTrackControl& control) noexcept;

    // Allocates: sizes the poly mix and the track buffer.
    void prepare (int channels, int maxBlockSize);

    void renderAudioBlock (juce::AudioBuffer<float>& out) noexcept;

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

    // The steps of renderPolyVoices.
    bool rackHasWork (int track) const noexcept;
    bool trackHasVoice (int track) const noexcept;
    bool polyPathHasWork() const noexcept;
    void resetPolyLimiter() noexcept;
    void stopPolyPath() noexcept;
    bool renderPolyTrack (int track, int channels, int blockLength, float declick, bool& rendered) noexcept;
    bool renderTrackPolyVoices (int track, int blockLength, bool& rendered) noexcept;
    void runPolyTrackRack (EffectsRackProcessor& rack, bool hasVoices, bool tailFx, int rackStart, int channels,
                           int blockLength) noexcept;
    void silenceNonFiniteTrack (int track, int blockLength) noexcept;
    void applyPolyGain (int track, bool hasVoices, int blockLength, float declick) noexcept;
    bool mixStealFade (int channels, int blockLength) noexcept;
    void limitPolyMix (juce::AudioBuffer<float>& out, int channels, int blockLength) noexcept;
    void freeAllVoices() noexcept;
    // The earliest start offset among the track's voices in this block.
    int firstVoiceStart (int track, int blockLength) const noexcept;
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

    int capacity = 0;   // the longest block prepared for
    juce::AudioBuffer<float> polyMix;
    juce::AudioBuffer<float> trackBuffer;
    SplitStepScheduler splitSteps;

    SessionStatus& status;
    const EngineBlockSettings& settings;
    const EngineProcessors::Shape& shape;
    EngineBlockState& blockState;
    std::array<TrackRealtimeState, numTracks>& tracks;
    TrackVoiceState& trackVoice;
    std::array<PolyVoice, numPolyVoices>& polyVoices;
    const int& activeTrack;
    ActiveTrackControl& activeTrackControl;

public:
    // The block entry gives both their block's inputs.
    DrumSequencer drums { status.drumStep };
    CaptureMonitorReader captureMonitor { status.externalRecord };
};
