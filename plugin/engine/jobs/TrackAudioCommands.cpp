/*
 * Replaces or empties a track's audio in two halves: the message thread checks, copies and posts a
 * job, and the audio thread carries it out. A command goes through accept, which numbers the job
 * with a ticket, then through receive and runHeldJobIfReleased to one of the run methods. The run
 * methods put buffers in place first, then reset stems, publish the result to readers and bring
 * playback in line. The running flag is cleared after that, and on the paths that completed the
 * change, waiting stem separations start last. Generation counters tell both halves whether the
 * audio they worked from is still current.
 */
#include "TrackAudioCommands.h"

#include "engine/voice/ActiveTrackControl.h"
#include "engine/trigger/ChopTriggering.h"
#include "engine/voice/EnginePosts.h"
#include "engine/voice/EngineProcessors.h"
#include "engine/voice/FreeBins.h"
#include "engine/voice/PolyVoice.h"
#include "engine/voice/SharedTrackAudio.h"
#include "engine/voice/StemPlaybackModes.h"
#include "StemSeparationRequests.h"
#include "TrackAudioSwaps.h"
#include "engine/voice/TrackRealtimeState.h"
#include "engine/voice/TrackVoiceState.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"

#include <utility>


namespace
{
    int clampTrack (int track) noexcept { return SessionModel::clampTrack (track); }


    // The track's full mix: stem buffer 0 holds it while a stem plays in recordedBuffer.
    const juce::AudioBuffer<float>& fullMixOf (const TrackRealtimeState& state) noexcept
    {
        const auto& mix = state.stemBuffers[0];
        // Stem buffer 0 counts as the full mix only when its length equals that of the playing
        // buffer. With a stem playing 48000 samples and stem buffer 0 empty, 0 differs from 48000
        // and recordedBuffer is returned instead.
        return state.stemPlaybackMode != 0 && mix.getNumSamples() == state.recordedBuffer.getNumSamples()
             ? mix : state.recordedBuffer;
    }

    bool sameShape (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b) noexcept
    {
        return a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples();
    }
}

TrackAudioCommands::TrackAudioCommands (const EngineCore& core, const VoiceSet& voices, const Parts& parts,
                                        ActiveTrackControl& activeControl, TrackPeakCaches& caches) noexcept
    : TrackAudioCommandsParts (parts), session (core.session), status (core.status), tracks (voices.tracks), activeTrack (voices.activeTrack),
      trackVoice (voices.trackVoice), polyVoices (voices.polyVoices), peakCaches (caches), activeTrackControl (activeControl),
      posts (core.posts)
{
}

TrackAudioCommands::~TrackAudioCommands()
{
    // The job's task can no longer run: its flag must not stay set.
    if (jobInFlight.exchange (false))
    {
        // Which command the job came from is not kept here, so both flags are cleared; at most one
        // of them was set.
        auto& jobs = status.jobs;
        jobs.trackDuplicateRunning = false;
        jobs.trackClearRunning = false;
    }
}

//==============================================================================
bool TrackAudioCommands::isBusy() const noexcept
{
    // A claimed importTrack counts as busy even while importRunning is still false. The flags are
    // loaded one after another, so the answer is not a snapshot of a single instant.
    const auto& jobs = status.jobs;
    return jobs.importRunning.load() || jobs.importTrack.load() != -1 || jobs.reverseRunning.load()
        || jobs.resampleRunning.load() || jobs.chopAnalysisRunning.load() || jobs.trackDuplicateRunning.load()
        || jobs.trackClearRunning.load();
}

bool TrackAudioCommands::duplicateTrackAudio (int source, int target, std::function<void()> onAccepted,
                                              std::function<void()> onOvertaken)
{
    // Both indexes are checked before either is used on the track array, because this command
    // refuses a bad index where the delete command clamps it.
    if (source < 0 || source >= numTracks || target < 0 || target >= numTracks
        || source == target || isBusy())
        return false;

    const auto audio = sharedAudio.snapshot (source);

    if (! audio.hasPlayableAudio())
        return false;

    // No task is queued for the target, so the audio thread leaves its staging alone until the one
    // posted below.
    auto& state = tracks[(size_t) target];
    // The copying and its allocation happen here on the message thread, which leaves the audio
    // thread a swap of buffers.
    state.stagedDuplicateRecorded.makeCopyOf (*audio.playable);

    // Without a source buffer the staged original is emptied, so that nothing left in it can be
    // installed beside the new audio.
    if (audio.source != nullptr)
        state.stagedDuplicateOriginal.makeCopyOf (*audio.source);
    else
        state.stagedDuplicateOriginal = {};

    const auto reportsOvertaken = onOvertaken != nullptr;
    overtakenHandler = std::move (onOvertaken);
    overtakenTicket = lastTicket + 1;   // the ticket accept hands out next

    // The generation of the copied snapshot travels with the job; runDuplicate compares it with
    // the source track's counter to learn whether the copy is still current.
    if (! accept ({ JobKind::duplicate, source, target, audio.audioGeneration, 0, reportsOvertaken },
                  status.jobs.trackDuplicateRunning, onAccepted))
    {
        overtakenHandler = {};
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

    // Clearing the stem cache record is tied to acceptance, so a refused delete leaves the record
    // as it was. Capturing onAccepted by reference works because accept calls this before it
    // returns.
    std::function<void()> acceptedThenForgetStems = [&onAccepted, this, track]
    {
        if (onAccepted)
            onAccepted();

        audioSwaps.clearStemCacheRecord (clampTrack (track));
    };

    return accept ({ JobKind::deleteTrack, track, track }, status.jobs.trackClearRunning, acceptedThenForgetStems);
}

bool TrackAudioCommands::clearAllTrackAudio (std::function<void()> onAccepted)
{
    if (isBusy())
        return false;

    return accept ({ JobKind::clearAll, 0, 0 }, status.jobs.trackClearRunning, onAccepted);
}

bool TrackAudioCommands::accept (Job job, std::atomic<bool>& runningFlag, std::function<void()>& onAccepted)
{
    // The running flag and jobInFlight go up before the post, so the audio thread finds them set
    // whenever it receives the task.
    runningFlag.exchange (true);
    // The first ticket is 1 while releasedTicket starts at 0, so even the first job waits for its
    // release.
    job.ticket = ++lastTicket;
    jobInFlight = true;

    if (! posts.toAudioThread ([this, job] { receive (job); }))
    {
        // The ticket number stays used up after a refusal. That leaves no gap to wait for:
        // releasing ticket 6 later also counts as having passed 5.
        jobInFlight = false;
        runningFlag = false;
        return false;
    }

    // The task waits for this, also when onAccepted throws.
    struct Release
    {
        std::atomic<uint32_t>& released;
        uint32_t ticket;
        // The release store pairs with the acquire load in runHeldJobIfReleased, so what
        // onAccepted wrote is visible to the audio thread when the job runs.
        ~Release() { released.store (ticket, std::memory_order_release); }
    } release { releasedTicket, job.ticket };

    // The running flag is already set here, so another command issued from inside onAccepted is
    // refused as busy.
    if (onAccepted)
        onAccepted();

    return true;
}

//==============================================================================
void TrackAudioCommands::receive (const Job& job) noexcept
{
    // Overwriting held loses nothing: a command is accepted only while the running flags are
    // clear, and an earlier job has left held before its flag clears.
    held = job;
    runHeldJobIfReleased();
}

void TrackAudioCommands::serveBlockStart() noexcept
{
    runHeldJobIfReleased();
}

void TrackAudioCommands::runHeldJobIfReleased() noexcept
{
    // The signed difference keeps the comparison right when tickets wrap. Released 4 against
    // ticket 5 gives -1 and waits, released 5 gives 0 and runs; after the wrap, released
    // 4294967295 against ticket 0 again gives -1 and waits.
    if (held.kind == JobKind::none || (int32_t) (releasedTicket.load (std::memory_order_acquire) - held.ticket) < 0)
        return;

    // The job is copied out and held emptied before it runs, so the next block start does not run
    // it a second time.
    const auto job = held;
    held = {};

    switch (job.kind)
    {
        case JobKind::duplicate:   runDuplicate (job); break;
        case JobKind::deleteTrack: runDelete (job.target); break;
        case JobKind::clearAll:    runClearAll(); break;
        case JobKind::none:        break;
    }
}

void TrackAudioCommands::finishJob (std::atomic<bool>& runningFlag) noexcept
{
    runningFlag = false;
    jobInFlight = false;
}

//==============================================================================
void TrackAudioCommands::runDuplicate (const Job& job) noexcept
{
    const auto s = clampTrack (job.source);
    const auto t = clampTrack (job.target);
    auto& from = tracks[(size_t) s];
    auto& to = tracks[(size_t) t];
    // Read once, so that the source and the target are compared with the same value.
    const auto importTrack = status.jobs.importTrack.load();

    // An import that began on either track since the command wins; so does any change of the
    // source's audio since it was copied.
    if (to.stagedDuplicateRecorded.getNumSamples() == 0 || importTrack == s || importTrack == t
        || from.audioGeneration.load() != job.sourceGeneration || ! stageFullMix (s, t))
    {
        discardStaging (t);
        finishOvertakenDuplicate (job);
        return;
    }

    // The handler is not needed any more; it is released where it was made.
    if (job.reportsOvertaken)
        posts.toMessageThread ([this, ticket = job.ticket] { takeOvertakenHandler (ticket, false); });

    // This swaps the buffers, raises the target's audio generation and publishes; the staging
    // comes back holding what the target had before.
    audioSwaps.installTrackAudio (t, to.stagedDuplicateRecorded, to.stagedDuplicateOriginal);
    discardStaging (t);   // now the target's old audio

    to.audioBitDepth = from.audioBitDepth;
    to.audioSampleRate = from.audioSampleRate;
    to.fileSampleRate = from.fileSampleRate;
    to.needsResample = from.needsResample;
    session.tracks[(size_t) t].reverse.isReversed = from.isReversed;
    to.isReversed = from.isReversed;

    // The installed audio is a full mix, whatever the source was playing, so the target's stems
    // and stem playback mode must go before the publish below.
    resetTrackStems (t);
    // Published again because the publish inside installTrackAudio took the details as they were
    // before the bit depth, rates and reverse state were copied and the stems reset.
    audioSwaps.publishTrackAudio (t);
    // One read serves the session record, the requested mode and the stem request, so the three
    // agree even if the source's selection changes meanwhile.
    const auto selection = session.tracks[(size_t) s].stemMode.stemMode.load();
    session.tracks[(size_t) t].stemMode.stemMode = selection;
    to.requestedStemMode = StemPlaybackModes::normaliseStemMode (selection);

    // Duplicating a track that plays stems asks for the copy's stems.
    status.jobs.stemsRequested[(size_t) t] = StemPlaybackModes::selectsStems (selection);

    // Queuing has to follow the copied sample rate, since a track needs audio at a known rate to
    // be separated, and resetTrackStems, which would put the new status back to none.
    if (status.stemEngineAvailable.load() && StemPlaybackModes::selectsStems (selection))
        stemRequests.queueStartStemSeparation (t);

    // Clearing the record edits the session table and may delete a folder on disk, which is work
    // for the message thread.
    posts.toMessageThread ([this, t] { audioSwaps.clearStemCacheRecord (t); });

    activeTrackControl.syncTrackPlaybackSettings (t);

    if (to.effectsRack != nullptr)
        to.effectsRack->reset();

    if (auto& spare = processors.spareRacks[(size_t) t])
        spare->reset();

    if (t == activeTrack)
    {
        status.importedBitDepth = to.audioBitDepth;
        status.importedSampleRate = to.audioSampleRate;
        resetActiveTrackProcessors();
        activeTrackControl.stopActiveTrackPlayback();
    }

    applyAudioChange (t, true);
    audioSwaps.requestFullPeaksRebuildForTrackAsync (t);
    finishJob (status.jobs.trackDuplicateRunning);
    // Has to come after finishJob: deferred separations start only when no duplicate is under way,
    // and until then this one's flag would hold them back.
    stemRequests.launchDeferred();
}

void TrackAudioCommands::finishOvertakenDuplicate (const Job& job) noexcept
{
    auto& running = status.jobs.trackDuplicateRunning;

    // The flag clears only after the caller's handler ran, so no job it could undo slips in between.
    // A message queue too full to take the job leaves the caller's change in place.
    const auto posted = job.reportsOvertaken && posts.toMessageThread ([this, ticket = job.ticket, &running]
    {
        takeOvertakenHandler (ticket, true);
        finishJob (running);
    });

    // Clears the flag at once when the caller left no handler or the message could not be posted;
    // otherwise the posted message clears it.
    if (! posted)
        finishJob (running);
}

void TrackAudioCommands::takeOvertakenHandler (uint32_t ticket, bool run)
{
    // A late message must not take a newer handler. If duplicate 5 has finished while its message
    // still waits and duplicate 6 has stored its own handler, 5 differs from 6 and nothing
    // happens.
    if (ticket != overtakenTicket)
        return;

    // The member is emptied before the handler is called. With run false the handler is just
    // destroyed here, on the message thread.
    if (auto handler = std::exchange (overtakenHandler, {}); handler && run)
        handler();
}

void TrackAudioCommands::runDelete (int track) noexcept
{
    const auto t = clampTrack (track);

    // An import of the track began since the command: its audio stays for the import to replace.
    if (t == status.jobs.importTrack.load())
    {
        finishJob (status.jobs.trackClearRunning);
        return;
    }

    // The records are reset before clearTrackAudio, which copies the reverse state and stem mode
    // from them into the realtime state.
    session.tracks[(size_t) t].reverse.isReversed = false;
    session.tracks[(size_t) t].stemMode.stemMode = 0;
    clearTrackAudio (t);
    audioSwaps.postHostInternalStateChanged();
    finishJob (status.jobs.trackClearRunning);
    stemRequests.launchDeferred();
}

void TrackAudioCommands::runClearAll() noexcept
{
    // Needed even when no voice sounds: clearTrackAudio resets voices and held keys only if it
    // finds a voice on its track, so key hold state could otherwise outlast the clear.
    resetPolyVoicesAndKeys();

    for (int t = 0; t < numTracks; ++t)
        clearTrackAudio (t);

    activeTrackControl.stopActiveTrackPlayback();
    finishJob (status.jobs.trackClearRunning);
    stemRequests.launchDeferred();
}

//==============================================================================
void TrackAudioCommands::clearTrackAudio (int track) noexcept
{
    const auto t = clampTrack (track);
    auto& state = tracks[(size_t) t];
    auto& record = session.tracks[(size_t) t];

    // One voice on this track is enough to reset all voices, those of other tracks included, so
    // the scan stops at the first match. It comes before the buffers are parked, so that no voice
    // is left playing them.
    for (const auto& v : polyVoices)
    {
        if (v.isOccupied() && v.track == t)
        {
            resetPolyVoicesAndKeys();
            break;
        }
    }

    // Parked rather than freed here, which would hold up the audio thread.
    freeBins.parkOrRelease (state.originalBuffer);
    freeBins.parkOrRelease (state.recordedBuffer);

    // Raised before the publish and before the peaks job captures it. Work that noted the earlier
    // number, such as a waiting waveform rebuild, then finds a mismatch and gives up.
    state.audioGeneration.fetch_add (1);
    state.audioBitDepth = 0;
    state.audioSampleRate = 0.0f;
    state.fileSampleRate = 0.0f;
    state.needsResample = false;
    state.isReversed = record.reverse.isReversed.load();

    resetTrackStems (t);
    audioSwaps.publishTrackAudio (t);   // readers see the track empty
    state.requestedStemMode = StemPlaybackModes::normaliseStemMode (record.stemMode.stemMode.load());
    status.jobs.stemsRequested[(size_t) t] = false;
    activeTrackControl.syncTrackPlaybackSettings (t);

    if (state.effectsRack != nullptr)
        state.effectsRack->reset();

    if (auto& spare = processors.spareRacks[(size_t) t])
        spare->reset();

    if (t == activeTrack)
    {
        status.importedBitDepth = 0;
        status.importedSampleRate = 0.0f;
        resetActiveTrackProcessors();
        activeTrackControl.stopActiveTrackPlayback();
    }

    applyAudioChange (t, false);

    // The peaks are emptied on the message thread, which owns their mutex; a later audio change of
    // the track supersedes the job.
    posts.toMessageThread ([this, t, generation = state.audioGeneration.load()]
    {
        auto& cache = peakCaches[(size_t) t];

        if (cache != nullptr && tracks[(size_t) t].audioGeneration.load() == generation)
            cache->setPeaks ({});
    });
}

void TrackAudioCommands::resetTrackStems (int track) noexcept
{
    const auto t = clampTrack (track);
    auto& state = tracks[(size_t) t];
    auto& jobs = status.jobs;

    state.stemGeneration.fetch_add (1);

    for (auto& stem : state.stemBuffers)
        freeBins.parkOrRelease (stem);

    // Mode 0 declares that recordedBuffer holds the full mix. The callers here replace or empty
    // that buffer first; otherwise a playing stem would pass for the full mix after the real one
    // was parked with stem buffer 0.
    state.stemPlaybackMode = 0;
    state.stemComboSet = -1;
    jobs.stemSeparationStatus[(size_t) t] = JobFlags::stemsNone;
    jobs.stemSeparationProgress[(size_t) t] = 0;
    jobs.stemsReady[(size_t) t] = false;
}

//==============================================================================
bool TrackAudioCommands::stageFullMix (int source, int target) noexcept
{
    const auto& from = tracks[(size_t) source];

    if (from.stemPlaybackMode == 0)
        return true;   // the staging already holds what the track plays, its full mix

    // A stem plays in the track's place: its full mix waits in stem buffer 0, which readers cannot
    // share, so it is copied here into the staging the message thread sized.
    auto& staged = tracks[(size_t) target].stagedDuplicateRecorded;
    const auto& mix = fullMixOf (from);

    // The copy below needs equal channels and lengths, and resizing would allocate on the audio
    // thread. A mix of 96000 samples against staging for 48000 returns false, and the duplicate
    // then counts as overtaken.
    if (! sameShape (mix, staged))
        return false;

    for (int ch = 0; ch < mix.getNumChannels(); ++ch)
        staged.copyFrom (ch, 0, mix, ch, 0, mix.getNumSamples());

    return true;
}

void TrackAudioCommands::discardStaging (int target) noexcept
{
    auto& state = tracks[(size_t) target];
    freeBins.parkOrRelease (state.stagedDuplicateRecorded);
    freeBins.parkOrRelease (state.stagedDuplicateOriginal);
}

void TrackAudioCommands::resetPolyVoicesAndKeys() noexcept
{
    for (auto& v : polyVoices)
    {
        if (v.isOccupied() && v.stretcher != nullptr)
            v.stretcher->reset();

        v.state = PolyVoice::free;
    }

    triggering.clearKeyHoldState();
}

void TrackAudioCommands::resetActiveTrackProcessors() noexcept
{
    auto& state = tracks[(size_t) activeTrack];

    if (state.timeStretcher != nullptr)
        state.timeStretcher->reset();

    if (state.reverb != nullptr)
        state.reverb->reset();

    if (state.filteredReverb != nullptr)
        state.filteredReverb->reset();

    // The limiters belong to the engine's processors, not to a track, which is why this method is
    // called only when the active track's audio changes.
    if (auto& limiters = processors.outputLimiters)
        resetLookaheadLimiters (limiters->begin(), limiters->end());

    if (auto& limiters = processors.secondLimiters)
        resetLookaheadLimiters (limiters->begin(), limiters->end());
}

void TrackAudioCommands::applyAudioChange (int track, bool keepRunning) noexcept
{
    auto& state = tracks[(size_t) track];
    const auto length = state.recordedBuffer.getNumSamples();

    state.recordedPosition = length;
    // The playhead may equal the length but not pass it: 60000 becomes 48000 in audio of 48000
    // samples, and 0 when the track is empty. The active track is then set to 0 further down.
    state.playhead = juce::jlimit (0, length, (int) state.playhead.load());

    if (track != activeTrack)
        return;

    auto& voice = trackVoice;
    status.trackVoiceStatus.activeTrackLength = length;
    status.trackVoiceStatus.activeTrackSampleRate = state.audioSampleRate;
    status.trackVoiceStatus.activeTrackBitDepth = state.audioBitDepth;
    // A seek asked for in the old audio is kept but pulled into the new length, so it cannot point
    // past the end.
    voice.seekTarget.exchange (juce::jlimit (0, length, voice.seekTarget.load()));
    state.playhead = 0;
    voice.playheadIsReadPosition = false;
    activeTrackControl.setWaveformPlayhead (track, 0.0f);

    if (keepRunning)
    {
        status.playbackStopped = false;
    }
    else
    {
        // The status tells readers that playback stopped, while the flag on the voice stops the
        // track voice itself.
        status.playbackStopped = true;
        voice.stopped = true;
    }
}
