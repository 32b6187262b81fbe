#pragma once

#include "engine/voice/EngineCore.h"
#include "StemChopAnalysisRequest.h"
#include "engine/voice/TrackAudioSnapshot.h"

#include "audio/ChopAnalysisThread.h"
#include "core/ChopPoints.h"
#include "core/TrackCount.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

class EnginePosts;
class SessionModel;
class SharedTrackAudio;
class TrackAudioSwaps;
struct SessionStatus;
struct TrackRealtimeState;

// The engine's two queues of chop analyses, one job at a time per queue, each on its own
// ChopAnalysisThread: the track queue analyses a track's full mix and replaces its chop points;
// the stem queue analyses stem mixes and stores them as stem or stem-set rankings, re-deriving the
// working points when the track plays that stem selection. Results are stored without undo.
//
// Threads: everything here belongs to the message thread, except the queue* posts (any thread)
// and the stem result's comparison of the stem generation, a task on the audio thread, which owns
// that counter. A track's audio is read only through its shared snapshot (SharedTrackAudio), never
// from the buffers the audio thread swaps. Every launch raises its queue's generation; a result is
// taken only with the current one.
class ChopAnalysisJobs
{
public:
    using Result = TavikChopAnalysis::Result;

    // The jobs read the session's chop settings and store their points there, report through the
    // job flags of `status`, analyse each track's audio as `sharedAudio` holds it at
    // `engineSampleRate`, and compare a stem result's generation with the track's on the audio
    // thread; `audioSwaps` refreshes the serialised state after a store.
    ChopAnalysisJobs (const EngineCore& engineCore, const std::array<TrackRealtimeState, numTracks>& tracks,
                      const SharedTrackAudio& sharedAudio, const std::atomic<float>& engineSampleRate,
                      TrackAudioSwaps& audioSwaps) noexcept;
    ~ChopAnalysisJobs();

    //==============================================================================
    // Any thread: post enqueueChopAnalysis / removeQueuedChopAnalyses / restartRunningChopAnalysis
    // to the message thread. False when the post was dropped.
    bool queueStartChopAnalysis (int track);
    bool queueStopAllAnalysisThreads (int track);
    bool queueRestartRunningChopAnalysis (int track);

    // Message thread: track jobs.
    void enqueueChopAnalysis (int track);
    void launchNextChopAnalysisIfIdle();
    void handleChopAnalysisComplete (int track, uint64_t generation, Result result);
    void removeQueuedChopAnalyses (int track);

    // Message thread: when a job of the track is running, withdraws it and queues the track again,
    // so that audio replaced under it (a new session rate) is analysed after all. A track that is
    // only waiting keeps its place: its mix is made when its turn comes.
    void restartRunningChopAnalysis (int track);

    // Message thread: the track's audio now plays mirrored; its waiting stem requests are dropped
    // and a running stem job of the track is cancelled.
    void withdrawStemChopAnalyses (int track);

    // Message thread: stem jobs. The caller launches after queueing.
    void queueStemChopAnalysis (int track, int stemCode, uint64_t stemGeneration, std::vector<float>&& mono, double sampleRate);
    void launchNextStemChopAnalysisIfIdle();
    void handleStemChopAnalysisComplete (int track, int stemCode, uint64_t stemGeneration, uint64_t generation, Result result);
    void applyStemChopAnalysisResult (int track, int stemCode, bool isCurrent, const Result& result);

    // Message thread, engine teardown: cancels and stops both jobs and empties both queues.
    void stopAll();

    // Message thread: true while a track job is queued or running.
    bool isTrackJobPending (int track) const;

    //==============================================================================
    // The value rules, on plain values.

    // A ranked point as a chop point: unmoved, unlocked, not frozen.
    static ChopPoint toChopPoint (const TavikChopAnalysis::RankedPoint& point) noexcept;

    // A fresh value from a track analysis: both rankings, the working points copied from the
    // ranking of chopMode (spacey, otherwise transient), analysed, and marked reversed or not.
    static Model::ChopPoints makeTrackChopPoints (const Result& result, int chopMode, bool reversed) noexcept;

    // Stores a stem result into points: a single stem's lists (stemCode 1..4) or a stem set's slot
    // (16 + mask): the slot of that mask, else the first free one, else the least recently written.
    static void storeStemRanking (Model::ChopPoints& points, int stemCode, const Result& result) noexcept;

    // Rebuilds the working points from the ranking that stemCode and chopMode select, keeping every
    // locked or frozen point in place of the least important free entry.
    static void rederiveWorkingPoints (Model::ChopPoints& points, int stemCode, int chopMode) noexcept;

    //==============================================================================
    // Track queue (message thread).
    std::unique_ptr<ChopAnalysisThread> chopAnalysisThread;
    std::function<void (Result)> chopAnalysisHandler;
    uint64_t chopAnalysisGeneration = 0;
    int chopAnalysisTrack = -1;
    std::deque<int> chopAnalysisQueue;

    // Stem queue (message thread).
    std::unique_ptr<ChopAnalysisThread> stemChopAnalysisThread;
    std::function<void (Result)> stemChopAnalysisHandler;
    uint64_t stemChopAnalysisGeneration = 0;
    int stemChopAnalysisTrack = -1;
    std::deque<StemChopAnalysisRequest> stemChopAnalysisQueue;

    static constexpr int stopTimeoutMs = 10000;

private:
    void releaseTrackThread();
    void storeChopPoints (int track, const Model::ChopPoints& points);   // without undo, then the state refresh
    void setRunningFlags (bool running, int track);

    SessionModel& session;
    SessionStatus& status;
    const std::array<TrackRealtimeState, numTracks>& tracks;
    const SharedTrackAudio& sharedAudio;
    const std::atomic<float>& engineSampleRate;
    TrackAudioSwaps& audioSwaps;
    EnginePosts& posts;
    bool chopAnalysisAudioReversed = false;   // the running track job's audio plays reversed

    // The stem result on its way through the audio thread: kept here too, so that the audio thread
    // never drops the last reference.
    std::shared_ptr<const Result> stemResultInFlight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopAnalysisJobs)
};
