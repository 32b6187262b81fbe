/*
 * Duplicates one track's audio onto another, deletes a track's audio or clears every track, split
 * between the message thread and the audio thread. The public commands check for other work, stage
 * any copies and pass a job to accept(), which queues it with a ticket and then runs the caller's
 * callback. On the audio thread receive() holds the job, and serveBlockStart() tries again until
 * that ticket is released, so the callback is over before the audio changes. The run functions
 * then swap or park buffers, publish the result and reset what played the old audio. The running
 * flags stay up from accept() to finishJob(), which keeps a second command out meanwhile.
 */
#include "TrackAudioCommands.h"

#include "RealtimeManager.h"
#include "StemPlaybackModes.h"


namespace
{
    // Out-of-range numbers land on the nearest track, -1 on track 0, so the array accesses that
    // follow stay in bounds.
    int clampTrack (int track) noexcept { return juce::jlimit (0, RealtimeManager::numTracks - 1, track); }


    // The track's full mix: stem buffer 0 holds it while a stem plays in recordedBuffer.
    const juce::AudioBuffer<float>& fullMixOf (const TrackRealtimeState& state) noexcept
    {
        // Stem buffer 0 counts as the mix only while a stem plays and its length matches
        // recordedBuffer; otherwise recordedBuffer itself is returned.
        const auto& mix = state.stemBuffers[0];
        return state.stemPlaybackMode != 0 && mix.getNumSamples() == state.recordedBuffer.getNumSamples()
             ? mix : state.recordedBuffer;
    }

    bool sameShape (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) noexcept
    {
        return a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples();
    }
}

TrackAudioCommands::~TrackAudioCommands()
{
    // The job's task can no longer run: its flag must not stay set.
    if (jobInFlight.exchange (false))
    {
        // The kind of job in flight is not known from jobInFlight, so both flags are lowered.
        auto& jobs = engine.status.jobs;
        jobs.trackDuplicateRunning = false;
        jobs.trackClearRunning = false;
    }
}

//==============================================================================
bool TrackAudioCommands::isBusy() const noexcept
{
    // An importTrack other than -1 counts as busy even before or after importRunning is set. The
    // flags are read one after another, not as one picture, so runDuplicate and runDelete look at
    // importTrack again when they run.
    const auto& jobs = engine.status.jobs;
    return jobs.importRunning.load() || jobs.importTrack.load() != -1 || jobs.reverseRunning.load()
        || jobs.resampleRunning.load() || jobs.chopAnalysisRunning.load() || jobs.trackDuplicateRunning.load()
        || jobs.trackClearRunning.load();
}

// True means the job was queued, not that the copy is in place: runDuplicate may still drop it.
// Bad track numbers are refused here rather than clamped, and so is copying a track onto itself.
bool TrackAudioCommands::duplicateTrackAudio (int source, int target, std::function<void()> onAccepted)
{
    if (source < 0 || source >= RealtimeManager::numTracks || target < 0 || target >= RealtimeManager::numTracks
        || source == target || isBusy())
        return false;

    // The snapshot's generation travels with the job, so that runDuplicate can tell whether the
    // source changed after this copy was taken.
    const auto audio = engine.sharedAudio.snapshot (source);

    if (! audio.hasPlayableAudio())
        return false;

    // No task is queued for the target, so the audio thread leaves its staging alone until the one
    // posted below.
    auto& state = engine.tracks[(size_t) target];
    // The copies allocate memory, so they are made here and the audio thread only has to swap them
    // in.
    state.stagedDuplicateRecorded.makeCopyOf (*audio.playable);

    // Without a source buffer the staged original is emptied, so that a leftover from before is
    // not installed beside the new audio.
    if (audio.source != nullptr)
        state.stagedDuplicateOriginal.makeCopyOf (*audio.source);
    else
        state.stagedDuplicateOriginal = {};

    if (! accept ({ JobKind::duplicate, source, target, audio.audioGeneration }, engine.status.jobs.trackDuplicateRunning,
                  onAccepted))
    {
        // No task will come to collect the staging, so it is freed here.
        state.stagedDuplicateRecorded = {};
        state.stagedDuplicateOriginal = {};
        return false;
    }

    return true;
}

bool TrackAudioCommands::deleteTrackAudio (int track, std::function<void()> onAccepted)
{
    if (isBusy())
        return false;

    // The wrapper holds onAccepted by reference, which is fine because accept() calls it before
    // returning and does not keep it. accept() skips it when the queue refuses the task, so the
    // stem cache record survives a refused delete.
    std::function<void()> acceptedThenForgetStems = [&onAccepted, this, track]
    {
        if (onAccepted)
            onAccepted();

        if (clearStemCacheRecord)
            clearStemCacheRecord (clampTrack (track));
        else
            engine.session.stemCacheTable[(size_t) clampTrack (track)] = {};
    };

    // runDelete reads just the target; the source is filled with the same track.
    return accept ({ JobKind::deleteTrack, track, track }, engine.status.jobs.trackClearRunning, acceptedThenForgetStems);
}

bool TrackAudioCommands::clearAllTrackAudio (std::function<void()> onAccepted)
{
    if (isBusy())
        return false;

    // The two track numbers are placeholders, as runClearAll takes none.
    return accept ({ JobKind::clearAll, 0, 0 }, engine.status.jobs.trackClearRunning, onAccepted);
}

// Both flags go up before the task is queued, because the audio thread may run it at once; raised
// afterwards, they could overwrite finishJob's reset and leave the engine busy for good.
bool TrackAudioCommands::accept (Job job, std::atomic<bool>& runningFlag, std::function<void()>& onAccepted)
{
    runningFlag.exchange (true);
    job.ticket = ++lastTicket;
    jobInFlight = true;

    if (! engine.queueTask ([job] (RealtimeManager& e) { e.trackAudioCommands.receive (job); }))
    {
        // A refused ticket is simply skipped. The next job gets a higher one, and the wait
        // compares by order, not by equality.
        jobInFlight = false;
        runningFlag = false;
        return false;
    }

    // The task waits for this, also when onAccepted throws.
    struct Release
    {
        std::atomic<uint32_t>& released;
        uint32_t ticket;
        ~Release() { released.store (ticket, std::memory_order_release); }
    } release { releasedTicket, job.ticket };

    if (onAccepted)
        onAccepted();

    return true;
}

//==============================================================================
void TrackAudioCommands::receive (const Job& job) noexcept
{
    // One slot is enough: the running flag stays up until the job finishes, and isBusy() turns new
    // commands away until then.
    held = job;
    runHeldJobIfReleased();
}

void TrackAudioCommands::serveBlockStart() noexcept
{
    // Picks up a job whose callback had not yet returned when its task arrived.
    runHeldJobIfReleased();
}

void TrackAudioCommands::runHeldJobIfReleased() noexcept
{
    // The signed difference keeps the order right when the ticket wraps. With 6 held and 5
    // released it is -1 and the job waits; with 6 released it is 0 and the job runs; with
    // 0xFFFFFFFF held and 0 released it is 1 and the job runs. The acquire pairs with the release
    // store in accept(), so what onAccepted wrote is visible to the job.
    if (held.kind == JobKind::none || (int32_t) (releasedTicket.load (std::memory_order_acquire) - held.ticket) < 0)
        return;

    // The slot is emptied before the job runs, so a later block start cannot run it twice.
    const auto job = held;
    held = {};

    switch (job.kind)
    {
        case JobKind::duplicate:   runDuplicate (job.source, job.target, job.sourceGeneration); break;
        case JobKind::deleteTrack: runDelete (job.target); break;
        case JobKind::clearAll:    runClearAll(); break;
        case JobKind::none:        break;
    }
}

// Each way out of the run functions has to pass through here, or isBusy() would refuse commands
// from then on.
void TrackAudioCommands::finishJob (std::atomic<bool>& runningFlag) noexcept
{
    runningFlag = false;
    jobInFlight = false;
}

//==============================================================================
void TrackAudioCommands::runDuplicate (int source, int target, int32_t sourceGeneration) noexcept
{
    const auto s = clampTrack (source);
    const auto t = clampTrack (target);
    auto& from = engine.tracks[(size_t) s];
    auto& to = engine.tracks[(size_t) t];
    const auto importTrack = engine.status.jobs.importTrack.load();

    // An import that began on either track since the command wins; so does any change of the
    // source's audio since it was copied.
    if (to.stagedDuplicateRecorded.getNumSamples() == 0 || importTrack == s || importTrack == t
        || from.audioGeneration.load() != sourceGeneration || ! stageFullMix (s, t))
    {
        // The target still has its own audio at this point, so giving up only costs the staged
        // copies.
        discardStaging (t);
        finishJob (engine.status.jobs.trackDuplicateRunning);
        return;
    }

    // The buffers change places, which is why the staging is discarded after this call and not
    // before.
    engine.audioSwaps.installTrackAudio (t, to.stagedDuplicateRecorded, to.stagedDuplicateOriginal);
    discardStaging (t);   // now the target's old audio

    // The format and orientation describe the samples, so they move with them. The reversed state
    // is kept in the session and in the track, and both are set to agree.
    to.audioBitDepth = from.audioBitDepth;
    to.audioSampleRate = from.audioSampleRate;
    to.needsResample = from.needsResample;
    engine.session.tracks[(size_t) t].reverse.isReversed = from.isReversed;
    to.isReversed = from.isReversed;

    // The target's stems were made from its old audio. They are dropped, and the playback mode is
    // set back to the full mix, before the new audio is published.
    resetTrackStems (t);
    engine.audioSwaps.publishTrackAudio (t);
    // The stem selection is copied but the stems are not, so when the selection needs them a
    // separation is started for the target.
    const auto selection = engine.session.tracks[(size_t) s].stemMode.stemMode.load();
    engine.session.tracks[(size_t) t].stemMode.stemMode = selection;
    to.requestedStemMode = StemPlaybackModes::normaliseStemMode (selection);

    if (engine.status.stemEngineAvailable.load() && StemPlaybackModes::selectsStems (selection))
        engine.stemRequests.queueStartStemSeparation (t);

    // The record is dropped on the message thread, as in a delete; the audio thread only posts the
    // request, with the track number already clamped.
    engine.postToMessageThread ([t] (RealtimeManager& e)
    {
        if (e.trackAudioCommands.clearStemCacheRecord)
            e.trackAudioCommands.clearStemCacheRecord (t);
        else
            e.session.stemCacheTable[(size_t) t] = {};
    });

    engine.syncTrackPlaybackSettings (t);

    if (to.effectsRack != nullptr)
        to.effectsRack->reset();

    // The spare rack is reset along with the one in use, so neither carries the old audio's state
    // into the new.
    if (auto& spare = engine.processors.spareRacks[(size_t) t])
        spare->reset();

    if (t == engine.activeTrack)
    {
        engine.status.importedBitDepth = to.audioBitDepth;
        engine.status.importedSampleRate = to.audioSampleRate;
        resetActiveTrackProcessors();
        engine.stopActiveTrackPlayback();
    }

    // This comes after the stop above, so for an active target playbackStopped ends up false.
    applyAudioChange (t, true);
    engine.requestFullPeaksRebuildForTrackAsync (t);
    finishJob (engine.status.jobs.trackDuplicateRunning);
    // Separations put off while the engine was busy get their turn now that the flag is down.
    engine.stemRequests.launchDeferred();
}

void TrackAudioCommands::runDelete (int track) noexcept
{
    const auto t = clampTrack (track);

    // An import of the track began since the command: its audio stays for the import to replace.
    if (t == engine.status.jobs.importTrack.load())
    {
        finishJob (engine.status.jobs.trackClearRunning);
        return;
    }

    // clearTrackAudio copies these session values into the track's state, so they have to be reset
    // first.
    engine.session.tracks[(size_t) t].reverse.isReversed = false;
    engine.session.tracks[(size_t) t].stemMode.stemMode = 0;
    clearTrackAudio (t);
    engine.postHostInternalStateChanged();
    finishJob (engine.status.jobs.trackClearRunning);
    engine.stemRequests.launchDeferred();
}

void TrackAudioCommands::runClearAll() noexcept
{
    // All voices are freed before any buffer they may be reading is parked.
    resetPolyVoicesAndKeys();

    for (int t = 0; t < RealtimeManager::numTracks; ++t)
        clearTrackAudio (t);

    engine.stopActiveTrackPlayback();
    finishJob (engine.status.jobs.trackClearRunning);
    engine.stemRequests.launchDeferred();
}

//==============================================================================
void TrackAudioCommands::clearTrackAudio (int track) noexcept
{
    const auto t = clampTrack (track);
    auto& state = engine.tracks[(size_t) t];
    auto& record = engine.session.tracks[(size_t) t];

    // One occupied voice on this track is enough to reset all voices and held keys, those of other
    // tracks included. It has to happen before the buffers below are taken away.
    for (const auto& v : engine.polyVoices)
    {
        if (v.isOccupied() && v.track == t)
        {
            resetPolyVoicesAndKeys();
            break;
        }
    }

    // Parked rather than freed here, which would hold up the audio thread.
    engine.freeBins.parkOrRelease (state.originalBuffer);
    engine.freeBins.parkOrRelease (state.recordedBuffer);

    // Work that noted the old number can see that its audio is gone: a conversion armed at
    // generation 7 finds 8 and TrackResampling gives its result up.
    state.audioGeneration.fetch_add (1);
    state.audioBitDepth = 0;
    state.audioSampleRate = 0.0f;
    state.needsResample = false;
    state.isReversed = record.reverse.isReversed.load();

    resetTrackStems (t);
    engine.audioSwaps.publishTrackAudio (t);   // readers see the track empty
    state.requestedStemMode = StemPlaybackModes::normaliseStemMode (record.stemMode.stemMode.load());
    // resetTrackStems leaves this flag alone, so an emptied track lowers it here.
    engine.status.jobs.stemsRequested[(size_t) t] = false;
    engine.syncTrackPlaybackSettings (t);

    if (state.effectsRack != nullptr)
        state.effectsRack->reset();

    if (auto& spare = engine.processors.spareRacks[(size_t) t])
        spare->reset();

    // The imported format in the status describes the active track, so clearing another track
    // leaves it as it is.
    if (t == engine.activeTrack)
    {
        engine.status.importedBitDepth = 0;
        engine.status.importedSampleRate = 0.0f;
        resetActiveTrackProcessors();
        engine.stopActiveTrackPlayback();
    }

    applyAudioChange (t, false);

    // The peaks are emptied on the message thread, which owns their mutex; a later audio change of
    // the track supersedes the job.
    engine.postToMessageThread ([t, generation = state.audioGeneration.load()] (RealtimeManager& e)
    {
        auto& cache = e.peakCaches[(size_t) t];

        // The captured number was read after the increment above, so it matches only while the
        // track is still the one emptied here.
        if (cache != nullptr && e.tracks[(size_t) t].audioGeneration.load() == generation)
            cache->setPeaks ({});
    });
}

// Also used by TrackResampling once converted audio is installed, so it must hold for tracks that
// keep their audio: only the stems and their status go.
void TrackAudioCommands::resetTrackStems (int track) noexcept
{
    const auto t = clampTrack (track);
    auto& state = engine.tracks[(size_t) t];
    auto& jobs = engine.status.jobs;

    state.stemGeneration.fetch_add (1);

    for (auto& stem : state.stemBuffers)
        engine.freeBins.parkOrRelease (stem);

    // With mode 0 fullMixOf returns recordedBuffer, so the parked stem buffer 0 is no longer taken
    // for the mix.
    state.stemPlaybackMode = 0;
    state.stemComboSet = -1;
    jobs.stemSeparationStatus[(size_t) t] = JobFlags::stemsNone;
    jobs.stemSeparationProgress[(size_t) t] = 0;
    jobs.stemsReady[(size_t) t] = false;
}

//==============================================================================
bool TrackAudioCommands::stageFullMix (int source, int target) noexcept
{
    const auto& from = engine.tracks[(size_t) source];

    if (from.stemPlaybackMode == 0)
        return true;   // the staging already holds what the track plays, its full mix

    // A stem plays in the track's place: its full mix waits in stem buffer 0, which readers cannot
    // share, so it is copied here into the staging the message thread sized.
    auto& staged = engine.tracks[(size_t) target].stagedDuplicateRecorded;
    const auto& mix = fullMixOf (from);

    // Copying must not allocate, so the mix has to fit the staging exactly. A stereo mix against
    // mono staging of the same length returns false, and runDuplicate then drops the job.
    if (! sameShape (mix, staged))
        return false;

    for (int ch = 0; ch < mix.getNumChannels(); ++ch)
        staged.copyFrom (ch, 0, mix, ch, 0, mix.getNumSamples());

    return true;
}

// Serves both outcomes: before the install the staging holds the unused copies, after it the
// target's former audio.
void TrackAudioCommands::discardStaging (int target) noexcept
{
    auto& state = engine.tracks[(size_t) target];
    engine.freeBins.parkOrRelease (state.stagedDuplicateRecorded);
    engine.freeBins.parkOrRelease (state.stagedDuplicateOriginal);
}

void TrackAudioCommands::resetPolyVoicesAndKeys() noexcept
{
    for (auto& v : engine.polyVoices)
    {
        if (v.isOccupied() && v.stretcher != nullptr)
            v.stretcher->reset();

        // Every voice is freed, but only occupied ones with a stretcher needed the reset above.
        v.state = PolyVoice::free;
    }

    // Held keys are forgotten with the voices, so that none still refers to a voice that was
    // freed.
    engine.triggering.clearKeyHoldState();
}

// Works on the active track whatever track the caller handles, so callers first check that theirs
// is the active one.
void TrackAudioCommands::resetActiveTrackProcessors() noexcept
{
    auto& state = engine.tracks[(size_t) engine.activeTrack];

    if (state.timeStretcher != nullptr)
        state.timeStretcher->reset();

    if (state.reverb != nullptr)
        state.reverb->reset();

    if (state.filteredReverb != nullptr)
        state.filteredReverb->reset();

    // The limiters belong to the engine rather than to a track, and a limiter set may not exist
    // yet.
    if (auto& limiters = engine.processors.outputLimiters)
        resetLookaheadLimiters (limiters->begin(), limiters->end());

    if (auto& limiters = engine.processors.secondLimiters)
        resetLookaheadLimiters (limiters->begin(), limiters->end());
}

void TrackAudioCommands::applyAudioChange (int track, bool keepRunning) noexcept
{
    auto& state = engine.tracks[(size_t) track];
    const auto length = state.recordedBuffer.getNumSamples();

    // The whole buffer counts as recorded; a cleared track gets 0, which BlockLayer reads as
    // having no audio.
    state.recordedPosition = length;
    // A playhead at 90000 in audio that is now 48000 long moves to 48000. An inactive track keeps
    // that position, while the active one goes on to start at 0.
    state.playhead = juce::jlimit (0, length, (int) state.playhead.load());

    if (track != engine.activeTrack)
        return;

    auto& voice = engine.trackVoice;
    engine.status.trackVoiceStatus.activeTrackLength = length;
    engine.status.trackVoiceStatus.activeTrackSampleRate = state.audioSampleRate;
    engine.status.trackVoiceStatus.activeTrackBitDepth = state.audioBitDepth;
    // A seek still waiting was aimed at the old audio, so it is kept within the new length.
    voice.seekTarget.exchange (juce::jlimit (0, length, voice.seekTarget.load()));
    state.playhead = 0;
    voice.playheadIsReadPosition = false;
    engine.setWaveformPlayhead (track, 0.0f);

    // A duplicate keeps the transport open for its new audio; a clear leaves nothing to play and
    // stops the voice as well.
    if (keepRunning)
    {
        engine.status.playbackStopped = false;
    }
    else
    {
        engine.status.playbackStopped = true;
        voice.stopped = true;
    }
}
