#pragma once

#include "engine/voice/FixedFifo.h"

#include "core/TrackCount.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>

struct SessionStatus;
struct TrackRealtimeState;

// One track waiting for its stems, with what its result must still match when it arrives.
struct StemSeparationRequest
{
    int track = -1;
    int64_t stemGeneration = 0;
    int32_t audioGeneration = 0;
};

// The queue side of stem separation: which tracks wait for their stems, which one is being
// separated, and the separations the stem jobs asked to start again once the track audio jobs are
// done. The separation itself is started through `startSeparation`, which the separation code
// installs; until then requests wait in the queue.
//
// Threads: the queue, `separatingTrack` and every method run on the audio thread (tasks and the
// block entry). The deferred flags are atomics: the stem jobs set them from the message thread and
// the audio thread takes them. The stem status and progress are atomics of the session status.
class StemSeparationRequests
{
public:

    // Reads the tracks' audio and generations (a cancel raises the stem generation), reports
    // through the stem status of `status`, and asks `importsQueued` whether imports wait for their
    // turn: deferred starts let them go first.
    StemSeparationRequests (std::array<TrackRealtimeState, numTracks>& trackStates, SessionStatus& sessionStatus,
                            std::function<bool()> importsQueuedCheck) noexcept
        : tracks (trackStates), status (sessionStatus), importsQueued (std::move (importsQueuedCheck))
    {
    }

    // Starts (or queues behind the running one) the separation of a track that has audio at a
    // known rate, when separation is available: status 1, progress 0. A track that waits already
    // keeps its one place with the newest generation. Otherwise nothing.
    void queueStartStemSeparation (int track) noexcept;

    // A request for the track's stems, a view's or a command's, which counts as the producer's
    // ask: the track may be separated, not only loaded from the stem cache. `ask` also starts
    // (or queues) the separation; `markAsked` only notes the ask.
    void ask (int track) noexcept;
    void markAsked (int track) noexcept;

    // Withdraws the track's separation when its status is 1: a result still under way is ignored
    // (new stem generation), its queued requests are removed, status and progress go to 0.
    void cancel (int track) noexcept;

    // Any thread: asks for the track's separation to start again after the track audio jobs.
    void deferStart (int track) noexcept;

    // Once no import (running or queued), resample, duplicate or clear is under way: takes every
    // deferred flag and starts those tracks in ascending order.
    void launchDeferred() noexcept;

    // The separation code, when its job for the track ended: starts the next waiting request.
    void separationFinished (int track) noexcept;

    bool isWaitingOrRunning (int track) const noexcept;

    // Starts the job of a request (from the audio thread); false when it could not start.
    std::function<bool (const StemSeparationRequest&)> startSeparation;

    FixedFifo<StemSeparationRequest, numTracks> queue;
    int separatingTrack = -1;
    std::array<std::atomic<bool>, numTracks> deferredStarts {};

private:
    // Starts the first waiting request whose track's stems were not reset since; drops the others.
    void startNextIfIdle() noexcept;
    // The separation of separatingTrack starts: it waits for nothing, the queue's tracks for it.
    void noteWhatTheQueueWaitsFor() noexcept;
    bool renewWaiting (const StemSeparationRequest& request) noexcept;

    std::array<TrackRealtimeState, numTracks>& tracks;
    SessionStatus& status;
    const std::function<bool()> importsQueued;
};
