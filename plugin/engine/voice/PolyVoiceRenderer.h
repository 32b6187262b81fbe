#pragma once

#include "EngineCore.h"
#include "EngineProcessors.h"
#include "PolyVoice.h"
#include "PrimedStateCache.h"
#include "VoiceSet.h"
#include "VoiceSourceReader.h"

#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

class ActiveTrackControl;
class SessionModel;
struct EngineBlockSettings;
struct EngineBlockState;
struct SessionStatus;
struct TrackRealtimeState;
struct TrackVoiceState;

// The polyphonic voices' side of playback: setting a voice up from a trigger, priming its
// stretcher, reading its source block (through the voice source reader, then the voice's gain ramp
// and, at a one-shot end, where its output ends), rendering one block of it, the 8 ms hand-off
// fade of a stolen voice and the display slots for the views. Audio thread only; its
// buffers are sized by prepare (message thread or preparation) and never grow while rendering.
class PolyVoiceRenderer
{
public:
    // The fewest output samples per input sample a voice may run at; faster voices are fed what
    // the input buffer holds.
    static constexpr int maxInputPerOutput = 32;

    // Plays the audio of `tracks` under the block's `settings`, processing `shape` and `blockState`,
    // with each track's settings from `session` and the live overrides in `status`; shows
    // `polyVoices` to the views through `status` and, while the track voice is silent, moves the
    // waveform playhead through `activeTrackControl`; voice starts restore from and capture into
    // `primedStates`.
    PolyVoiceRenderer (const EngineCore& engineCore, const VoiceSet& voiceSet, ActiveTrackControl& control,
                       PrimedStateCache& primedStateCache) noexcept;

    // Allocates. Sizes the input, output and priming buffers for the largest block.
    void prepare (int maxBlockSize, int primingWindow);

    // Sets the voice up for a chop (or saved chop) of `track` and gives its stretcher the chop's
    // transposition and time ratio, which it returns (a voice without a stretcher only gets them).
    struct Rates
    {
        float semitones = 0.0f;
        float timeRatio = 1.0f;
    };
    Rates setUpVoice (PolyVoice& voice, int track, bool saved, int index, int startFrame, int endFrame, float gain) noexcept;

    // Makes the voice's first output sample its start: restores a primed state of the same start
    // when the cache holds one, else warms the stretcher up and captures the result. The warm-up
    // runs in pieces while the block's warm-up budget has room and goes on in the blocks after
    // (renderVoice), so that a cold start never overruns its block: one that finishes in its start
    // block sounds at its note's sample, a later one from the start of the block it finishes in.
    void primePolyVoiceSource (PolyVoice& voice) noexcept;

    // The key of the voice's start; false when the start cannot be keyed (mid-chop, crossfading,
    // a gain ramp running, a ratio outside the cached range).
    bool makePrimedStateKey (const PolyVoice& voice, PrimedStateKey& key) const noexcept;

    // The same for a voice whose stretcher would be set to `stretch` (the priming sweep's candidates
    // have no stretcher of their own).
    struct StretchFacts
    {
        float timeRatio = 1.0f;
        float semitones = 0.0f;
        int blockSamples = 0;
        int intervalSamples = 0;
        bool splitComputation = true;
        bool hashContent = true;   // false leaves the content hash to the caller (the sweep needs it rarely)
    };
    bool makePrimedStateKey (const PolyVoice& voice, const StretchFacts& stretch, PrimedStateKey& key) const noexcept;

    // Resets the voice's stretcher, seeks it with the audio up to the first read position (the
    // start plus the stretcher's input latency) and runs it through its output latency, reading
    // `source`. False when a read reached frames the source does not hold (the primed-state builder
    // reads only a copied region of the track).
    bool warmUp (PolyVoice& voice, const VoiceSourceReader::Source& source) noexcept;

    // The voice's progress as a primed state records it.
    static PrimedVoiceProgress primedProgress (const PolyVoice& voice) noexcept;
    // The voice's stretcher's number in the primed-state cache's stretcher order.
    int stretcherIndexOf (const PolyVoice& voice) const noexcept;

    // Fills the voice input buffer with `inputSamples` of `source` and advances the voice.
    void readPolyVoiceSource (PolyVoice& voice, const VoiceSourceReader::Source& source, int inputSamples,
                              int outputSamples) noexcept;

    // Renders the voice's block into its output buffer (steps: source, gain stage, stretch, velocity,
    // start fade, release, end fade) and adds it to `destination` at the voice's start offset.
    // Returns false when the voice ended in this block (its slot is then free).
    bool renderVoice (PolyVoice& voice, juce::AudioBuffer<float>& destination, int blockLength) noexcept;

    // What a replaced voice still sounds, faded out over 8 ms from the offset into the steal buffer.
    void fadeOutReplacedVoice (PolyVoice& voice, int offset) noexcept;

    void publishPolyVoiceDisplay() noexcept;
    void clearPolyVoiceDisplay() noexcept;

    juce::AudioBuffer<float> voiceInput;
    juce::AudioBuffer<float> voiceOutput;
    juce::AudioBuffer<float> stealBuffer;
    bool stealHasContent = false;
    bool displayPublished = false;

private:
    int inputCountFor (const PolyVoice& voice, int outputSamples) const noexcept;
    // source + gain stage + stretch; returns n
    int stretchInto (PolyVoice& voice, const VoiceSourceReader::Source& source, int outputSamples) noexcept;
    void applyGainRamp (PolyVoice& voice, int count) noexcept;
    void silenceNonFiniteInput (int count) noexcept;
    VoiceSourceReader::Source trackSource (const PolyVoice& voice) const noexcept;
    // A cold start's warm-up within the block's budget: its next pieces while they fit (true once
    // it is done). Its parts: the seek (returns the run-in's output samples), a chunk of at most
    // `most` of the run-in (returns the samples it ran), then the first hop left to the blocks
    // before its output is due; run whole they are warmUp.
    struct WarmUpSteps;
    bool advanceWarmUp (PolyVoice& voice) noexcept;
    int beginWarmUp (PolyVoice& voice, const VoiceSourceReader::Source& source) noexcept;
    int runWarmUpChunk (PolyVoice& voice, const VoiceSourceReader::Source& source, int most) noexcept;
    void finishWarmUp (PolyVoice& voice) noexcept;
    void captureWarmedUp (PolyVoice& voice) noexcept;

    // renderVoice's steps on the voice output of n samples; the two fades out return true once
    // the voice has ended.
    void applyStartFade (PolyVoice& voice, int n, int declick) noexcept;
    bool applyRelease (PolyVoice& voice, int n) noexcept;
    bool applyEndFade (PolyVoice& voice, int n, int declick) noexcept;
    void addVoiceOutput (juce::AudioBuffer<float>& destination, int offset, int n) noexcept;

    bool covered = true;   // the current warm-up's reads all lay in its source

    juce::AudioBuffer<float> primingWindow;
    int inputCapacity = 0;
    int outputCapacity = 0;

    VoiceSourceReader reader;
    const SessionModel& session;
    SessionStatus& status;
    const EngineBlockSettings& settings;
    const EngineProcessors::Shape& shape;
    EngineBlockState& blockState;
    const std::array<TrackRealtimeState, numTracks>& tracks;
    const TrackVoiceState& trackVoice;
    const std::array<PolyVoice, numPolyVoices>& polyVoices;
    ActiveTrackControl& activeTrackControl;
    PrimedStateCache& primedStates;
};
