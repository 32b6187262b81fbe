/*
 * Moves chop analyses from two waiting lists through worker threads and into the session's chop
 * points. In each queue the thread pointer doubles as the busy mark: a launch does nothing while
 * it is set, so finished and withdrawn jobs must give up their thread before the next launch is
 * tried. A track result builds a completely new set of points, while a stem result makes an extra
 * trip over the audio thread and is then merged into the set already stored. Most paths that
 * finish or drop work end with a launch attempt, which is what keeps the queues moving.
 */
#include "ChopAnalysisJobs.h"

#include "engine/voice/EnginePosts.h"
#include "engine/voice/SharedTrackAudio.h"
#include "engine/voice/StemPlaybackModes.h"
#include "TrackAudioSwaps.h"
#include "engine/voice/TrackRealtimeState.h"

#include "audio/MonoMix.h"
#include "core/SessionModel.h"
#include "core/SessionStatus.h"
#include "core/StemTable.h"
#include "core/ThreadReaper.h"
#include "stems/StemComboBuild.h"

#include <algorithm>

namespace
{
bool isLockedOrFrozen (const ChopPoint& point) noexcept { return point.locked || point.frozen; }

// The length of the list bounds the copy, so the ranked array must hold at least as many entries
// as a ChopPointList.
void copyRanking (ChopPointList& out, const TavikChopAnalysis::RankedPoint (&points)[TavikChopAnalysis::numRankedPoints]) noexcept
{
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = ChopAnalysisJobs::toChopPoint (points[i]);
}
}

// Keeps references only and starts nothing, so the session, status, track states, audio, rate,
// swaps and posts must all outlive this object.
ChopAnalysisJobs::ChopAnalysisJobs (const EngineCore& engineCore, const std::array<TrackRealtimeState, numTracks>& trackStates,
                                    const SharedTrackAudio& trackAudio, const std::atomic<float>& rate,
                                    TrackAudioSwaps& swaps) noexcept
    : session (engineCore.session), status (engineCore.status), tracks (trackStates), sharedAudio (trackAudio),
      engineSampleRate (rate), audioSwaps (swaps), posts (engineCore.posts)
{
}

ChopAnalysisJobs::~ChopAnalysisJobs()
{
    // The workers have to end while the handlers and generations their results depend on still
    // exist.
    stopAll();
}

// Both queues write their points through here. The index must already be clamped, and the refresh
// comes second so that it sees the points just stored.
void ChopAnalysisJobs::storeChopPoints (int track, const Model::ChopPoints& points)
{
    session.tracks[(size_t) track].chopPoints.store (points);
    audioSwaps.refreshState();
}

//==============================================================================
bool ChopAnalysisJobs::queueStartChopAnalysis (int track)
{
    return posts.toMessageThread ([this, track] { enqueueChopAnalysis (track); });
}

bool ChopAnalysisJobs::queueStopAllAnalysisThreads (int track)
{
    // Reaches only this track's entries in the track queue; other tracks and the whole stem queue
    // carry on.
    return posts.toMessageThread ([this, track] { removeQueuedChopAnalyses (track); });
}

bool ChopAnalysisJobs::queueRestartRunningChopAnalysis (int track)
{
    return posts.toMessageThread ([this, track] { restartRunningChopAnalysis (track); });
}

//==============================================================================
bool ChopAnalysisJobs::isTrackJobPending (int track) const
{
    // A running track has already been taken off the queue, so the running job and the waiting
    // entries must both be checked.
    return chopAnalysisTrack == track
        || std::find (chopAnalysisQueue.begin(), chopAnalysisQueue.end(), track) != chopAnalysisQueue.end();
}

void ChopAnalysisJobs::setRunningFlags (bool running, int track)
{
    // These are two separate writes, so a reader on another thread can briefly see the new flag
    // beside the old track number.
    status.jobs.chopAnalysisRunning.exchange (running);
    status.analysingTrack.exchange (track);
}

void ChopAnalysisJobs::enqueueChopAnalysis (int track)
{
    if (isTrackJobPending (track))
        return;

    chopAnalysisQueue.push_back (track);
    // Raised already while the track only waits behind another. If the launch below finds nothing
    // it can analyse, it lowers the flag again.
    status.jobs.chopAnalysisRunning.exchange (true);
    launchNextChopAnalysisIfIdle();
}

// Works through the queue until one track yields a job, and starts at most one thread per call.
// Tracks still waiting are picked up when that job completes or is removed.
void ChopAnalysisJobs::launchNextChopAnalysisIfIdle()
{
    if (chopAnalysisThread != nullptr)
        return;

    while (! chopAnalysisQueue.empty())
    {
        // The queue holds numbers as they were passed in; clamping here keeps the lookups below
        // within the track arrays.
        const auto track = SessionModel::clampTrack (chopAnalysisQueue.front());
        chopAnalysisQueue.pop_front();

        // The audio as last installed, held for the mix whatever the audio thread swaps meanwhile.
        const auto audio = sharedAudio.snapshot (track);

        if (! audio.hasPlayableAudio())
            continue;   // no audio: skipped without a message

        std::vector<float> mono;

        // The mix can be a large allocation. It is made before the generation, flags or running
        // track change, so a failure leaves nothing to undo.
        try
        {
            mono = MonoMix::of (*audio.playable);
        }
        catch (const std::bad_alloc&)
        {
            // A track whose mix does not fit in memory is dropped like one without audio, and the
            // next one gets its chance.
            continue;
        }

        // The handler carries this number back. If a launch makes it 7 and a removal then raises
        // it to 8, a late result still carrying 7 is refused.
        const auto generation = ++chopAnalysisGeneration;
        chopAnalysisHandler = posts.guard ([this, track, generation] (Result result)
        {
            handleChopAnalysisComplete (track, generation, result);
        });

        setRunningFlags (true, track);
        chopAnalysisTrack = track;
        // Read at launch because the track may be turned round before the result arrives, and the
        // points are marked with the direction noted here.
        chopAnalysisAudioReversed = session.tracks[(size_t) track].reverse.isReversed.load();

        const auto rate = (double) engineSampleRate.load();
        chopAnalysisThread = std::make_unique<ChopAnalysisThread> (std::move (mono), chopAnalysisHandler, rate,
                                                                   (double) audio.facts.fileSampleRate);
        chopAnalysisThread->startThread();
        return;
    }

    // Reached only when the queue ran out without a launch. The running flag is lowered nowhere
    // else in this class, so removing the last waiting track must also lead here.
    chopAnalysisTrack = -1;
    setRunningFlags (false, -1);
}

void ChopAnalysisJobs::handleChopAnalysisComplete (int track, uint64_t generation, Result result)
{
    // Refuses results of withdrawn jobs. Without this test a late result could overwrite newer
    // points and stop the thread of the job that followed it.
    if (generation != chopAnalysisGeneration || chopAnalysisThread == nullptr)
        return;

    track = SessionModel::clampTrack (track);

    if (result.succeeded && ! result.cancelled)
    {
        // The mode is read now rather than at launch, so a change made during the analysis decides
        // which ranking becomes the working points.
        const auto chopMode = session.tracks[(size_t) track].chopMode.chopMode.load();
        // Builds on a default value, so earlier stem rankings and locked or frozen points do not
        // carry over.
        storeChopPoints (track, makeTrackChopPoints (result, chopMode, chopAnalysisAudioReversed));
    }

    // Failed and cancelled jobs come through here too, leaving the stored points alone. The
    // release must precede the launch, which returns at once while the thread pointer is set.
    releaseTrackThread();
    launchNextChopAnalysisIfIdle();
}

void ChopAnalysisJobs::releaseTrackThread()
{
    ThreadReaper::stopWithin (chopAnalysisThread, stopTimeoutMs);
    chopAnalysisTrack = -1;
}

void ChopAnalysisJobs::removeQueuedChopAnalyses (int track)
{
    chopAnalysisQueue.erase (std::remove (chopAnalysisQueue.begin(), chopAnalysisQueue.end(), track), chopAnalysisQueue.end());

    // The test for -1 keeps a call with track -1 from matching the idle marker.
    if (chopAnalysisTrack != -1 && chopAnalysisTrack == track)
    {
        // Cancelling first lets the thread break off early instead of using up the stop timeout on
        // a full analysis.
        if (chopAnalysisThread != nullptr)
            chopAnalysisThread->requestCancel();

        ThreadReaper::stopWithin (chopAnalysisThread, stopTimeoutMs);

        // A result the thread may already have posted is ignored.
        ++chopAnalysisGeneration;
        chopAnalysisTrack = -1;
    }

    // Needed even when only waiting entries were removed: with no thread and an empty queue, this
    // call lowers the running flag.
    launchNextChopAnalysisIfIdle();
}

void ChopAnalysisJobs::restartRunningChopAnalysis (int track)
{
    if (chopAnalysisTrack == -1 || chopAnalysisTrack != track)
        return;

    // The removal may itself launch the next waiting track. With track 0 running and track 1
    // waiting, restarting 0 starts 1 and puts 0 behind it.
    removeQueuedChopAnalyses (track);
    enqueueChopAnalysis (track);
}

//==============================================================================
void ChopAnalysisJobs::queueStemChopAnalysis (int track, int stemCode, uint64_t stemGeneration, std::vector<float>&& mono,
                                              double sampleRate)
{
    // The mix is moved from only when the request is accepted at the end; on every early return
    // the caller's vector keeps its samples.
    if (sampleRate <= 0.0 || mono.empty())
        return;

    track = SessionModel::clampTrack (track);
    const auto& points = session.tracks[(size_t) track].chopPoints.get();

    if (const auto* stem = stemOfCode (stemCode))
    {
        // A ranking already stored for this stem makes another analysis needless. A new track
        // analysis replaces the points and so opens the way again.
        if (points.stemRankingValid[stem->codeIndex()])
            return;
    }
    else if (isStemCombination (stemCode))
    {
        // Stem sets are stored by mask: code 19 less the base of 16 looks for a slot with mask 3.
        for (const auto& slot : points.stemCombos)
            if (slot.mask == stemCode - stemCombinationBase)
                return;
    }
    else
    {
        return;   // not a stem or a set of two or three stems
    }

    // A request already waiting for this track and selection stands as it is, and the new mix is
    // not queued.
    for (const auto& queued : stemChopAnalysisQueue)
        if (queued.track == track && queued.stemCode == stemCode)
            return;

    stemChopAnalysisQueue.push_back ({ track, stemCode, stemGeneration, std::move (mono), sampleRate });
}

void ChopAnalysisJobs::withdrawStemChopAnalyses (int track)
{
    track = SessionModel::clampTrack (track);
    auto& queue = stemChopAnalysisQueue;
    queue.erase (std::remove_if (queue.begin(), queue.end(), [track] (const StemChopAnalysisRequest& r) { return r.track == track; }),
                 queue.end());

    // Its result comes back cancelled, which releases the thread and starts the next request.
    if (stemChopAnalysisThread != nullptr && stemChopAnalysisTrack == track)
        stemChopAnalysisThread->requestCancel();
}

void ChopAnalysisJobs::launchNextStemChopAnalysisIfIdle()
{
    if (stemChopAnalysisThread != nullptr || stemChopAnalysisQueue.empty())
        return;

    // Moved out before the pop, which destroys the front element; this also spares a copy of the
    // samples.
    auto request = std::move (stemChopAnalysisQueue.front());
    stemChopAnalysisQueue.pop_front();

    const auto generation = ++stemChopAnalysisGeneration;
    // Two counters travel with the result: `generation` identifies this job within the queue,
    // `stemGeneration` identifies the track's stems it was made from. They are checked at
    // different stages.
    stemChopAnalysisHandler = posts.guard ([this, track = request.track, stemCode = request.stemCode,
                                            stemGeneration = request.stemGeneration, generation] (Result result)
    {
        handleStemChopAnalysisComplete (track, stemCode, stemGeneration, generation, result);
    });

    stemChopAnalysisThread = std::make_unique<ChopAnalysisThread> (std::move (request.mono), stemChopAnalysisHandler,
                                                                   request.sampleRate);
    stemChopAnalysisTrack = request.track;
    stemChopAnalysisThread->startThread();
}

void ChopAnalysisJobs::handleStemChopAnalysisComplete (int track, int stemCode, uint64_t stemGeneration, uint64_t generation,
                                                       Result result)
{
    if (generation != stemChopAnalysisGeneration || stemChopAnalysisThread == nullptr)
        return;

    // Stopped before the outcome is looked at, so that every path below finds the queue idle and
    // can launch.
    ThreadReaper::stopWithin (stemChopAnalysisThread, stopTimeoutMs);
    stemChopAnalysisTrack = -1;

    if (result.cancelled || ! result.succeeded)
    {
        launchNextStemChopAnalysisIfIdle();
        return;
    }

    // The audio thread owns the stem generation: it decides whether the result is still current.
    stemResultInFlight = std::make_shared<const Result> (result);
    // The result hops to the audio thread for one comparison and back to the message thread for
    // storing. The next launch from this chain waits until applyStemChopAnalysisResult() has run.
    const auto queued = posts.toAudioThread ([this, shared = stemResultInFlight, track, stemCode, stemGeneration]
    {
        const auto t = SessionModel::clampTrack (track);
        const auto isCurrent = (uint64_t) tracks[(size_t) t].stemGeneration.load() == stemGeneration;

        // Posted back even when the result is out of date, because the receiving side also clears
        // the shared result and starts the next request.
        posts.toMessageThread ([this, shared, track, stemCode, isCurrent]
        {
            applyStemChopAnalysisResult (track, stemCode, isCurrent, *shared);
        });
    });

    // A full task ring loses the result; the queue must not wait for it.
    if (! queued)
        launchNextStemChopAnalysisIfIdle();
}

void ChopAnalysisJobs::applyStemChopAnalysisResult (int track, int stemCode, bool isCurrent, const Result& result)
{
    const auto canonical = StemPlaybackModes::normaliseStemMode (stemCode);

    // Only codes that normalisation leaves unchanged go further, so storeStemRanking() can take
    // what is not a single stem to be a set.
    if (! isCurrent || canonical == 0 || canonical != stemCode)
    {
        stemResultInFlight.reset();
        launchNextStemChopAnalysisIfIdle();
        return;
    }

    track = SessionModel::clampTrack (track);
    auto& record = session.tracks[(size_t) track];
    // A working copy: the ranking and the working points change together and reach the session in
    // one store.
    auto points = record.chopPoints.get();

    storeStemRanking (points, stemCode, result);

    // If the track plays another selection, or has no valid analysis of its own, the ranking is
    // only kept for later and the working points stay.
    if (StemPlaybackModes::normaliseStemMode (record.stemMode.stemMode.load()) == stemCode && points.analysisValid)
        rederiveWorkingPoints (points, stemCode, record.chopMode.chopMode.load());

    storeChopPoints (track, points);
    stemResultInFlight.reset();
    launchNextStemChopAnalysisIfIdle();
}

//==============================================================================
void ChopAnalysisJobs::stopAll()
{
    // Emptied first, so that nothing is left to launch while the threads are being stopped.
    chopAnalysisQueue.clear();

    if (chopAnalysisThread != nullptr)
        chopAnalysisThread->requestCancel();

    ThreadReaper::stopWithin (chopAnalysisThread, stopTimeoutMs);
    ++chopAnalysisGeneration;
    chopAnalysisTrack = -1;

    if (stemChopAnalysisThread != nullptr)
    {
        stemChopAnalysisThread->requestCancel();
        ThreadReaper::stopWithin (stemChopAnalysisThread, stopTimeoutMs);
        stemChopAnalysisTrack = -1;
    }

    ++stemChopAnalysisGeneration;
    stemChopAnalysisQueue.clear();
}

//==============================================================================
ChopPoint ChopAnalysisJobs::toChopPoint (const TavikChopAnalysis::RankedPoint& point) noexcept
{
    ChopPoint chop;
    chop.positionPercent = (double) point.positionPercent;
    chop.originalPositionPercent = (double) point.positionPercent;
    chop.priority = point.priority;
    return chop;
}

Model::ChopPoints ChopAnalysisJobs::makeTrackChopPoints (const Result& result, int chopMode, bool reversed) noexcept
{
    Model::ChopPoints points;
    copyRanking (points.transientRanking, result.transientPoints);
    copyRanking (points.spaceyRanking, result.spaceyPoints);
    // Both rankings are kept beside the working points, so rederiveWorkingPoints() can later
    // switch between them without a new analysis.
    points.points = chopMode == Model::ChopMode::spacey ? points.spaceyRanking : points.transientRanking;
    points.numRealTransients = result.numRealTransients;
    points.numRealSpaceyPoints = result.numRealSpaceyPoints;
    points.analysisValid = true;
    points.mirroredForReverse = reversed;
    return points;
}

void ChopAnalysisJobs::storeStemRanking (Model::ChopPoints& points, int stemCode, const Result& result) noexcept
{
    if (const auto* stem = stemOfCode (stemCode))
    {
        const auto s = stem->codeIndex();
        copyRanking (points.stemTransientRankings[s], result.transientPoints);
        copyRanking (points.stemSpaceyRankings[s], result.spaceyPoints);
        points.stemNumRealTransients[s] = result.numRealTransients;
        points.stemNumRealSpacey[s] = result.numRealSpaceyPoints;
        // From now on queueStemChopAnalysis() turns down requests for this stem.
        points.stemRankingValid[s] = true;
        return;
    }

    const auto mask = stemCode - stemCombinationBase;
    auto& slots = points.stemCombos;
    auto chosen = slots.end();

    // Looking for the same mask first keeps each set in a single slot, so a repeated analysis
    // overwrites its old entry instead of pushing out another set.
    chosen = std::find_if (slots.begin(), slots.end(), [mask] (const StemComboRanking& slot) { return slot.mask == mask; });

    if (chosen == slots.end())
        chosen = std::find_if (slots.begin(), slots.end(), [] (const StemComboRanking& slot) { return slot.mask == 0; });

    // All slots are taken by other sets. With stamps 5, 3 and 9, the slot stamped 3 is
    // overwritten.
    if (chosen == slots.end())
        chosen = std::min_element (slots.begin(), slots.end(), [] (const StemComboRanking& a, const StemComboRanking& b)
        {
            return a.lastUse < b.lastUse;   // the first of equal stamps wins
        });

    chosen->mask = mask;
    copyRanking (chosen->transientRanking, result.transientPoints);
    copyRanking (chosen->spaceyRanking, result.spaceyPoints);
    chosen->numRealTransients = result.numRealTransients;
    chosen->numRealSpaceyPoints = result.numRealSpaceyPoints;
    const auto stamp = (unsigned int) points.comboStamp + 1u;   // unsigned: wraps instead of overflowing
    points.comboStamp = (int) stamp;
    chosen->lastUse = stamp;
}

void ChopAnalysisJobs::rederiveWorkingPoints (Model::ChopPoints& points, int stemCode, int chopMode) noexcept
{
    const auto spacey = chopMode == Model::ChopMode::spacey;
    // The full mix's ranking is the fallback, used when the selected stem or set has no stored
    // ranking.
    const ChopPointList* source = spacey ? &points.spaceyRanking : &points.transientRanking;

    if (const auto* stem = stemOfCode (stemCode))
    {
        const auto s = stem->codeIndex();

        if (points.stemRankingValid[s])
            source = spacey ? &points.stemSpaceyRankings[s] : &points.stemTransientRankings[s];
    }
    else
    {
        // The test for zero matters because free slots have mask 0, which a code equal to the base
        // would otherwise match.
        for (const auto& slot : points.stemCombos)
            if (slot.mask != 0 && slot.mask == stemCode - stemCombinationBase)
                source = spacey ? &slot.spaceyRanking : &slot.transientRanking;
    }

    // Copied, so the kept points are woven into the working list while the stored ranking stays as
    // analysed.
    auto derived = *source;

    // Each kept point takes the place of the least important entry that is not kept itself.
    for (const auto& working : points.points)
    {
        if (! isLockedOrFrozen (working))
            continue;

        auto least = derived.end();

        // A higher number means less important, and the first of equals is taken. With priorities
        // 1, 4 and 2, the first kept point replaces 4; being locked or frozen it cannot be chosen
        // again, so a second one replaces 2.
        for (auto it = derived.begin(); it != derived.end(); ++it)
            if (! isLockedOrFrozen (*it) && (least == derived.end() || it->priority > least->priority))
                least = it;

        // Every entry is now a kept point, so there is no room for more.
        if (least == derived.end())
            break;

        *least = working;
    }

    // Replacement goes by priority and leaves positions out of order, so sorting has to come last.
    sortChopPointsByPosition (derived);
    points.points = derived;
}
