#pragma once

#include "EngineCore.h"
#include "EngineProcessors.h"
#include "OutgoingPlayback.h"
#include "PiecewiseWarmUp.h"
#include "PrimedStateKey.h"
#include "VoiceSet.h"
#include "VoiceSourceReader.h"

#include "audio/WaveformPeakCache.h"

#include "core/TrackCount.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class ActiveTrackControl;
class SessionModel;
class PrimedStateCache;
class VoiceTimeStretcher;
struct EngineBlockSettings;
struct EngineBlockState;
struct MonoChopSlice;
struct PrimedVoiceProgress;
struct SessionStatus;
struct TrackRealtimeState;
struct TrackVoiceState;

// The active track's own voice: plays the whole track from its playhead or the mono chop slice
// through the track's stretcher, rack and the output limiter. It starts latency-compensated (the
// stretcher primed through its output latency and the limiter through its lookahead, so the first
// audible sample is the chop's first sample at the trigger's offset), fades in and out, renders
// the stretcher's tail after a one-shot end, and reads its source through the voice source reader,
// adding the slice's gain ramp, the retrigger crossfade and the playhead.
// Audio thread only; prepare allocates, everything else is allocation-free.
class TrackVoiceRenderer
{
public:
    static constexpr float gainStage = 0.84139514f;       // -1.5 dB before the stretcher

    // Plays the active one of `tracks` as `trackVoice` under the block's `settings`, processing
    // `shape` and `blockState`, through the active track's rack and the `processors`' limiters;
    // moves the waveform playhead and clears the position markers through `activeTrackControl` and
    // reports its stops in `status`.
    // Before a restart it looks at the trigger `trackVoice` says is held back, and a reverse switch
    // that waited for its fade-out ends the voice and raises `trackVoice.reverseSwitchDue` for the
    // render pass (the model's orientation is read from `session`). A chop slice start restores its
    // stretcher from `primedStateCache` when it holds the start's state, and captures it otherwise.
    TrackVoiceRenderer (const EngineCore& engineCore, EngineProcessors& engineProcessors, const VoiceSet& voiceSet,
                        ActiveTrackControl& control, PrimedStateCache& primedStateCache) noexcept;

    // Allocates: the source, stretch, discard, pre-roll and tail buffers for the largest block.
    void prepare (int outputChannels, int maxBlockSize, double sampleRate, int preRollSamples);

    // The render pass's step for the track voice, by start state.
    void renderBlock (juce::AudioBuffer<float>& out) noexcept;

    // One block of the voice: a start from startOffset when it is not playing, else its next block.
    void renderTrackVoice (juce::AudioBuffer<float>& out, int startOffset) noexcept;

    // Primes the voice at the playhead; with `out` also renders the first block from startOffset.
    // True when the voice plays on. A cold start warms up in pieces within the block's warm-up
    // budget: while it is under way (isWarmingUp) the voice is silent (but for the playback a
    // retrigger took over from) and false is returned, and the next call with nothing placed since
    // goes on with it; done in the block it began in it sounds at startOffset, later from the start
    // of the block it finished in.
    bool startTrackVoice (int outputChannels, juce::AudioBuffer<float>* out, int startOffset) noexcept;
    bool isWarmingUp() const noexcept { return warmUp.pending; }

    // Fills the source buffer with `inputSamples` samples of the active track in the direction of
    // play and advances the playhead. Returns the samples actually read.
    int readTrackVoiceSource (int inputSamples, bool quietPlayhead, bool armTail) noexcept;

    // A retrigger of the playing voice: its playback plays on in a stretcher of its own until the
    // new chop sounds (a cold one may warm up over a few blocks), then fades out under the
    // retrigger crossfade from the new chop's first sample.
    void keepOutgoingPlayback() noexcept;

    // The outgoing playback's side of a stem switch of `track`, whose audio of `previousGeneration`
    // now lies in `previous`: when it still sounds there, it reads on in the new audio from where it
    // is, crossfaded from `previous` over `seconds`, as a playing voice's switch is.
    void followStemSwitch (int track, const juce::AudioBuffer<float>& previous, int32_t previousGeneration,
                           float seconds) noexcept;

    // The outgoing playback's crossfade while it sounds on `track`, else null: a stem buffer it
    // reads is not released, and a stem switch waits for it.
    const RetriggerCrossfade* outgoingCrossfade (int track) const noexcept;

    // The voice's side of a seek to `target` (samples, clamped to the track), for the seek command
    // to call after it stopped the active track's playback: a sounding voice (also one whose
    // retriggered chop still warms up) fades its current block out and restarts there in the next
    // block; an idle one moves its playhead at once and forgets what its stretcher and the output
    // limiters held.
    void seekTo (int target) noexcept;

    // The voice's warm-up for a start whose first audible sample is `start`, whole: the stretcher
    // reset and seeked with the pre-roll before the read start (half a stretcher block on), shaped
    // like the slice, then run through its output latency in chunks of the largest block with the
    // fixed generator state, and its first hop captured (the same pieces a cold start runs). Leaves the playhead at the read position and
    // the slice's envelope position, wrap, gain and tail as its reads left them (sliceProgress).
    // For a chop slice started from its beginning this is the state a primed start restores, so a
    // renderer of its own replaying it over a copy of the audio it reads (`from`, at the track's
    // positions) gives what the audio thread captures.
    void warmUpSlice (int start, const VoiceSourceReader::Source& from) noexcept;
    PrimedVoiceProgress sliceProgress() const noexcept;

    // Stretcher input needed for `outputSamples`.
    int inputCountFor (int outputSamples) const noexcept;

    // Output samples the voice keeps rendering after a one-shot end.
    int tailSamplesAfterEnd() const noexcept;

    // Stretcher output latency of the active track.
    int stretcherOutputLatency() const noexcept;

    // The chop slice's shaping of its pre-roll: `count` samples at `offset` of `preRoll` that lie
    // `progress` samples into the chop (of `regionLength`) in the direction of play get the chop's
    // fades, its envelope (the looping one from the slice's envelope position) and the slice's
    // gain; the gain stage is left to the caller. A primed state built away from the voice shapes
    // its seek window with it too. Any thread.
    static void shapePreRoll (juce::AudioBuffer<float>& preRoll, int offset, int count, int64_t progress, int64_t regionLength,
                              const MonoChopSlice& slice, const EngineBlockSettings& settings, double sampleRate) noexcept;

    // A chop slice start from its starting bound, as its key sees it.
    struct SliceStart
    {
        const MonoChopSlice& slice;
        const juce::AudioBuffer<float>& audio;   // the track's audio
        int channels = 1;                        // the track stretcher's
        float timeRatio = 1.0f;
        float semitones = 0.0f;
        bool splitComputation = true;
        int blockSamples = 0;
        int intervalSamples = 0;
        int outputLookahead = 0;                 // outputLookahead() of the engine
        bool hashContent = true;                 // false leaves the content hash to the caller
    };

    // The output limiters' longest lookahead, the voice's start latency and tail; 0 with the limiter
    // off. Any thread.
    static int outputLookahead (const EngineProcessors& processors, const EngineBlockSettings& settings) noexcept;

    // The key of such a start; false when it cannot be primed. The voice keys its own starts with
    // it and the priming sweep the starts it foresees. Any thread.
    static bool makeSliceKey (const SliceStart& start, const EngineBlockSettings& settings,
                              const EngineProcessors::Shape& shape, PrimedStateKey& key) noexcept;

    juce::AudioBuffer<float> source;      // the track input buffer
    int sourceSamples = 0;
    int racksRun = 0;   // racks the voice ran in its last renderBlock

private:
    int readTrack() const noexcept;
    TrackRealtimeState& active() noexcept;
    const TrackRealtimeState& active() const noexcept;
    int trackLength() const noexcept;
    VoiceSourceReader::Source readSource() const noexcept;
    bool isBusy() const noexcept;
    int limiterLatency() const noexcept;
    int declickSamples() const noexcept;

    void stretchSliceToOutput (juce::AudioBuffer<float>& destination, int offset, int count) noexcept;
    void mixRetriggerTail (juce::AudioBuffer<float>& buffer, int offset, int count) noexcept;

    // The outgoing playback's steps.
    static void matchSettings (VoiceTimeStretcher& to, const VoiceTimeStretcher& from) noexcept;
    void settleOutgoingFade() noexcept;
    void endOutgoing() noexcept;
    bool renderOutgoing (juce::AudioBuffer<float>& destination, int offset, int count) noexcept;
    void mixOutgoing (juce::AudioBuffer<float>& buffer, int offset, int count, int fadeFrom) noexcept;
    bool applySliceRelease (juce::AudioBuffer<float>& buffer, int offset, int count) noexcept;
    void finishTrackVoiceStop (juce::AudioBuffer<float>& buffer, int count, int fadeLength, bool stopping,
                               bool restart, bool skipFade) noexcept;
    void processActiveTrackRack (juce::AudioBuffer<float>& buffer, int offset, int count, bool forceTails) noexcept;
    void stopAfterTail (juce::AudioBuffer<float>& out, int count) noexcept;

    // The steps of renderTrackVoice. A block's body keeps the voice playing, ends its release, or
    // has ended the voice already (nothing more of the block is made).
    enum class BlockBody { playing, releaseEnded, voiceEnded };
    void stopWithoutFade (juce::AudioBuffer<float>& out, bool fadeOutgoing) noexcept;
    void fadeOutOutgoing (juce::AudioBuffer<float>& out) noexcept;
    BlockBody renderTailBlock (juce::AudioBuffer<float>& out, int declick, bool declickStop) noexcept;
    BlockBody renderPlayingBlock (juce::AudioBuffer<float>& out) noexcept;
    void restartAtSeekTarget() noexcept;

    // The steps of startTrackVoice.
    bool beginStart (bool keyable) noexcept;
    void resetForStart() noexcept;
    int audibleStart() noexcept;
    void fillLimiterLookahead (int outputChannels) noexcept;
    bool renderFirstBlock (juce::AudioBuffer<float>& out, int startOffset) noexcept;
    void stopVoice() noexcept;
    void applyStartFade (juce::AudioBuffer<float>& buffer, int offset, int count) noexcept;
    void renderChunk (juce::AudioBuffer<float>& destination, int offset, int count, bool quiet, bool armTail) noexcept;
    void feedTailSilence (const VoiceTimeStretcher& stretcher, int inputs) noexcept;
    void applyGainStage (int count) noexcept;
    int startRetriggerCrossfade (int position, int length) noexcept;
    void applySliceGain (int count) noexcept;
    void publishPlayhead (int position, bool quiet) noexcept;
    void movePlayheadTo (int position) noexcept;
    void applyPendingSeek() noexcept;
    void resetWaveformMarkers() noexcept;

    // A cold start's warm-up in pieces (warmUpSlice's): the seek (returns the run-in's output
    // samples), a chunk of at most `most` of the run-in (returns the samples it ran), the first hop
    // and the finish (WarmUpSteps).
    struct WarmUpSteps;
    bool advanceSliceWarmUp() noexcept;
    int seekSlice (int start) noexcept;
    int runSliceIn (int most) noexcept;
    void captureWarmedUp() noexcept;
    void noteWarmUpLeftOff() noexcept;
    bool continuesWarmUp() const noexcept;
    bool abandonWarmUp() noexcept;
    void holdUntilWarm (juce::AudioBuffer<float>& out) noexcept;

    // The key of a slice start at `start`; false when the start cannot be primed.
    bool makePrimedStateKey (int start, PrimedStateKey& key) const noexcept;
    // Restores the slice's stretcher and progress from a ready state with `key`; false on a miss.
    bool restorePrimedSlice (const PrimedStateKey& key) noexcept;

    juce::AudioBuffer<float> stretchOutput;
    juce::AudioBuffer<float> discard;
    juce::AudioBuffer<float> preRoll;
    // An older playback's remainder (mixRetriggerTail); two, as one is rendered while the outgoing
    // playback reads the other.
    std::array<juce::AudioBuffer<float>, 2> retriggerTails;
    juce::AudioBuffer<float> outgoingWork;
    OutgoingPlayback outgoing;
    bool renderingOutgoing = false;   // active() is the outgoing playback's track meanwhile
    int sourceCapacity = 0;
    int chunkCapacity = 0;
    VoiceSourceReader::Source warmUpSource;   // what a warm-up reads instead of the active track's audio

    // The cold start warming up: its start, track, slice, audio and key, and what the voice held
    // when its last piece ran (a start placed since differs in one of them and begins anew).
    PiecewiseWarmUp warmUp;
    struct WarmingStart
    {
        int start = 0;
        int track = 0;
        uint64_t sliceSerial = 0;
        int32_t generation = 0;
        bool keyed = false;
        PrimedStateKey key;
        const VoiceTimeStretcher* stretcher = nullptr;
        int playhead = 0;
        bool readPosition = false;
        int channels = 0;
        float timeRatio = 0.0f;
        float semitones = 0.0f;
        int lastInputOffset = 0;
        int validUntil = 0;
    } warming;

    VoiceSourceReader reader;
    const SessionModel& session;
    SessionStatus& status;
    const EngineBlockSettings& settings;
    const EngineProcessors::Shape& shape;
    EngineBlockState& blockState;
    EngineProcessors& processors;
    std::array<TrackRealtimeState, numTracks>& tracks;
    TrackVoiceState& trackVoice;
    const int& activeTrack;
    ActiveTrackControl& activeTrackControl;
    PrimedStateCache& primedStates;
};
