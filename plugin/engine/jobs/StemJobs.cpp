/*
 * Takes stems from a request to playable buffers. The audio thread captures the track's state, the
 * message thread launches a cache load or a separation, and the result returns through the message
 * thread, which records failures and queues the cache write and the chop analyses, to be installed
 * on the audio thread. Two smaller jobs follow the same round trip: turning a stem buffer round
 * and mixing a combination of stems. Results carry the track's stem generation and are installed
 * only while it is still current. Buffers that an install replaces go to the free bins.
 */
#include "StemJobs.h"

#include "ChopAnalysisJobs.h"
#include "engine/voice/EnginePosts.h"
#include "engine/voice/FreeBins.h"
#include "ImportRunner.h"
#include "engine/voice/SharedTrackAudio.h"
#include "engine/voice/StemPlaybackModes.h"
#include "StemSeparationRequests.h"
#include "TrackAudioSwaps.h"
#include "engine/voice/TrackRealtimeState.h"

#include "core/ApplicationPaths.h"
#include "core/SessionModel.h"
#include "core/SessionStatus.h"
#include "core/StemCacheFolders.h"
#include "core/StemTable.h"
#include "stems/StemCacheFiles.h"
#include "stems/StemCacheLoadThread.h"
#include "stems/StemComboBuild.h"
#include "core/ThreadReaper.h"
#include "stems/StemHelperBackend.h"
#include "stems/StemIdentityKey.h"
#include "stems/StemSeparationThread.h"

namespace
{
    constexpr int jobStopTimeoutMs = 10000;
    constexpr int reorientStopTimeoutMs = 5000;
    constexpr int installRetryMs = 5;

    // Asked to end and waited for; one still running after the limit is left to the reaper,
    // never killed. Each job thread holds only its own data and posts through the engine's guard.
    template <typename ThreadType>
    void stopAndDelete (std::unique_ptr<ThreadType>& thread, int timeoutMs = jobStopTimeoutMs)
    {
        if (thread != nullptr)
            ThreadReaper::stopWithin (thread, timeoutMs);
    }

    juce::File stemCacheRoot (const SessionModel& session)
    {
        return session.getSessionChildFile (ApplicationPaths::getStemsFolderName());
    }
}

StemJobs::StemJobs (const EngineCore& core, const VoiceSet& voices, const Parts& parts)
    : StemJobsParts (parts), backendFactory (StemSeparation::makeStemHelperBackend), session (core.session), status (core.status),
      posts (core.posts), tracks (voices.tracks), activeTrack (voices.activeTrack)
{
    // The request queue and the stem modes start the jobs through these callbacks. They capture
    // this object, so none may be called after it is gone.
    stemRequests.startSeparation = [this] (const StemSeparationRequest& request) { return startSeparation (request); };
    stemModes.reorientWanted = [this] (int track, int buffer) { maybeStartStemReorient (track, buffer); };
    stemModes.combinationWanted = [this] (int track, int code) { maybeStartStemComboBuild (track, code); };
}

StemJobs::~StemJobs()
{
    stopAll();
}

// Waits for the threads one after the other, so the limits add up: 10 s each for the separation,
// the cache load and the write and 5 s for the reorientation, at worst 35 s.
void StemJobs::stopAll()
{
    stopAndDelete (separationThread);
    stopAndDelete (cacheLoadThread);

    stopAndDelete (reorientThread, reorientStopTimeoutMs);
    stopAndDelete (writeThread);
    writeQueue.clear();

    for (auto& kept : unsavedWrites)
        kept = {};
    // The stopped write's result may not arrive any more, so the flags that handleWriteResult()
    // would clear are cleared here.
    writeRunning = false;
    status.jobs.stemCacheWriteRunning = false;
}

//==============================================================================
bool StemJobs::startSeparation (const StemSeparationRequest& request) noexcept
{
    // Runs on the audio thread and copies what belongs to it (buffer size, direction, source rate)
    // into the launch, so that launch() need not read it from the message thread. False tells the
    // queue that the post failed.
    const auto track = juce::jlimit (0, numTracks - 1, request.track);
    const auto& state = tracks[(size_t) track];

    Launch launch;
    launch.track = track;
    launch.stemGeneration = state.stemGeneration.load();
    launch.sourceRate = imports.getSourceSampleRate (track);
    launch.format.frames = state.recordedBuffer.getNumSamples();
    launch.format.channels = juce::jmax (1, state.recordedBuffer.getNumChannels());
    // Two rates travel with the job: sourceRate is that of the imported file, while this one is
    // the engine's at this moment and goes with the playable buffer's frame count, which
    // installStems() compares with the stems.
    launch.format.sampleRate = (double) sampleRate.load();
    launch.format.reversed = state.isReversed;

    return posts.toMessageThread ([this, launch] { this->launch (launch); });
}

StemJobThread::Job StemJobs::makeJob (const Launch& launch)
{
    StemJobThread::Job job;
    job.track = launch.track;
    job.format = launch.format;
    job.stemGeneration = launch.stemGeneration;
    job.liveGeneration = &tracks[(size_t) launch.track].stemGeneration;
    job.resultHandler = posts.guard ([this] (StemJobResult result) { handleResult (std::move (result)); });
    job.progressHandler = posts.guard ([this, track = launch.track] (int percent)
    {
        // The outcome of this post is ignored: a lost one only skips a progress step, and a
        // successful install sets 100 itself.
        posts.toAudioThread ([this, track, percent] { status.jobs.stemSeparationProgress[(size_t) track] = juce::jlimit (0, 100, percent); });
    });
    job.turnHandler = posts.guard ([this, track = launch.track] (bool waiting)
    {
        posts.toAudioThread ([this, track, waiting]
        {
            status.jobs.stemWaitingFor[(size_t) track] = waiting ? JobFlags::stemWaitAnotherWindow : JobFlags::stemWaitNone;
        });
    });
    job.backendFactory = backendFactory;
    return job;
}

// Ends in one of four ways: put off, loaded from the cache, refused, or separated. The paths that
// start no thread call handleResult() themselves, because the request queue waits for an install
// whatever the outcome.
void StemJobs::launch (const Launch& launch)
{
    const auto track = launch.track;
    // Only an import is matched by its track; a resampling, duplication or clear puts the job off
    // whichever track it works on.
    const auto& jobs = status.jobs;

    // The track's audio is about to change: separate what it will hold.
    if ((jobs.importRunning.load() && jobs.importTrack.load() == track) || jobs.resampleRunning.load()
        || jobs.trackDuplicateRunning.load() || jobs.trackClearRunning.load())
    {
        StemJobResult deferred;
        deferred.track = track;
        deferred.stemGeneration = launch.stemGeneration;
        deferred.deferred = true;
        handleResult (std::move (deferred));
        return;
    }

    // A new job: the last one's failure is history.
    status.jobs.stemFailures[(size_t) track].set ({});

    // A copy, since the loader takes it over by move; the table keeps its entry.
    auto record = session.stemCacheTable[(size_t) track];
    // Reading the flag also clears it, so it steers one launch. The round is: a load reports stems
    // of another model, handleResult() sets the flag, install() queues the track again, and this
    // launch then skips the cached record.
    const auto byAnotherModel = std::exchange (cacheOfAnotherModel[(size_t) track], false);

    if (record.stemsSaved && ! byAnotherModel)
    {
        // The path comes from a stored record, so it must prove to be a track folder under this
        // session's root before anything in it is deleted.
        if (record.OriginalFile.md5.isNotEmpty() && StemCacheFolders::isTrackFolderPath (record.folderPath, stemCacheRoot (session)))
            StemCacheFiles::deleteLegacyOriginalFiles (juce::File (record.folderPath));

        stopAndDelete (cacheLoadThread);
        cacheLoadThread = std::make_unique<StemCacheLoadThread> (std::move (record), makeJob (launch));
        cacheLoadThread->startThread();
        return;
    }

    // A separation takes minutes of the computer's time: only for a track whose stems the producer
    // asked for in this session. A restored track whose stems are not in the cache waits for that.
    if (! status.jobs.stemsRequested[(size_t) track].load())
    {
        StemJobResult notCached;
        notCached.track = track;
        notCached.stemGeneration = launch.stemGeneration;
        // The most specific reason wins: a refusal text, left by dropRefusedCacheRecord(), comes
        // before stems of another model, and both come before a plain miss.
        notCached.failure = record.refusal.isNotEmpty()
            ? StemFailure { StemFailure::Kind::cacheRefused, record.refusal, "a cached record was refused, and no separation was asked for in this session" }
            : byAnotherModel
            ? StemFailure { StemFailure::Kind::cacheOfAnotherModel, "another model made this track's cached stems",
                            "cached stems of identity " + record.identityKey + ", and no separation was asked for in this session" }
            : StemFailure { StemFailure::Kind::notInCache, "this track's stems are not in the session's stem cache",
                            "no cached stems, and no separation was asked for in this session" };
        handleResult (std::move (notCached));
        return;
    }

    // A copy of the track's source audio, taken through the reader's hold the audio thread publishes.
    juce::AudioBuffer<float> source;

    if (const auto snapshot = sharedAudio.snapshot (track); snapshot.source != nullptr)
        source = *snapshot.source;

    // A source rate of 0 is what the import runner reports for a track without audio.
    if (source.getNumSamples() < 1 || launch.sourceRate <= 0.0)
    {
        StemJobResult failed;
        failed.track = track;
        failed.stemGeneration = launch.stemGeneration;
        failed.failure = { StemFailure::Kind::other, "the track has no audio to separate", "no source audio at the launch" };
        handleResult (std::move (failed));
        return;
    }

    // Kept for queueCacheWrite(), which runs when the separation is done and needs the rate the
    // source had at its launch.
    launchedSourceRate[(size_t) track] = launch.sourceRate;
    stopAndDelete (separationThread);
    separationThread = std::make_unique<StemSeparationThread> (std::move (source), launch.sourceRate, makeJob (launch));
    separationThread->startThread();
}

//==============================================================================
void StemJobs::handleResult (StemJobResult result)
{
    // The order below matters because the result is used up on the way. The cache write copies the
    // stems, the chop analyses move the mono mixes out, and only then does the whole result move
    // into the install task.
    if (result.clearCacheRecord)
        dropRefusedCacheRecord (result.track, result.failure.reason);

    // The separation asked for instead passes the cache by, once.
    if (result.madeByAnotherModel)
        cacheOfAnotherModel[(size_t) juce::jlimit (0, numTracks - 1, result.track)] = true;

    recordFailure (result);

    // Stems loaded from the cache are not written back to it.
    if (! result.fromCache && result.ok && result.vocals.getNumSamples() > 0)
        queueCacheWrite (result);

    if (result.ok)
    {
        // This comes before the analyses are queued, since they look at comboCode and take
        // comboMono away.
        addSelectedCombination (result, StemPlaybackModes::normaliseStemMode (session.getTrack (result.track).stemMode.stemMode.load()));
        queueChopAnalyses (result);
    }

    // From here on only the shared copy is valid, which is why the track is read from it and not
    // from the result.
    auto shared = std::make_shared<StemJobResult> (std::move (result));
    const auto track = shared->track;

    // A lost install would leave the queue waiting for this job for ever: the track then fails.
    if (! posts.toAudioThread ([this, shared] { install (*shared); }))
        posts.toAudioThread ([this, track]
        {
            publishStatus (track, JobFlags::stemsFailed, 0);
            stemRequests.separationFinished (track);
        });
}

void StemJobs::recordFailure (const StemJobResult& result)
{
    const auto track = juce::jlimit (0, numTracks - 1, result.track);

    // A job overtaken by new audio or a cancel has failed nobody; the install ignores it too. A
    // refused load goes on as a separation, whose launch tells the outcome.
    if (! result.failure.failed() || result.separateInstead || tracks[(size_t) track].stemGeneration.load() != result.stemGeneration)
        return;

    // The failure is stored before the count rises, so whoever sees a new count finds the matching
    // text.
    status.jobs.stemFailures[(size_t) track].set (result.failure);
    status.jobs.stemFailureCount[(size_t) track].fetch_add (1);
}

void StemJobs::queueCacheWrite (const StemJobResult& result)
{
    const auto track = result.track;
    const auto snapshot = sharedAudio.snapshot (track);
    // Frames and rate describe the source audio the stems were made from; the stems' own rate
    // travels separately as stemSampleRate.
    const auto frames = snapshot.source != nullptr ? snapshot.source->getNumSamples() : 0;
    const auto rate = launchedSourceRate[(size_t) track];

    if (frames <= 0 || rate <= 0.0 || result.sampleRate <= 0.0)
        return;

    StemCacheWriteRequest request;
    request.track = track;
    request.stemGeneration = result.stemGeneration;
    request.identityKey = makeStemIdentityKey (result.identity);
    request.trackFrames = frames;
    request.trackSampleRate = rate;
    // Copied and not moved, because the result's own buffers still go on to the install. The turn
    // to forward below therefore touches only the copies.
    request.vocals.makeCopyOf (result.vocals);
    request.drums.makeCopyOf (result.drums);
    request.bass.makeCopyOf (result.bass);
    request.other.makeCopyOf (result.other);
    request.stemSampleRate = result.sampleRate;

    // The cache holds forward stems whatever the track's direction.
    if (result.reversed)
        for (auto* stem : { &request.vocals, &request.drums, &request.bass, &request.other })
            reverseStemChannels (*stem);

    unsavedWrites[(size_t) track] = {};   // newer stems of the track: the kept ones are history
    writeQueue.push_back (std::move (request));
    launchNextCacheWriteIfIdle();
}

void StemJobs::queueChopAnalyses (StemJobResult& result)
{
    if (result.sampleRate <= 0.0)
        return;

    // The codes are 1 vocals, 2 drums, 3 other and 4 bass. This differs from the order vocals,
    // drums, bass, other in which the buffers are handled elsewhere in this file, so the last two
    // are easy to swap by mistake.
    const auto generation = (uint64_t) result.stemGeneration;
    chopJobs.queueStemChopAnalysis (result.track, 1, generation, std::move (result.vocalsMono), result.sampleRate);
    chopJobs.queueStemChopAnalysis (result.track, 2, generation, std::move (result.drumsMono), result.sampleRate);
    chopJobs.queueStemChopAnalysis (result.track, 3, generation, std::move (result.otherMono), result.sampleRate);
    chopJobs.queueStemChopAnalysis (result.track, 4, generation, std::move (result.bassMono), result.sampleRate);

    if (isStemCombination (result.comboCode))
        chopJobs.queueStemChopAnalysis (result.track, result.comboCode, generation, std::move (result.comboMono), result.sampleRate);

    chopJobs.launchNextStemChopAnalysisIfIdle();
}

//==============================================================================
void StemJobs::install (StemJobResult& result) noexcept
{
    const auto track = juce::jlimit (0, numTracks - 1, result.track);
    auto& state = tracks[(size_t) track];

    // Released before the generation is checked, so a stale result frees the marker too.
    if (stemRequests.separatingTrack == track)
        stemRequests.separatingTrack = -1;

    status.jobs.stemWaitingFor[(size_t) track] = JobFlags::stemWaitNone;

    if (state.stemGeneration.load() != result.stemGeneration)
    {
        // Stale: the reset or the cancel already set the track's status.
    }
    else if (result.ok)
    {
        installStems (result);
    }
    else if (result.separateInstead)
    {
        // The buffers are given back first, then the track is queued again for a real separation.
        // The early return skips the finishing call at the end, because this track's work goes on.
        dispose (result);
        stemRequests.queueStartStemSeparation (track);
        return;
    }
    else if (result.deferred)
    {
        stemRequests.deferStart (track);
        publishStatus (track, JobFlags::stemsRunning, 0);
    }
    else
    {
        publishStatus (track, JobFlags::stemsFailed, 0);
    }

    // This runs after a successful install too: the swaps have then left the slots' former buffers
    // in the result, and those are what is given back.
    dispose (result);
    stemRequests.separationFinished (-1);
}

void StemJobs::installStems (StemJobResult& result) noexcept
{
    const auto track = juce::jlimit (0, numTracks - 1, result.track);
    auto& state = tracks[(size_t) track];
    const auto& active = state.recordedBuffer;

    // Checked before the first swap, so a mismatch leaves the slots as they were: stems of 44100
    // frames against a playable buffer of 48000 end as failed.
    if (result.vocals.getNumSamples() != active.getNumSamples() || result.vocals.getNumChannels() != active.getNumChannels())
    {
        status.jobs.stemSeparationStatus[(size_t) track] = JobFlags::stemsFailed;
        return;
    }

    // Each stem into the slot of its code; the playing one keeps its buffer. Shared, so that
    // readers (the waveform, the exports, a combination build) can hold them.
    for (const auto& stem : stemTable)
        if (const auto code = stem.code; code != state.stemPlaybackMode)
        {
            // The playing stem is left out because its audio sits in recordedBuffer and not in its
            // slot; maybeStartStemComboBuild() reads it from there as well.
            auto& audio = stemFieldOf (result, stem);
            sharedAudio.adopt (audio);
            std::swap (audio, state.stemBuffers[(size_t) code]);
            state.stemBufferReversed[(size_t) code] = result.reversed;
        }

    // Combinations share the last slot, and stemComboSet names the set it holds. It is filled only
    // while empty, so a combination already there is not overwritten; one that finds no place
    // stays in the result and goes to dispose().
    auto& combination = state.stemBuffers[TrackRealtimeState::numStemBuffers - 1];

    if (isStemCombination (result.comboCode) && result.comboCode != state.stemPlaybackMode
        && result.comboAudio.getNumSamples() == active.getNumSamples()
        && result.comboAudio.getNumChannels() == active.getNumChannels() && combination.getNumSamples() == 0)
    {
        sharedAudio.adopt (result.comboAudio);
        std::swap (result.comboAudio, combination);
        state.stemComboSet = result.comboCode;
        state.stemBufferReversed[TrackRealtimeState::numStemBuffers - 1] = result.reversed;
    }

    // Makes a combination build that is under way stale: if it was requested at 7,
    // installCombination() now finds 8 and drops its mix.
    state.stemChangeCounter.fetch_add (1);
    audioSwaps.publishTrackAudio (track);
    publishStatus (track, JobFlags::stemsDone, 100);
    status.jobs.stemsReady[(size_t) track] = true;

    // Requests of this track made for these same stems are served.
    const auto waiting = stemRequests.queue.size();

    // The count was taken before the loop, so each waiting request is looked at once although the
    // kept ones go back in. With requests for tracks 2, 5 and 2, all of the current generation, an
    // install for track 2 leaves only the one for 5.
    for (size_t i = 0; i < waiting; ++i)
    {
        StemSeparationRequest request;
        stemRequests.queue.pop (request);

        if (request.track != track || request.stemGeneration != state.stemGeneration.load())
            stemRequests.queue.push (request);
    }

    if (track != activeTrack)
        applySelectionOfHiddenTrack (track);
}

void StemJobs::applySelectionOfHiddenTrack (int track) noexcept
{
    auto& state = tracks[(size_t) track];
    const auto code = StemPlaybackModes::normaliseStemMode (session.getTrack (track).stemMode.stemMode.load());
    // Negative when the selection has no buffer to play from.
    const auto buffer = StemPlaybackModes::bufferOf (state, code);

    // The selection is applied only when it is not playing yet and its buffer matches the playable
    // audio in length and direction. Otherwise the track goes on playing what it had, and its
    // spare buffers are discarded below all the same, as no reorientation is asked for here.
    if (code != state.stemPlaybackMode && buffer >= 0
        && state.stemBuffers[(size_t) buffer].getNumSamples() == state.recordedBuffer.getNumSamples()
        && state.stemBufferReversed[(size_t) buffer] == state.isReversed)
        stemModes.applyStemPlaybackMode (track, code);

    // A track nobody shows keeps only what it plays (and its full mix).
    stemModes.discardTrackStemBuffers (track);
}

void StemJobs::dispose (StemJobResult& result) noexcept
{
    for (auto* buffer : { &result.vocals, &result.drums, &result.bass, &result.other, &result.comboAudio })
        freeBins.parkOrRelease (*buffer);

    // Swapping with an empty temporary gives up the memory itself; clear() would keep the
    // capacity.
    for (auto* vector : { &result.vocalsMono, &result.drumsMono, &result.bassMono, &result.otherMono, &result.comboMono })
        if (! freeBins.park (*vector))
            std::vector<float>().swap (*vector);   // every bin taken: freed here, as a last resort
}

void StemJobs::publishStatus (int track, int stemStatus, int progress) noexcept
{
    status.jobs.stemSeparationStatus[(size_t) track] = stemStatus;
    status.jobs.stemSeparationProgress[(size_t) track] = progress;
}

//==============================================================================
void StemJobs::launchNextCacheWriteIfIdle()
{
    // Goes round again only after a dropped request: starting a write sets writeRunning, which
    // ends the loop, so one write runs at a time.
    while (! writeRunning && ! writeQueue.empty())
    {
        auto request = std::move (writeQueue.front());
        writeQueue.pop_front();

        // The writer makes the root itself, from the session folder's handle.
        const auto sessionFolder = ApplicationPaths::getOrCreateSessionFolder (session);

        if (sessionFolder == juce::File())
            continue;   // no cache can be made: the request is dropped

        const auto root = sessionFolder.getChildFile (ApplicationPaths::getStemsFolderName());

        const auto& record = session.getTrack (request.track);
        const auto folder = root.getChildFile (makeStemTrackFolderName (request.track, record.displayName.get(),
                                                                        record.lastImportPath.get()));
        writeRunning = true;
        status.jobs.stemCacheWriteRunning = true;
        // Noted before the thread starts, because the session's record does not name the folder
        // until the write completes. JobLayer::removeUnsavedStemCacheFolders() finds a folder in
        // writing through these two fields.
        writingFolder = folder.getFullPathName();
        writingTrack = request.track;

        stopAndDelete (writeThread);
        writeThread = std::make_unique<StemCacheWriteThread> (
            std::move (request), root, folder,
            posts.guard ([this] (StemCacheWriteThread::Result result) { handleWriteResult (std::move (result)); }));
        writeThread->startThread();
    }
}

void StemJobs::retryUnsavedCacheWrites()
{
    for (int track = 0; track < numTracks; ++track)
    {
        auto& kept = unsavedWrites[(size_t) track];

        // Empty vocals mark a track with nothing kept.
        if (kept.vocals.getNumSamples() == 0)
            continue;

        // Stems of audio the track no longer holds are not worth a file.
        if (kept.stemGeneration == tracks[(size_t) track].stemGeneration.load())
            writeQueue.push_back (std::move (kept));

        // Reset in both cases: a request that was moved away may still hold its plain values, and
        // an outdated one must let its buffers go.
        kept = {};
    }

    launchNextCacheWriteIfIdle();
}

void StemJobs::handleWriteResult (StemCacheWriteThread::Result result)
{
    writeRunning = false;
    status.jobs.stemCacheWriteRunning = false;

    if (! result.ok)
    {
        // The stems play from memory; the producer reads why they were not saved, and they are
        // kept for another try.
        const auto track = (size_t) juce::jlimit (0, numTracks - 1, result.track);
        status.jobs.stemCacheWriteFailures[track].set (result.failure);

        // Only when the writer handed the stems back; otherwise there is nothing to try again
        // with.
        if (result.unwritten.vocals.getNumSamples() > 0)
            unsavedWrites[track] = std::move (result.unwritten);

        writingFolder = {};
        writingTrack = -1;
        launchNextCacheWriteIfIdle();
        return;
    }

    // Whether the track's stems are still the ones written is the audio thread's to say.
    auto shared = std::make_shared<StemCacheWriteThread::Result> (std::move (result));
    // The result makes a round trip: the audio thread compares the generations, then the message
    // thread, which owns the session's table and the folders, acts on the answer.
    posts.toAudioThread ([this, shared]
    {
        const auto track = juce::jlimit (0, numTracks - 1, shared->track);
        const auto applies = tracks[(size_t) track].stemGeneration.load() == shared->stemGeneration;
        posts.toMessageThread ([this, shared, applies] { completeWrite (*shared, applies); });
    });
}

// Message thread: settles which folder survives the write. If the stems still apply, the new
// folder is recorded and the older ones are removed. If not, the folder that was displaced gets
// its place back, or, when there is none or that fails, the new folder is deleted.
void StemJobs::completeWrite (const StemCacheWriteThread::Result& result, bool stillApplies)
{
    writingFolder = {};
    writingTrack = -1;

    const auto track = (size_t) juce::jlimit (0, numTracks - 1, result.track);
    const auto root = stemCacheRoot (session);
    const auto rootFolder = StemCacheFolders::openRoot (root, false);
    // The bare name is needed for the exchange below, which swaps two entries of the root: the
    // displaced folder gets its own name back and the outdated stems end up under displacedName,
    // which is then removed.
    const auto name = juce::File (result.folderPath).getFileName();

    if (stillApplies)
    {
        // The track's earlier cache goes now that the new one is whole and recorded: the folder
        // the write displaced, and a folder of another name the record named.
        const auto earlier = session.stemCacheTable[track].folderPath;
        // The new record goes in before isFolderOfAnyRecord() is asked. Otherwise this track's own
        // old entry would still name the earlier folder and keep it from being deleted. A folder
        // that another track's record names stays.
        session.stemCacheTable[track] = result.toRecord();
        session.notifyHostStateChanged();
        status.jobs.stemCacheWriteFailures[track].set ({});

        if (result.displacedName.isNotEmpty())
            rootFolder.removeEntry (result.displacedName);

        if (earlier != result.folderPath && ! isFolderOfAnyRecord (earlier))
            StemCacheFolders::deleteTrackFolder (earlier, root);
    }
    else if (result.displacedName.isNotEmpty() && rootFolder.rename (result.displacedName, name, FolderHandle::Rename::exchange))
    {
        // Stems of audio the track no longer holds: the folder they displaced comes back.
        rootFolder.removeEntry (result.displacedName);
    }
    else
    {
        // Stems of audio the track no longer holds: nothing keeps them.
        StemCacheFolders::deleteTrackFolder (result.folderPath, root);
        StemCacheFolders::deleteRootIfEmpty (root);
    }

    launchNextCacheWriteIfIdle();
}

void StemJobs::dropRefusedCacheRecord (int track, const juce::String& why)
{
    // Nothing is deleted: a link is never removed through, and the genuine files stay until a new
    // separation's folder takes the track folder's place.
    auto& record = session.stemCacheTable[(size_t) juce::jlimit (0, numTracks - 1, track)];
    // The reset must come first, as it would wipe the refusal text. launch() later shows that text
    // as the reason when no separation was asked for.
    record = StemCacheRecord();
    record.refusal = why;
    session.notifyHostStateChanged();
}

bool StemJobs::isFolderOfAnyRecord (const juce::String& folderPath) const
{
    for (const auto& record : session.stemCacheTable)
        if (record.folderPath == folderPath)
            return true;

    return false;
}

//==============================================================================
bool StemJobs::shareStemBuffers (int track, std::initializer_list<juce::AudioBuffer<float>*> buffers) noexcept
{
    // Adopting can fail for want of a spare shared buffer, so each buffer is checked afterwards.
    // One failure does not end the loop: the remaining buffers are adopted and the track is
    // published, and the false result tells the caller not to start its job.
    bool allShared = true;

    for (auto* buffer : buffers)
    {
        sharedAudio.adopt (*buffer);
        allShared = allShared && sharedAudio.isShared (*buffer);
    }

    audioSwaps.publishTrackAudio (track);
    return allShared;
}

void StemJobs::maybeStartStemReorient (int track, int buffer) noexcept
{
    // One reorientation runs at a time across the tracks. A wish that comes meanwhile is dropped
    // and not stored.
    if (reorienting.track != -1)
        return;

    track = juce::jlimit (0, numTracks - 1, track);
    buffer = juce::jlimit (0, TrackRealtimeState::numStemBuffers - 1, buffer);
    auto& state = tracks[(size_t) track];
    auto& slot = state.stemBuffers[(size_t) buffer];

    // The job reads the buffer through a hold on its shared samples (asked again when no spare
    // shared buffer was left to adopt it).
    if (! shareStemBuffers (track, { &slot }))
        return;

    // For the last slot the marker also notes which set it holds, so that installReorient() can
    // tell when another combination has moved in. Other slots get -1, which is not compared.
    reorienting = { track, buffer, buffer == TrackRealtimeState::numStemBuffers - 1 ? state.stemComboSet : -1 };
    // The address serves as a key: the message thread uses it to find the shared hold and does not
    // touch the slot itself, which the audio thread may swap at any time.
    const auto samples = slot.getReadPointer (0);
    const auto generation = state.stemGeneration.load();

    // Without a posted launch no install would clear the marker, and no further reorientation
    // could start.
    if (! posts.toMessageThread ([this, track, buffer, generation, samples] { launchReorient (track, buffer, generation, samples); }))
        reorienting = {};
}

// Tries again every installRetryMs until the post is accepted, with no limit on the number of
// tries. The install is what clears the job's marker (reorienting or comboTrack), so a lost one
// would block that kind of job from then on. The retry object is captured by reference and must
// therefore outlive the pending call.
template <typename Install>
void StemJobs::queueInstall (DelayedCall& retry, Install install)
{
    if (! posts.toAudioThread (install))
        retry.callAfter (installRetryMs, [this, &retry, install] { queueInstall (retry, install); });
}

void StemJobs::launchReorient (int track, int buffer, int64_t generation, const float* samples)
{
    // Used by the worker and by the empty result below, so both ways end in installReorient().
    auto handler = posts.guard ([this] (StemReorientThread::Result result)
    {
        auto shared = std::make_shared<StemReorientThread::Result> (std::move (result));
        queueInstall (reorientInstallRetry, [this, shared] { installReorient (*shared); });
    });

    juce::AudioBuffer<float> copy;

    // Copies the samples, so the worker turns audio of its own while the shared buffer can go on
    // being read.
    if (const auto hold = sharedAudio.holdOfSamples (samples))
        copy = *hold;

    // The hold was gone or empty. An empty result still has to travel to the audio thread, because
    // only the install frees the marker.
    if (copy.getNumSamples() == 0)
    {
        StemReorientThread::Result empty;
        empty.track = track;
        empty.slot = buffer;
        empty.stemGeneration = generation;
        handler (std::move (empty));
        return;
    }

    stopAndDelete (reorientThread, reorientStopTimeoutMs);
    reorientThread = std::make_unique<StemReorientThread> (std::move (copy), track, buffer, generation, handler);
    reorientThread->startThread();
}

void StemJobs::installReorient (StemReorientThread::Result& result) noexcept
{
    // Cleared whatever becomes of the result, so the next reorientation can start; the old marker
    // is kept for the comparison below.
    const auto marker = std::exchange (reorienting, ReorientMarker {});
    const auto track = juce::jlimit (0, numTracks - 1, result.track);
    auto& state = tracks[(size_t) track];
    const auto buffer = juce::jlimit (0, TrackRealtimeState::numStemBuffers - 1, result.slot);
    auto& slot = state.stemBuffers[(size_t) buffer];

    // The turned audio goes in only if the track's stems are the same generation, the slot still
    // has the same length and, for the last slot, it still holds the set that was read.
    if (result.ok && state.stemGeneration.load() == result.stemGeneration && result.reversed.getNumSamples() > 0
        && slot.getNumSamples() == result.reversed.getNumSamples()
        && (buffer != TrackRealtimeState::numStemBuffers - 1 || state.stemComboSet == marker.comboCode))
    {
        sharedAudio.adopt (result.reversed);
        std::swap (slot, result.reversed);
        // Toggled and not set, since the job turns a buffer round from whichever direction it had.
        state.stemBufferReversed[(size_t) buffer] = ! state.stemBufferReversed[(size_t) buffer];
        state.stemChangeCounter.fetch_add (1);
        // After the swap this is the slot's former buffer.
        freeBins.parkOrRelease (result.reversed);
        audioSwaps.publishTrackAudio (track);
        return;
    }

    freeBins.parkOrRelease (result.reversed);
}

//==============================================================================
void StemJobs::maybeStartStemComboBuild (int track, int code) noexcept
{
    track = juce::jlimit (0, numTracks - 1, track);
    auto& state = tracks[(size_t) track];
    auto& active = state.recordedBuffer;

    // Nothing starts while a build is under way, while this track has a buffer being turned, or
    // while the last slot is occupied. The slot is not replaced here: it has to be emptied before
    // another set can be built.
    if (comboTrack != -1 || reorienting.track == track || ! isStemCombination (code) || code == state.stemComboSet
        || state.stemBuffers[TrackRealtimeState::numStemBuffers - 1].getNumSamples() > 0
        || active.getNumChannels() < 1 || active.getNumSamples() < 1)
        return;

    StemComboBuildRequest request;
    request.track = track;
    request.stemCode = code;
    // The generations and the change counter are noted now so that installCombination() can tell
    // whether anything the mix was made from has changed since.
    request.stemGeneration = state.stemGeneration.load();
    request.audioGeneration = state.audioGeneration.load();
    request.stemChangeCounter = state.stemChangeCounter.load();
    request.reversed = state.isReversed;
    request.frames = active.getNumSamples();
    request.channels = active.getNumChannels();
    request.sampleRate = (double) sampleRate.load();
    // Pointers for this thread's use only, in the same code order as request.sources. Stems
    // outside the set stay null.
    PerStemInCodeOrder<juce::AudioBuffer<float>*> sources {};

    for (const auto* stem : stemsInCodeOrder)
    {
        const auto index = stem->codeIndex();

        if (! combinationIncludes (code, stem->code))
            continue;

        if (state.stemPlaybackMode == stem->code)
        {
            // The playing stem is taken from the playable buffer, so its slot is not looked at.
            request.sources[index] = StemComboSource::activeAudio;
            sources[index] = &active;
            continue;
        }

        auto& slot = state.stemBuffers[(size_t) stem->code];

        if (slot.getNumSamples() != request.frames || slot.getNumChannels() != request.channels)
            return;   // asked again once every stem is in place

        request.sources[index] = StemComboSource::slot;
        // A stem needs turning when its direction differs from the track's: a reversed slot on a
        // forward track gives true, a reversed slot on a reversed track gives false.
        request.reverseSources[index] = state.stemBufferReversed[(size_t) stem->code] != state.isReversed;
        sources[index] = &slot;
    }

    // The build reads the stems through holds on their shared samples.
    for (auto* source : sources)
        if (source != nullptr && ! shareStemBuffers (track, { source }))
            return;

    // Handed to the message thread with the post; one build at a time.
    for (size_t s = 0; s < sources.size(); ++s)
        comboSamples[s] = sources[s] != nullptr ? sources[s]->getReadPointer (0) : nullptr;

    // The request and the sample pointers are plain members read by the message thread. They are
    // written before the post and not again until comboTrack is back at -1, which keeps a second
    // build from overwriting them.
    comboRequest = request;
    comboTrack = track;
    state.stemBuildInFlight = true;

    if (! posts.toMessageThread ([this] { buildCombination(); }))
    {
        // Both markers are taken back when the post fails, as no install will come to clear them.
        comboTrack = -1;
        state.stemBuildInFlight = false;
    }
}

void StemJobs::buildCombination()
{
    const auto request = comboRequest;
    const auto samples = comboSamples;

    // Holds on the stems' shared samples: whatever the audio thread swaps meanwhile, they stay.
    PerStemInCodeOrder<std::shared_ptr<const juce::AudioBuffer<float>>> holds;
    StemComboInputs inputs {};

    // The inputs only borrow the buffers, so the holds must live until the mix is made.
    for (size_t s = 0; s < inputs.size(); ++s)
    {
        holds[s] = sharedAudio.holdOfSamples (samples[s]);
        inputs[s] = holds[s].get();
    }

    // The mixing is done here on the message thread, without a worker of its own.
    auto result = std::make_shared<StemComboBuildResult> (buildStemCombination (request, inputs));

    if (result->ok)
    {
        // The analysis takes the mono mix away and does not wait for the install; it carries the
        // stem generation of the request.
        chopJobs.queueStemChopAnalysis (request.track, request.stemCode, (uint64_t) request.stemGeneration,
                                        std::move (result->mono), request.sampleRate);
        chopJobs.launchNextStemChopAnalysisIfIdle();
    }

    queueInstall (combinationInstallRetry, [this, result] { installCombination (*result); });
}

void StemJobs::installCombination (StemComboBuildResult& result) noexcept
{
    const auto track = juce::jlimit (0, numTracks - 1, result.track);
    auto& state = tracks[(size_t) track];
    auto& slot = state.stemBuffers[TrackRealtimeState::numStemBuffers - 1];

    // Cleared before the result is judged, so a failed or outdated build also lets the next one
    // start.
    state.stemBuildInFlight = false;
    comboTrack = -1;

    // The checks cover different changes: new stems, a slot swapped or turned, and a new playable
    // buffer. If a reorientation raises the change counter from 12 to 13 during the build, the mix
    // is dropped even though its length still fits. The slot must also still be empty.
    if (result.ok && isStemCombination (result.stemCode) && state.stemGeneration.load() == result.stemGeneration
        && state.stemChangeCounter.load() == result.stemChangeCounter && state.audioGeneration.load() == result.audioGeneration
        && result.combination.getNumSamples() > 0 && result.combination.getNumSamples() == state.recordedBuffer.getNumSamples()
        && slot.getNumSamples() == 0)
    {
        sharedAudio.adopt (result.combination);
        std::swap (slot, result.combination);
        state.stemComboSet = result.stemCode;
        state.stemBufferReversed[TrackRealtimeState::numStemBuffers - 1] = result.reversed;
        state.stemChangeCounter.fetch_add (1);
        audioSwaps.publishTrackAudio (track);
    }

    // After an install this is the slot's former, empty buffer; after a refusal it is the unused
    // mix.
    freeBins.parkOrRelease (result.combination);
    freeBins.park (result.mono);
}
