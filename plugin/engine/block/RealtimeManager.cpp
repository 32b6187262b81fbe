#include "RealtimeManager.h"

#include "core/ApplicationPaths.h"
#include "core/ThreadReaper.h"

RealtimeManager::RealtimeManager (SessionModel& sessionModel, SessionStatus& sessionStatus, TrackPeakCaches& caches)
    : session (sessionModel), status (sessionStatus), peakCaches (caches)
{
    aliveToken = std::shared_ptr<RealtimeManager> (this, [] (RealtimeManager*) {});
    freeBinReaper.startTimer (reapIntervalMs);
    messageThreadQueueDrainer.startTimer (drainIntervalMs);
}

RealtimeManager::~RealtimeManager()
{
    messageThreadQueueDrainer.stopTimer();
    freeBinReaper.stopTimer();
    voiceLayer.freeBins.reap();
    stopRetiringWorkers();

    jobLayer.stop();

    if (const auto root = session.getSessionChildFile (ApplicationPaths::getStemsFolderName());
        root.getFullPathName().isNotEmpty())
        jobLayer.removeUnsavedStemCacheFolders (root);
}

//==============================================================================
void RealtimeManager::MessageThreadQueueDrainer::timerCallback()
{
    engine.voiceLayer.messageThreadQueue.drain();
    engine.stopRetiringWorkers();
}

void RealtimeManager::stopWorker (std::unique_ptr<juce::Thread>& worker, int timeoutMs) noexcept
{
    if (worker == nullptr)
        return;

    if (! voiceLayer.messageThreadQueue.isOnAudioThread())
    {
        ThreadReaper::stopWithin (worker, timeoutMs);
        return;
    }

    for (auto& slot : retiringWorkers)
    {
        juce::Thread* expected = nullptr;

        if (slot.thread.load() == nullptr)
        {
            slot.timeoutMs.store (timeoutMs);

            if (slot.thread.compare_exchange_strong (expected, worker.get()))
            {
                worker.release();
                return;
            }
        }
    }

    // Every slot is taken (dozens of workers dropped within one drain period): the thread is asked
    // to exit and let go of rather than deleted while it may still run.
    worker.release()->signalThreadShouldExit();
}

void RealtimeManager::stopRetiringWorkers()
{
    for (auto& slot : retiringWorkers)
        if (auto* thread = slot.thread.exchange (nullptr))
            ThreadReaper::stopOrAdopt (std::unique_ptr<juce::Thread> (thread), slot.timeoutMs.load());
}

//==============================================================================
void RealtimeManager::beginAudioBlock (bool preparing) noexcept
{
    const auto mark = markAudioThread();
    auto& warmUps = voiceLayer.blockState.warmUpBudget;
    warmUps.beginBlock();

    voiceLayer.blockState.splitComputation = true;
    voiceLayer.blockState.voiceStarts = 0;

    followShownPage();
    runQueuedCommands();

    const auto before = copyBlockSettings();
    const auto changes = blockLayer.decideBlockShape (preparing, before.activeReverbType);
    warmUps.setBlockLength (voiceLayer.shape.blockSize, voiceLayer.shape.sampleRate);
    applyTrackModes (before);
    blockLayer.copyClickTrackAndMonitor();
    pickUpSessionModel();
    blockLayer.serveCancelsAndRateChange (changes);
    prepareStretchers (changes);
    serveTrackAudioJobs();
    prepareOtherProcessors (changes);
    blockLayer.serveViewRequests();

    voiceLayer.preparePrimedStates();

    if (triggerLayer.primingSweep.runBlock() || triggerLayer.chopSetHold.isHoldingAny())
        voiceLayer.requestPrimedStateBuild();

    triggerLayer.triggering.consumeTriggers();

    blockLayer.inBlock = false;
    blockLayer.dspConstructionPending = false;
}

void RealtimeManager::runPendingTasks() noexcept
{
    const auto postedHere = voiceLayer.audioThreadTasks.getNumPending();
    voiceLayer.taskScheduler.runPendingTasks();
    voiceLayer.audioThreadTasks.drain (postedHere);
    voiceLayer.requests.serve ([this] (const EngineRequest& request) { serveRequest (request); });
}

void RealtimeManager::serveRequest (const EngineRequest& r) noexcept
{
    using Kind = EngineRequest::Kind;
    auto& playback = triggerLayer.playbackCommands;

    switch (r.kind)
    {
        case Kind::seek:                 playback.runSeek ((float) r.value); break;
        case Kind::killAllChops:         triggerLayer.triggering.killAllChopPlayback(); break;
        case Kind::killSavedChop:        playback.runKillSavedChopPlayback (r.track, r.index); break;
        case Kind::triggerChop:          playback.runTriggerChop (r.track, r.index); break;
        case Kind::triggerSavedChop:     playback.runTriggerSavedChop (r.track, r.index); break;
        case Kind::triggerFrameSpan:     playback.runTriggerFrameSpan (r.track, r.index); break;
        case Kind::triggerGapSpan:       playback.runTriggerGapSpan (r.track, r.value, r.value2); break;
        case Kind::releaseChop:          playback.runReleaseChop (r.index); break;
        case Kind::releaseSavedChop:     playback.runReleaseSavedChop (r.track, r.index); break;
        case Kind::releaseFrameSpan:     playback.runReleaseFrameSpan (r.immediate); break;
        case Kind::releaseGapSpan:       playback.runReleaseGapSpan(); break;
        case Kind::separateStems:        jobLayer.stemRequests.ask (r.track); break;
        case Kind::markStemsAsked:       jobLayer.stemRequests.markAsked (r.track); break;
        case Kind::cancelStemSeparation: jobLayer.stemRequests.cancel (r.track); break;
    }
}

// The engine follows the shown track page while its track voice is idle and stopped (the stopped
// copy taken by the previous block). The MIDI key map reads the page and the performance key bank.
void RealtimeManager::followShownPage() noexcept
{
    auto& keyMap = triggerLayer.keyMap;

    keyMap.page = session.activePage.load();
    keyMap.keyBank = juce::jmax (0, status.performanceKeyBank.load());

    if (keyMap.page >= 1 && ! voiceLayer.trackVoice.voicePlaying.load() && voiceLayer.trackVoice.stopped.load()
        && juce::jmin (keyMap.page, 9) - 1 != voiceLayer.activeTrack)
        switchActiveTrack (juce::jmin (keyMap.page, 9) - 1);
}

// Queued tasks and the requests of the views and the editing commands run first and see the state
// the previous block left; the views learn the active track this block plays.
void RealtimeManager::runQueuedCommands() noexcept
{
    ++voiceLayer.blockState.serial;
    runPendingTasks();
    jobLayer.trackAudioCommands.serveBlockStart();
    triggerLayer.playbackCommands.publishMirrors();
    blockLayer.inBlock = true;
}

// The active track's speed, pitch and tempo copies; voices of tracks that left polyphony release;
// the key map's performance-overlap copy; hold ends for modes that changed; the stop and skip-play
// copies.
void RealtimeManager::applyTrackModes (const SettingsBeforeBlock& before) noexcept
{
    voiceLayer.copyActiveTrackSettings();
    triggerLayer.releaseVoicesOfTracksLeavingPolyphony (blockLayer.dspConstructionPending);
    triggerLayer.keyMap.performancePolyphony = voiceLayer.settings.performanceOverlap;

    if (! blockLayer.dspConstructionPending)
        triggerLayer.markHoldEndsForChangedModes (before.forceMidiHold, before.triggerModes);

    voiceLayer.trackVoice.stopped = status.playbackStopped.load();
    voiceLayer.trackVoice.skipPlay = status.trackVoiceStatus.skipPlay.load();
}

// The session model and the live parameters of the poly voices playing it. On the first run every
// track without audio gets its silent recording buffer; a track whose audio was installed before
// the host first prepared (a restored import that finished early) keeps it.
void RealtimeManager::pickUpSessionModel() noexcept
{
    triggerLayer.pickUpTrackModels();
    triggerLayer.liveParameters.refreshPolyVoices();

    if (blockLayer.dspConstructionPending)
        blockLayer.sizeSilentRecordings();
}

// Stretchers: built on the first run, prepared again for a new rate or channel count. Voices cannot
// continue at another rate or channel count, and no primed state fits another rate.
void RealtimeManager::prepareStretchers (const EngineProcessors::Changes& changes) noexcept
{
    auto& trackVoice = voiceLayer.trackVoice;

    if (blockLayer.dspConstructionPending)
    {
        voiceLayer.processors.constructStretchers (voiceLayer.shape, voiceLayer.tracks);
        return;
    }

    voiceLayer.processors.prepareStretchers (changes, voiceLayer.shape, voiceLayer.tracks);

    if (changes.rate)
    {
        for (auto& voice : voiceLayer.polyVoices)
            voice.state = PolyVoice::free;

        triggerLayer.triggering.clearKeyHoldState();
        voiceLayer.markTracksForResample();
        voiceLayer.primedStates.resetForRateChange (voiceLayer.primedStretchers());
    }

    if (changes.rate || changes.trackChannels || changes.activeTrackChannels)
    {
        trackVoice.voicePlaying = false;
        trackVoice.tailPending = false;
        trackVoice.tailSamplesLeft = 0;
    }
}

// The active stretcher's values, then reversal and resample results and toggles, stem modes and a
// playback-mode change. A result is installed before the toggle is served, so that this block
// compares the model with the audio the result leaves.
void RealtimeManager::serveTrackAudioJobs() noexcept
{
    auto& blockRequests = blockLayer.blockRequests;

    if (! blockRequests.stretcherPushPending && voiceLayer.tracks[(size_t) voiceLayer.activeTrack].stretcherValuesChanged)
        voiceLayer.pushActiveStretcherValues();

    jobLayer.reversal.serve();
    blockRequests.serveReverseToggle();
    jobLayer.resampling.serve();
    voiceLayer.stemModes.updateRequestedModes();
    voiceLayer.stemModes.serveStemSelections();
    blockRequests.servePlaybackModeChange();
}

// Reverb units, effects racks, limiters and work buffers, then the racks' settings. (The
// stretchers take any block length, so a new host block size needs nothing from them.)
void RealtimeManager::prepareOtherProcessors (const EngineProcessors::Changes& changes) noexcept
{
    if (blockLayer.dspConstructionPending)
    {
        voiceLayer.processors.constructOthers (voiceLayer.shape, voiceLayer.tracks);
        prepareVoiceBuffers();
    }
    else
    {
        voiceLayer.processors.prepareOthers (changes, voiceLayer.shape, voiceLayer.tracks);

        if (changes.shape())
            prepareVoiceBuffers();

        if (changes.reverbType)
            voiceLayer.resetActiveReverbUnit();
    }

    voiceLayer.pickUpRackSettings();
}


//==============================================================================
void RealtimeManager::prepareVoiceBuffers()
{
    voiceLayer.prepareVoiceBuffers();
    blockLayer.renderPass.prepare (voiceLayer.shape.channelCount, voiceLayer.shape.maxBlockSize);
}

// The settings snapshot of this block; returns the values of the previous block that the change
// checks compare with.
RealtimeManager::SettingsBeforeBlock RealtimeManager::copyBlockSettings() noexcept
{
    auto& settings = voiceLayer.settings;
    auto& keyMap = triggerLayer.keyMap;

    const SettingsBeforeBlock before { settings.forceMidiHold, settings.triggerModes, settings.activeReverbType };
    settings.activePage = keyMap.page;
    settings.shownTrack = SessionModel::trackShownOnPage (keyMap.page);
    settings.performanceOverlap = session.performancePolyphony.isPolyphonic.load();
    settings.forceMidiHold = session.performanceForceMidiHold.isEnabled.load();
    settings.disableGainReduction = session.disableGainReduction.load();
    settings.disableLimiter = session.disableLimiter.load();
    settings.activeUseReverb = session.tracks[(size_t) voiceLayer.activeTrack].reverb.UseReverb.load();
    settings.activeReverbType = session.tracks[(size_t) voiceLayer.activeTrack].reverb.ReverbType.load();
    settings.exploreActive = status.explore.active.load();
    settings.chopFadeInSeconds = session.samplerEngineConfig.chopFadeInSeconds.load();
    settings.chopFadeOutSeconds = session.samplerEngineConfig.chopFadeOutSeconds.load();
    settings.declickFadeSeconds = session.samplerEngineConfig.declickFadeSeconds.load();
    settings.loopCrossfadeSeconds = session.samplerEngineConfig.loopCrossfadeSeconds.load();
    settings.retriggerCrossfadeSeconds = session.samplerEngineConfig.retriggerCrossfadeSeconds.load();
    settings.exportRunning = status.jobs.exportRunning.load();
    settings.exportCancelRequested = status.jobs.exportCancelRequested.load();
    settings.importRunning = status.jobs.importRunning.load();
    settings.reimportsPending = status.jobs.anyReimportPending();
    settings.importCancelRequested = status.jobs.importCancelRequested.load();
    settings.fastResampleOnImport = status.fastResampleOnImport.load();
    settings.resampleRunning = status.jobs.resampleRunning.load() || jobLayer.resampling.resampleRunning.load();
    settings.reversalRunning = status.jobs.reverseRunning.load();
    settings.performanceHostStopped = session.performancePlayWithDaw.isEnabled.load() && keyMap.page == 0
                                   && triggerLayer.hostTransport.positionKnown && ! triggerLayer.hostTransport.isPlaying;

    for (int t = 0; t < numTracks; ++t)
        settings.triggerModes[(size_t) t] = juce::jlimit (0, 2, session.tracks[(size_t) t].triggerMode.mode.load());

    return before;
}

void RealtimeManager::renderAudioBlock (juce::AudioBuffer<float>& out) noexcept
{
    const auto mark = markAudioThread();
    blockLayer.renderPass.renderAudioBlock (out);
    blockLayer.publishStatusSnapshot();
    voiceLayer.blockState.warmUpBudget.endBlock();
}

juce::String RealtimeManager::getDebugInfo() const
{
    auto& polyVoices = voiceLayer.polyVoices;

    const auto& active = voiceLayer.tracks[(size_t) juce::jlimit (0, numTracks - 1, voiceLayer.activeTrack)];
    const auto rate = voiceLayer.sampleRate.load();

    // Each buffer's length at the rate it holds: the original at its file's, the playable one at
    // the rate it was converted to (the engine's until a track has audio).
    const auto describe = [rate] (const juce::String& title, const juce::AudioBuffer<float>& buffer, float bufferRate)
    {
        const auto at = bufferRate > 0.0f ? bufferRate : rate;
        return "\n" + title + ":"
             + "\n  Number of Channels: " + juce::String (buffer.getNumChannels())
             + "\n  Number of Samples: " + juce::String (buffer.getNumSamples())
             + "\n  Number of Seconds: " + juce::String ((double) buffer.getNumSamples() / (double) at, 2) + "s";
    };

    juce::StringArray playing;

    for (size_t slot = 0; slot < polyVoices.size(); ++slot)
        if (polyVoices[slot].state == PolyVoice::playing)
            playing.add ("slot" + juce::String ((int) slot) + " (track " + juce::String (polyVoices[slot].track) + ")");

    // Mismatches, Bypass and LoadWhole belong to comparison and bypass switches this engine does
    // not have: the cache is always used and restores always spread.
    const auto& primed = voiceLayer.primedStates.counters;
    const auto primedLine = "\n\nPrimed States: Held " + juce::String (primed.held.load())
                          + ", Hits " + juce::String (primed.hits.load())
                          + ", Misses " + juce::String (primed.misses.load())
                          + ", Saves " + juce::String (primed.saves.load())
                          + ", Built " + juce::String (primed.built.load())
                          + ", Settled " + (primed.settled.load() ? "true" : "false")
                          + ", Mismatches 0, Bypass false, LoadWhole false"
                          + ", SpreadLoads " + juce::String (primed.spreadLoads.load());

    return "-- Manager --"
         + juce::String ("\nSample Rate: ") + juce::String (rate)
         + "\nMessage Thread Queue Pending: " + juce::String (voiceLayer.messageThreadQueue.getNumPending())
         + "\nNum Channels (Input): " + juce::String (status.numChannels.load())
         + "\nNum Channels (Recorded): " + juce::String (active.recordedBuffer.getNumChannels())
         + "\nNum Channels (Sounding Track Render): " + juce::String (blockLayer.recordedChannelCount.load())
         + "\nRecorded Buffer Read Position: " + juce::String (active.playhead.load())
         + "\nInitial Recorded Buffer Size (seconds): " + juce::String (BlockLayer::initialRecordedSeconds)
         + "\nRecorded Position: " + juce::String (active.recordedPosition.load())
         + describe ("Original Buffer", active.originalBuffer, active.fileSampleRate)
         + describe ("Recorded Buffer", active.recordedBuffer, active.audioSampleRate)
         + "\nMono Chop Slice Active: " + (active.slice.active ? "yes" : "no")
         + "\nActive Poly Voices: " + (playing.isEmpty() ? juce::String ("none") : playing.joinIntoString (", "))
         + "\n\n-- Debug Log --"
         + "\nNo log data available."
         + primedLine;
}

void RealtimeManager::switchActiveTrack (int track) noexcept
{
    auto& trackVoice = voiceLayer.trackVoice;

    const auto next = juce::jlimit (0, numTracks - 1, track);
    const auto old = voiceLayer.activeTrack;

    if (next != old)
        voiceLayer.stemModes.discardTrackStemBuffers (old);

    stopActiveTrackPlayback();

    if (auto& rack = voiceLayer.tracks[(size_t) old].effectsRack)
        rack->reset();

    voiceLayer.activeTrack = next;
    auto& state = voiceLayer.tracks[(size_t) next];

    // Stems released when the track was left are separated again when it comes back wanting them.
    const auto requested = StemPlaybackModes::normaliseStemMode (session.tracks[(size_t) next].stemMode.stemMode.load());

    if (status.jobs.stemSeparationStatus[(size_t) next].load() == JobFlags::stemsReleased && requested != 0
        && requested != state.stemPlaybackMode)
        jobLayer.stemRequests.queueStartStemSeparation (next);

    const auto length = isTrackPlayable (next) ? state.recordedBuffer.getNumSamples() : 0;
    status.trackVoiceStatus.activeTrackLength = length;
    status.trackVoiceStatus.activeTrackSampleRate = state.audioSampleRate;
    status.trackVoiceStatus.activeTrackBitDepth = state.audioBitDepth;
    state.playhead = juce::jlimit (0, length, state.playhead.load());

    trackVoice.voicePlaying = false;
    trackVoice.tailPending = false;
    trackVoice.tailSamplesLeft = 0;

    if (state.needsResample)
    {
        if (state.recordedBuffer.getNumSamples() > 0)
            jobLayer.resampling.request (next);

        state.needsResample = false;
    }

    syncTrackPlaybackSettings (next);
}
