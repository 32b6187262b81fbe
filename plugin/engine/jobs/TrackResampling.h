#pragma once

#include "engine/voice/EngineCore.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "engine/voice/FixedFifo.h"
#include "engine/voice/VoiceSet.h"
#include "WorkerResultHandOver.h"

#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class ActiveTrackControl;
class ChopAnalysisJobs;
class EngineProcessors;
class EnginePosts;
class FreeBins;
class ImportRunner;
class SessionModel;
class SharedTrackAudio;
class StemSeparationRequests;
class TrackAudioCommands;
class TrackAudioSwaps;
class TrackJobControl;
struct EngineControls;
struct PolyVoice;
struct SessionStatus;
struct TrackRealtimeState;

// The parts the resampling works with, beside the core and the voices. A private base of
// TrackResampling, whose code names them as its own.
struct TrackResamplingParts
{
    EngineProcessors& processors;
    const std::atomic<float>& sampleRate;
    const SharedTrackAudio& sharedAudio;
    FreeBins& freeBins;
    TrackAudioSwaps& audioSwaps;
    const ImportRunner& imports;
    TrackAudioCommands& trackAudioCommands;
    StemSeparationRequests& stemRequests;
    ChopAnalysisJobs& chopJobs;
};

// Conversion of tracks' playable audio to a new session rate around their worker
// (ResampleManagerThread), one track at a time: the worker's start, the hand-over of its result,
// the install between two blocks and the queue of tracks that wait (resampleQueue, first in first
// out).
//
// A track is converted from its file's audio at the file's rate and reversed when the track is
// (the playable audio at its own rate stands in when the file's rate is not known). A conversion that fails, or whose result no longer
// matches the track (its audio was replaced, or the rate changed again meanwhile), never holds up
// the other waiting tracks; the track itself is queued again where that makes sense.
//
// Threads: request, stop, arm, disarm, serve, handleResampleThreadComplete and runQueue run on the
// audio thread, which alone touches the queue, resamplingTrack and resampleTargetRate; makeThread,
// the worker's start and the result relay on the message thread. They meet in atomics: the armed conversion's serial (0 when none)
// and what it starts from, and the serial and flag of a result that is ready. The relay hands the
// result to the track's staging buffer (resampledBuffer) before it marks it ready; the audio
// thread only swaps it in (which shares it), parks what it gets back and touches resampledBuffer
// nowhere else.
class TrackResampling : private TrackResamplingParts
{
public:
    using Parts = TrackResamplingParts;

    // The worker reads the track's audio as `sharedAudio` holds it, at the file's rate that
    // `imports` recorded, and converts it to the session rate `sampleRate`; its completion reaches
    // the audio thread through the engine's posts. The install swaps the result into the tracks
    // through `audioSwaps` and parks what it replaces in `freeBins`; it carries the playheads and
    // the poly voices over (the waveform playhead through `activeTrackControl`), resets the
    // stretcher and limiters of `processors`, reports in the status, drops the stems
    // (`trackAudioCommands`), separates them again when the session asks for them (`stemRequests`)
    // and restarts a running analysis (`chopJobs`). Workers are stopped through `trackJobs`.
    TrackResampling (const EngineCore& core, const VoiceSet& voices, const Parts& parts, const EngineControls& controls) noexcept;

    // What a worker is made for.
    struct ResampleJob
    {
        int track = 0;
        double sourceRate = 0.0;
        double targetRate = 0.0;
        bool reversed = false;
    };

    // Audio thread: converts the track to the session rate, or queues it behind the running
    // conversion. True when the conversion started, was queued or is already pending; false when
    // the track has no rate to convert from or the start could not be posted (nothing is left
    // pending then).
    bool request (int track) noexcept;

    // Audio thread: stops the worker and forgets every waiting track.
    void stop() noexcept;

    // Message thread: makes the worker for a job (makeThread unless a test installs its own). The
    // engine starts it and owns it.
    std::function<std::unique_ptr<juce::Thread> (const ResampleJob&)> makeResampleThread;

    // Audio thread (request): a conversion of `track` is armed, its start about to be posted.
    void arm (int track) noexcept;

    // Audio thread: the armed start could not be posted, or the conversion was stopped.
    void disarm() noexcept;

    // Message thread: the worker for an armed conversion. Null when given up before it started.
    std::unique_ptr<juce::Thread> makeThread (int track, double targetRate);

    // Audio thread, block entry: installs a conversion whose result has arrived, and starts the
    // next waiting track when none runs.
    void serve() noexcept;

    // Audio thread: the armed conversion of `track` ended.
    void handleResampleThreadComplete (int track, bool ok) noexcept;

    // Any thread: a finished worker's result waits for the next block entry to install it.
    bool isResultReady() const noexcept { return results.isResultReady(); }

    // Audio thread: starts the oldest waiting track that can start; when none is left, clears the
    // resampling flags and lets the stem separations that waited for the engine start.
    void runQueue() noexcept;

    // The worker: made and started on the message thread, stopped through trackJobs.
    std::unique_ptr<juce::Thread> resampleThread;

    // The track being converted (-1: none) and its target rate, and the tracks that wait, first in
    // first out. Audio thread.
    int resamplingTrack = -1;
    float resampleTargetRate = 0.0f;
    FixedFifo<int, numTracks> resampleQueue;

    // A conversion runs or tracks wait. Written by the audio thread; the block settings read it.
    std::atomic<bool> resampleRunning { false };

private:
    void relay (uint32_t serial, int track, bool ok, juce::AudioBuffer<float>& result);
    void install (int track, float targetRate) noexcept;
    void carryPositions (int track, int32_t oldLength, int32_t newLength, int32_t generation) noexcept;
    void requeue (int track) noexcept;
    void setRunning (bool running) noexcept;
    void giveUpStaged (int track) noexcept;

    const SessionModel& session;
    SessionStatus& status;
    std::array<TrackRealtimeState, numTracks>& tracks;
    const int& activeTrack;
    std::array<PolyVoice, numPolyVoices>& polyVoices;
    ActiveTrackControl& activeTrackControl;
    TrackJobControl& trackJobs;
    EnginePosts& posts;

    WorkerResultHandOver results;

    // What the armed conversion starts from, written by arm before it arms the hand-over.
    std::atomic<int> armedTrack { -1 };
    std::atomic<int32_t> armedGeneration { -1 };
    std::atomic<double> armedSourceRate { 0.0 };     // the file's rate; 0 when not known
    std::atomic<double> armedPlayableRate { 0.0 };   // the rate the playable audio is stored at
    std::atomic<bool> armedReverse { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackResampling)
};
