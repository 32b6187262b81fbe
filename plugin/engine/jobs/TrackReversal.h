#pragma once

#include "engine/voice/EngineCore.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "engine/voice/VoiceSet.h"
#include "WorkerResultHandOver.h"

#include "engine/voice/EngineProcessors.h"

#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class ActiveTrackControl;
class EnginePosts;
class FreeBins;
class ReversalRefusals;
class SharedTrackAudio;
class TrackAudioSwaps;
class TrackJobControl;
struct EngineBlockSettings;
struct EngineControls;
struct PolyVoice;
struct SessionStatus;
struct TrackRealtimeState;
struct TrackVoiceState;

// The parts the reversal works with, beside the core and the voices. A private base of
// TrackReversal, whose code names them as its own.
struct TrackReversalParts
{
    const SharedTrackAudio& sharedAudio;
    FreeBins& freeBins;
    TrackAudioSwaps& audioSwaps;
    std::unique_ptr<juce::Thread>& worker;   // the job layer's reverseThread
    const std::function<std::unique_ptr<juce::Thread> (int track)>& makeWorker;
    const int& resamplingTrack;
};

// Reversal of a track's playable audio around its worker (ReverseManagerThread): the worker's
// start, the hand-over of its result and the install between two blocks, where the voices, the
// playhead and the track voice's crossfade are mirrored into the new orientation and the chop
// model follows on the message thread.
//
// Positions are mirrored by one rule everywhere: a boundary between samples (a chop's start or
// end, a read position, a crossfade position) b becomes length - b; a sample index (the playhead
// of a stopped track, which names the sample that plays first) i becomes length - 1 - i.
//
// The install only carries out what was asked: whether the audio is turned round at all is decided
// by BlockRequests::reconcileReverse, which compares the model with the audio again after every
// install, failure or dropped result.
//
// Threads: arm, disarm, serve, handleReverseThreadComplete and abortReverse run on the audio
// thread; startThread, makeThread, reportFailure and the result relay on the message thread. They
// meet in atomics: the armed reversal's serial (0 when none), the audio generation the worker
// reads, and the serial and flag of a result that is ready. The reversal's flags (the processor's
// reverseRunning and reversalInProgress) are written by the audio thread only. The relay hands the
// result to the track's staging buffer (reversedBuffer) before it marks it ready, once per serial;
// the audio thread only swaps it in (which shares it), parks what it gets back and touches
// reversedBuffer nowhere else.
class TrackReversal : private TrackReversalParts
{
public:
    using WorkerFactory = std::function<std::unique_ptr<juce::Thread> (int track)>;

    using Parts = TrackReversalParts;

    // The worker is made by `makeWorker` and owned in `worker` (stopped through `trackJobs`); it
    // reads the track's audio as `sharedAudio` holds it and its completion reaches the audio thread
    // through `posts`. The install swaps the result into `tracks` through `audioSwaps` and parks
    // what it replaces in `freeBins`; it mirrors the poly voices (released over 10 ms at the rate of
    // `shape`), the track voice and the playhead (placed through `activeTrackControl`), clears the
    // reversal flags of `status` and `settings`, and tells `refusals` of a refusal. A track that
    // `resamplingTrack` converts is not reversed.
    TrackReversal (const EngineCore& core, const VoiceSet& voices, const Parts& parts, const EngineControls& controls) noexcept;

    // Audio thread: asks the message thread to start reversing the active track's audio. False
    // (nothing started, flags cleared) when it has no audio, a reversal runs, the track resamples
    // or the post failed. Whether the audio must turn is BlockRequests::reconcileReverse's call.
    bool request() noexcept;

    // Audio thread (request): a reversal of `track` is armed, its start about to be posted with the
    // serial returned.
    uint32_t arm (int track) noexcept;

    // Audio thread: the armed start could not be posted.
    void disarm() noexcept;

    // Message thread: the job request posts. Makes (through makeWorker) and starts the worker
    // of the armed reversal `serial`; a start that fails is reported as a failed result, which the
    // audio thread ends like any other.
    void startThread (int track, uint32_t serial);

    // Message thread: the engine's makeReverseThread. Null when the reversal was given up before
    // it started.
    std::unique_ptr<juce::Thread> makeThread (int track);

    // Message thread: the reversal `serial` ended without a result.
    void reportFailure (uint32_t serial);

    // Audio thread, block entry: installs a reversal whose result has arrived.
    void serve() noexcept;

    // Audio thread: the armed reversal ended. Success swaps the reversed copy in when the track
    // still holds the audio it was made from, even when the model has been toggled back meanwhile
    // (the next comparison turns it round again); a copy of replaced audio is dropped and the model
    // kept. A failure leaves the audio alone and puts the model back. Either way the reversal flags
    // are cleared.
    void handleReverseThreadComplete (bool ok) noexcept;

    // Audio thread: gives up the running reversal (the worker is stopped off the audio thread).
    void abortReverse() noexcept;

    // Any thread: a finished worker's result waits for the next block entry to install it.
    bool isResultReady() const noexcept { return results.isResultReady(); }

    // Audio thread: the track of the armed reversal, -1 when none.
    int getArmedTrack() const noexcept { return armedTrack; }

    static int32_t mirrorBoundary (int64_t boundary, int32_t length) noexcept;
    static int32_t mirrorSampleIndex (int64_t index, int32_t length) noexcept;

private:
    void relay (uint32_t serial, int track, bool ok, juce::AudioBuffer<float>& result);
    void mirrorPolyVoices (int track, int32_t length, int32_t generation) noexcept;
    bool mirrorTrackVoice (int track, int32_t length) noexcept;
    void restartPlayback (int track) noexcept;
    void endReversal() noexcept;
    void dropPlayThrough (int track) noexcept;
    void giveUpStaged (int track) noexcept;

    SessionStatus& status;
    EngineBlockSettings& settings;
    std::array<TrackRealtimeState, numTracks>& tracks;
    const int& activeTrack;
    TrackVoiceState& trackVoice;
    std::array<PolyVoice, numPolyVoices>& polyVoices;
    const EngineProcessors::Shape& shape;
    ReversalRefusals& refusals;
    ActiveTrackControl& activeTrackControl;
    TrackJobControl& trackJobs;
    EnginePosts& posts;

    WorkerResultHandOver results;
    std::atomic<int> armedTrackShared { -1 };      // audio thread writes before arming
    std::atomic<int32_t> sourceGeneration { -1 };   // message thread: the generation the worker reads
    uint32_t startingSerial = 0;                    // message thread: the reversal makeThread serves
    int armedTrack = -1;                            // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackReversal)
};
