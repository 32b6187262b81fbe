#pragma once

#include "engine/voice/EngineCore.h"
#include "engine/voice/VoiceSet.h"

#include "core/DelayedCall.h"
#include "stems/StemCacheWriteThread.h"
#include "stems/StemComboBuild.h"
#include "stems/StemJobThread.h"
#include "stems/StemReorientThread.h"

#include <array>
#include <deque>
#include <memory>

class ChopAnalysisJobs;
class FreeBins;
class ImportRunner;
class SharedTrackAudio;
class StemPlaybackModes;
class StemSeparationRequests;
class TrackAudioSwaps;
struct StemSeparationRequest;

// The parts (and the engine's rate) the stem jobs work with, beside the core and the voices. A
// private base of StemJobs, whose code names them as its own.
struct StemJobsParts
{
    FreeBins& freeBins;
    SharedTrackAudio& sharedAudio;
    StemPlaybackModes& stemModes;
    std::atomic<float>& sampleRate;
    TrackAudioSwaps& audioSwaps;
    StemSeparationRequests& stemRequests;
    ChopAnalysisJobs& chopJobs;
    ImportRunner& imports;
};

// The engine's stem jobs, from the request that StemSeparationRequests starts to the stems in the
// track's stem buffers: the launch on the message thread (a load from the session's stem cache, or
// a separation by the backend), the result's handling there (the cache write, the selected
// combination, the stems' chop analyses) and the install on the audio thread, which swaps the
// stems into the track's buffers and hands what they held to the free bins. Also the stem cache's
// write queue and its completion into the session's stem-cache table.
//
// Threads: startSeparation, the install and progress tasks and the write completion's check run
// on the audio thread; the launch, the result handler, the write queue and the table on the
// message thread; the job threads read only their own copies and the track's live stem generation.
// The source a separation reads is the track's published audio (a reader's hold that the audio
// thread never frees), so no swap of the track's audio can pull it from under the copy.
class StemJobs : private StemJobsParts
{
public:
    using Parts = StemJobsParts;

    StemJobs (const EngineCore& core, const VoiceSet& voices, const Parts& parts);
    ~StemJobs();

    // Makes the backend of every job; by default the installed stem helper's. Message thread,
    // before the first job (tests point it at a private product folder).
    StemSeparation::BackendFactory backendFactory;

    // Message thread: stops the job, writer and their threads (the engine's teardown).
    void stopAll();

    // Audio thread: the install task of a job's result, which the result handler adds.
    void install (StemJobResult& result) noexcept;

    // Audio thread (the block entry): turns one of the track's stem buffers round in time when
    // none is being turned. The job copies the buffer's samples through a hold on them (the
    // buffer is made shared first), so no swap or release on the audio thread meets the copy.
    void maybeStartStemReorient (int track, int buffer) noexcept;

    // Audio thread (the block entry): builds the track's wanted combination from the stems it
    // holds, when no build runs and its buffer is free; the build reads the stems through holds on
    // their shared samples, and the track does not switch until the build is installed.
    void maybeStartStemComboBuild (int track, int code) noexcept;

    // Message thread: queues again the cache writes that failed (a full disk, a folder that may
    // not be written) for tracks whose stems are still the ones kept; space may be back.
    void retryUnsavedCacheWrites();

    // Message thread: the track folder the running cache write fills, and its track (-1 none).
    juce::String writingFolder;
    int writingTrack = -1;

private:
    struct Launch
    {
        int track = 0;
        int64_t stemGeneration = 0;
        double sourceRate = 0.0;
        StemTrackFormat format;
    };

    bool startSeparation (const StemSeparationRequest& request) noexcept;   // audio thread
    void launch (const Launch& launch);                                      // message thread
    StemJobThread::Job makeJob (const Launch& launch);
    void handleResult (StemJobResult result);                                // message thread
    void recordFailure (const StemJobResult& result);                        // message thread
    void queueCacheWrite (const StemJobResult& result);
    void queueChopAnalyses (StemJobResult& result);
    void installStems (StemJobResult& result) noexcept;
    void applySelectionOfHiddenTrack (int track) noexcept;
    void dispose (StemJobResult& result) noexcept;
    void publishStatus (int track, int stemStatus, int progress) noexcept;

    bool shareStemBuffers (int track, std::initializer_list<juce::AudioBuffer<float>*> buffers) noexcept;
    void launchReorient (int track, int buffer, int64_t generation, const float* samples);   // message thread
    void installReorient (StemReorientThread::Result& result) noexcept;                      // audio thread
    void buildCombination();                                                                 // message thread
    void installCombination (StemComboBuildResult& result) noexcept;                         // audio thread

    // Message thread: queues an install for the audio thread; one the full task ring refuses is
    // queued again shortly, until the ring takes it (a lost install would keep its job's marker
    // set, and no job of its kind would start again).
    template <typename Install>
    void queueInstall (DelayedCall& retry, Install install);

    void launchNextCacheWriteIfIdle();                                        // message thread
    void handleWriteResult (StemCacheWriteThread::Result result);
    void completeWrite (const StemCacheWriteThread::Result& result, bool stillApplies);
    bool isFolderOfAnyRecord (const juce::String& folderPath) const;
    void dropRefusedCacheRecord (int track, const juce::String& why);   // message thread

    SessionModel& session;
    SessionStatus& status;
    EnginePosts& posts;
    std::array<TrackRealtimeState, numTracks>& tracks;
    const int& activeTrack;

    // The reorientation and the combination build in flight (audio thread; track -1 none).
    struct ReorientMarker { int track = -1, buffer = -1, comboCode = -1; };
    ReorientMarker reorienting;
    int comboTrack = -1;
    StemComboBuildRequest comboRequest;          // written before the build's post, read by the build
    PerStemInCodeOrder<const float*> comboSamples {}; // the stems' shared samples

    // Message thread.
    std::unique_ptr<juce::Thread> separationThread, cacheLoadThread;
    std::unique_ptr<StemReorientThread> reorientThread;
    DelayedCall reorientInstallRetry, combinationInstallRetry;
    std::array<double, numTracks> launchedSourceRate {};
    std::array<bool, numTracks> cacheOfAnotherModel {};   // the track's next launch passes its cache by
    std::deque<StemCacheWriteRequest> writeQueue;
    std::array<StemCacheWriteRequest, numTracks> unsavedWrites;   // a failed write's stems, unscaled, until retried or replaced
    std::unique_ptr<StemCacheWriteThread> writeThread;
    bool writeRunning = false;

    JUCE_DECLARE_NON_COPYABLE (StemJobs)
};
