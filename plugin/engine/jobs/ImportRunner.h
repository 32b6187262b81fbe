#pragma once

#include "engine/voice/EngineCore.h"
#include "engine/voice/VoiceSet.h"
#include "audio/StudioImportingThread.h"
#include "audio/WaveformPeakCache.h"
#include "core/DelayedCall.h"
#include "core/LastImportedFile.h"
#include "core/TrackCount.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class ActiveTrackControl;
class ChopSetHold;
class EngineProcessors;
class EnginePosts;
class FreeBins;
class ImportFollowUp;
class ImportQueue;
class SessionModel;
class StemSeparationRequests;
class TrackAudioCommands;
class TrackAudioSwaps;
class TrackResampling;
struct EngineBlockSettings;
struct SessionStatus;
struct TrackRealtimeState;
struct TrackVoiceState;

// The parts (and the engine's rate) an import works with, beside the core and the voices. A private
// base of ImportRunner, whose code names them as its own.
struct ImportRunnerParts
{
    EngineProcessors& processors;
    FreeBins& freeBins;
    const std::atomic<float>& sampleRate;
    TrackAudioSwaps& audioSwaps;
    ImportFollowUp& importFollowUp;
    TrackAudioCommands& trackAudioCommands;
    StemSeparationRequests& stemRequests;
    ImportQueue& importQueue;
    TrackResampling& resampling;
    ChopSetHold& chopSetHold;
};

// Runs the engine's imports: arms one on the audio thread, starts its worker on the message
// thread, relays the worker's result and installs it on the audio thread.
//
// Every import gets a generation. Arming one raises it and so does a cancel; the start job, the
// worker, the result relay and the install each compare theirs with the current one and do nothing
// when it moved on, so a cancelled import never runs or installs, even when its start was already
// posted.
//
// The installed audio always matches the track's reverse flag as it is at the install: the relay
// turns the result round when the flag changed while the file was read, and an install that finds
// the flag changed once more hands the audio back to the message thread to be turned and queued
// again.
//
// Threads: arm, install, cancel and applyTrackAudioChange run on the audio thread; startWorker and
// the result relay on the message thread, which alone owns the worker and the pending result (its
// peaks, path and name: the audio thread's tasks carry only plain values). The message thread
// moves the worker's buffers into the track's staging buffers; they are the audio thread's from
// the moment the install task is queued until the install swaps them in or hands them back.
class ImportRunner : private ImportRunnerParts
{
public:

    using Parts = ImportRunnerParts;

    // An import reads the track's reverse flag from the session and the session rate and the fast
    // conversion switch from `sampleRate` and the block's settings, and reports through the status.
    // Its install swaps the audio into the tracks through `audioSwaps`, parks what it replaces in
    // `freeBins`, drops the stems (`trackAudioCommands`) and separates them again when asked
    // (`stemRequests`), resets the active track's stretcher, the output limiters of `processors` and
    // the track voice (stopped through the active-track control), fills `caches` and has the track's
    // chop set wait for the new audio's primed states (`chopSetHold`). The follow-ups on the message
    // thread go to `importFollowUp`; the next waiting import comes from `importQueue` and a
    // conversion to the session rate from `resampling`. Jobs and tasks go through the core's posts.
    ImportRunner (const EngineCore& core, const VoiceSet& voices, const Parts& parts, ActiveTrackControl& activeControl,
                  TrackPeakCaches& caches) noexcept;

    ~ImportRunner();

    // Audio thread (the engine's import starter): records the import, sets the processor's import
    // status and posts the worker's start. False (status cleared) when the post failed.
    bool arm (const juce::String& path, int track, bool keepChops) noexcept;

    // Audio thread: the import alert's cancel. The worker stops at its next check; nothing installs.
    // A restore's re-import ends here as it ends by its install or failure.
    void cancel() noexcept;

    // Audio thread: installs the result of import `generation` or, for a failed one, only ends it.
    // `reversed` tells whether the staged audio is reversed.
    void handleImportingThreadComplete (uint32_t generation, bool ok, double fileSampleRate, int fileBitDepth,
                                        double audioRate, bool reversed) noexcept;

    // Audio thread, after a track's playable buffer changed: stores its length, clamps its playhead
    // (for the active track: back at 0 and stopped unless keepPlayback) and has the message thread
    // publish the import's peaks for it (or rebuild them when the import brought none).
    void applyTrackAudioChange (int track, bool keepPlayback, uint32_t peaksGeneration) noexcept;

    // Message thread: stops the worker, waiting for it at most 5 s (engine teardown).
    void stopWorker();

    uint32_t currentGeneration() const noexcept { return generation->load(); }

    // The rate of the file whose audio the track holds (0 without audio). Audio thread.
    double getSourceSampleRate (int track) const noexcept;

    int importingTrackIndex = 0;    // audio thread: the track of the armed import
    bool importIsRestore = false;   // audio thread: the armed import keeps the track's chops

    // How many times the relay tries again when the task ring is full.
    static constexpr int installRetries = 200;
    static constexpr int installRetryMs = 5;

private:
    struct StartJob
    {
        juce::String path;
        uint32_t generation = 0;
        int track = 0;
        double sessionRate = 0.0;
        bool fast = false;
        bool reverse = false;
    };

    struct PendingResult
    {
        uint32_t generation = 0;
        juce::String path;
        juce::String fileName;
        std::vector<WaveformPeak> peaks;
    };

    struct InstallValues
    {
        uint32_t generation = 0;
        bool ok = false;
        double fileRate = 0.0;
        int bits = 0;
        double audioRate = 0.0;
        bool reversed = false;
    };

    void startWorker (const StartJob& job);
    void relayResult (uint32_t generation, int track, StudioImportingThread::Result&& result);
    void reorientStaged (InstallValues values, int track);
    void publishPeaks (int track, uint32_t importGeneration, int32_t audioGeneration);
    void finishOnMessageThread (uint32_t importGeneration, int track, bool keepChops);
    void postInstall (InstallValues values, int triesLeft);
    void install (const InstallValues& values) noexcept;
    void releaseStaging (int track);
    void releaseWorker();   // message thread: stops the worker without waiting for it
    void endImport() noexcept;

    // The install's steps, in its order.
    void takeImportedAudio (const InstallValues& values, int track, bool restore) noexcept;
    void reportImportFinished (bool restore) noexcept;
    void resetActiveTrackAfterImport (const InstallValues& values) noexcept;
    void startFollowUps (int track, bool restore, uint32_t importGeneration) noexcept;
    void catchUpWithSessionRate (int track, double audioRate) noexcept;

    // Message thread: turns audio round and recomputes its peaks.
    void reverseWithPeaks (juce::AudioBuffer<float>& audio, int track);

    SessionModel& session;
    SessionStatus& status;
    const EngineBlockSettings& settings;
    std::array<TrackRealtimeState, numTracks>& tracks;
    const int& activeTrack;
    TrackVoiceState& trackVoice;
    TrackPeakCaches& peakCaches;
    ActiveTrackControl& activeTrackControl;
    EnginePosts& posts;

    // Shared with the worker, which may outlive a stop that timed out.
    std::shared_ptr<std::atomic<uint32_t>> generation = std::make_shared<std::atomic<uint32_t>> (0);

    std::unique_ptr<juce::Thread> worker;   // message thread
    PendingResult pending;                  // message thread
    DelayedCall installRetry;               // message thread: an install the full task ring refused

    // Written by the relay before it queues the install, read by the install: the queue orders them.
    LastImportedFile pendingLastImport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImportRunner)
};
