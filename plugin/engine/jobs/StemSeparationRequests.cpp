/*
 * Stem separation requests wait in a queue with at most one entry per track, and one separation
 * runs at a time. Each request is stamped with the track's stem and audio generations, then passes
 * from the queue to the startSeparation callback. separatingTrack marks the running job until
 * separationFinished releases it and starts the next. Session status is updated along the way, so
 * a waiting track can show which track it waits for.
 */
#include "StemSeparationRequests.h"

#include "engine/voice/TrackRealtimeState.h"

#include "core/SessionStatus.h"

void StemSeparationRequests::queueStartStemSeparation (int track) noexcept
{
    track = juce::jlimit (0, numTracks - 1, track);
    const auto& state = tracks[(size_t) track];

    // Refusing here leaves the track's status and any waiting request as they were.
    if (! status.stemEngineAvailable.load() || ! state.hasPlayableAudio() || state.audioSampleRate <= 0.0f)
        return;

    // A track that waits keeps its place, for the audio it holds now; one whose job runs waits
    // again behind it (its job may be separating audio the track no longer holds).
    const StemSeparationRequest request { track, state.stemGeneration.load(), state.audioGeneration.load() };

    if (! renewWaiting (request) && ! queue.push (request))
        return;   // cannot happen: one entry per track at most

    // Set before startNextIfIdle, which may start this request at once and mark it failed; writing
    // these later would hide that failure.
    status.jobs.stemSeparationStatus[(size_t) track] = JobFlags::stemsRunning;
    status.jobs.stemSeparationProgress[(size_t) track] = 0;
    status.jobs.stemWaitingFor[(size_t) track] = separatingTrack >= 0 && separatingTrack != track ? separatingTrack + 1 : JobFlags::stemWaitNone;
    startNextIfIdle();
}

bool StemSeparationRequests::renewWaiting (const StemSeparationRequest& request) noexcept
{
    bool found = false;
    const auto waiting = queue.size();

    // The size is taken beforehand because every pass pops the front and pushes it to the back.
    // One full turn restores the order: renewing track 4 in 1, 4, 6 gives 1, 4, 6 again, with new
    // generations for 4.
    for (size_t i = 0; i < waiting; ++i)
    {
        StemSeparationRequest entry;
        queue.pop (entry);

        if (entry.track == request.track)
        {
            entry = request;
            found = true;
        }

        queue.push (entry);
    }

    return found;
}

void StemSeparationRequests::ask (int track) noexcept
{
    // The mark stays set even when the start below is refused.
    markAsked (track);
    queueStartStemSeparation (track);
}

void StemSeparationRequests::markAsked (int track) noexcept
{
    status.jobs.stemsRequested[(size_t) juce::jlimit (0, numTracks - 1, track)] = true;
}

void StemSeparationRequests::cancel (int track) noexcept
{
    track = juce::jlimit (0, numTracks - 1, track);
    auto& jobs = status.jobs;

    // Waiting tracks carry stemsRunning too, so this lets both waiting and running ones through.
    if (jobs.stemSeparationStatus[(size_t) track].load() != JobFlags::stemsRunning)
        return;

    // Makes the track's earlier requests stale. separatingTrack is left alone, so a running job
    // holds its slot until separationFinished.
    tracks[(size_t) track].stemGeneration.fetch_add (1);

    // Keeps every other track's request in its order.
    const auto waiting = queue.size();

    for (size_t i = 0; i < waiting; ++i)
    {
        StemSeparationRequest request;
        queue.pop (request);

        if (request.track != track)
            queue.push (request);
    }

    jobs.stemSeparationStatus[(size_t) track] = JobFlags::stemsNone;
    jobs.stemSeparationProgress[(size_t) track] = 0;
    jobs.stemWaitingFor[(size_t) track] = JobFlags::stemWaitNone;
}

void StemSeparationRequests::deferStart (int track) noexcept
{
    deferredStarts[(size_t) juce::jlimit (0, numTracks - 1, track)] = true;
}

void StemSeparationRequests::launchDeferred() noexcept
{
    const auto& jobs = status.jobs;

    // Returns before the flags are taken, so the deferred starts survive for a later call.
    if (jobs.importRunning.load() || jobs.resampleRunning.load() || jobs.trackDuplicateRunning.load()
        || jobs.trackClearRunning.load() || importsQueued())
        return;

    std::array<bool, numTracks> flagged {};

    // Exchange reads and clears in one step, so a start deferred just afterwards is kept for the
    // next call. Repeated deferrals of one track become one start.
    for (int t = 0; t < numTracks; ++t)
        flagged[(size_t) t] = deferredStarts[(size_t) t].exchange (false);

    for (int t = 0; t < numTracks; ++t)
        if (flagged[(size_t) t])
            queueStartStemSeparation (t);
}

void StemSeparationRequests::separationFinished (int track) noexcept
{
    if (separatingTrack == track)
        separatingTrack = -1;

    startNextIfIdle();
}

bool StemSeparationRequests::isWaitingOrRunning (int track) const noexcept
{
    return separatingTrack == track
        || queue.containsMatch ([track] (const StemSeparationRequest& r) { return r.track == track; });
}

void StemSeparationRequests::startNextIfIdle() noexcept
{
    if (separatingTrack != -1 || ! startSeparation || queue.isEmpty())
        return;

    StemSeparationRequest next;

    // A request whose track's stems were reset since it was made has nothing left to separate.
    do
    {
        // A request stamped 7 is dropped once its track's generation is 8.
        if (! queue.pop (next))
            return;
    }
    while (next.stemGeneration != tracks[(size_t) juce::jlimit (0, numTracks - 1, next.track)].stemGeneration.load());

    // Must precede the call below, which uses separatingTrack as an array index.
    separatingTrack = next.track;
    noteWhatTheQueueWaitsFor();

    if (! startSeparation (next))
    {
        separatingTrack = -1;
        auto& jobs = status.jobs;
        jobs.stemSeparationStatus[(size_t) next.track] = JobFlags::stemsFailed;
        jobs.stemSeparationProgress[(size_t) next.track] = 0;
    }
}

void StemSeparationRequests::noteWhatTheQueueWaitsFor() noexcept
{
    auto& waitingFor = status.jobs.stemWaitingFor;
    waitingFor[(size_t) separatingTrack] = JobFlags::stemWaitNone;
    const auto waiting = queue.size();

    for (size_t i = 0; i < waiting; ++i)
    {
        StemSeparationRequest entry;
        queue.pop (entry);

        // Stored as track plus one: waiting for track 2 is written as 3.
        if (entry.track != separatingTrack)
            waitingFor[(size_t) juce::jlimit (0, numTracks - 1, entry.track)] = separatingTrack + 1;

        queue.push (entry);
    }
}
