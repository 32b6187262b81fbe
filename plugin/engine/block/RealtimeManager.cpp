#include "RealtimeManager.h"

#include "core/ApplicationPaths.h"
#include "core/ThreadReaper.h"
#include "engine/voice/TriggerSupport.h"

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
// A track stops being polyphonic: its playing poly voices release over about 10 ms from the block
// start; voices already releasing keep their own ramp.
void RealtimeManager::releaseVoicesOfTracksLeavingPolyphony (bool constructing) noexcept
{
    for (int t = 0; t < numTracks; ++t)
    {
        auto& copy = triggerLayer.keyMap.tracks[(size_t) t];
        const auto polyphonic = session.tracks[(size_t) t].polyphony.isPolyphonic.load();

        if (! constructing && copy.polyphonic && ! polyphonic)
            triggerLayer.triggering.releaseTrackPolyVoices (t, 0);

        copy.polyphonic = polyphonic;
    }
}

// Force-MIDI-hold turning on (on the performance page) and a track's mode turning to GATE make the
// hold-end check decide, at the end of the block, what no key holds any more.
void RealtimeManager::markHoldEndsForChangedModes (bool forceHoldBefore, const std::array<int, numTracks>& modesBefore) noexcept
{
    auto& settings = voiceLayer.settings;

    auto& slice = voiceLayer.tracks[(size_t) voiceLayer.activeTrack].slice;
    auto& releases = triggerLayer.triggers.releases;

    if (settings.forceMidiHold && ! forceHoldBefore && settings.activePage == 0)
    {
        for (auto& v : voiceLayer.polyVoices)
            if (v.state == PolyVoice::playing && v.isSaved && ! v.gate)
                releases.holdEndCheck = v.holdEndPending = true;

        if (slice.active && slice.savedIndex >= 0 && ! slice.gate)
            releases.holdEndCheck = slice.holdEndPending = true;
    }

    for (int t = 0; t < numTracks; ++t)
    {
        if (settings.triggerModes[(size_t) t] != 1 || modesBefore[(size_t) t] == 1)
            continue;

        for (auto& v : voiceLayer.polyVoices)
            if (v.state == PolyVoice::playing && v.track == t && ! v.gate)
                releases.holdEndCheck = v.holdEndPending = true;

        if (t == voiceLayer.activeTrack && slice.active && ! slice.gate)
            releases.holdEndCheck = slice.holdEndPending = true;
    }
}

void RealtimeManager::beginAudioBlock (bool preparing) noexcept
{
    const auto mark = markAudioThread();
    auto& primedStates = voiceLayer.primedStates;
    auto& warmUps = voiceLayer.blockState.warmUpBudget;
    warmUps.beginBlock();

    voiceLayer.blockState.splitComputation = true;
    voiceLayer.blockState.voiceStarts = 0;

    followShownPage();
    runQueuedCommands();

    const auto before = copyBlockSettings();
    const auto changes = decideBlockShape (preparing, before);
    warmUps.setBlockLength (voiceLayer.shape.blockSize, voiceLayer.shape.sampleRate);
    applyTrackModes (before);
    copyClickTrackAndMonitor();
    pickUpSessionModel();
    serveCancelsAndRateChange (changes);
    prepareStretchers (changes);
    serveTrackAudioJobs();
    prepareOtherProcessors (changes);
    serveViewRequests();

    primedStates.engineSampleRate = (float) voiceLayer.shape.sampleRate;

    if (primedStates.needsPreparation (primedStates.engineSampleRate))
        requestPrimedStatePreparation();

    if (triggerLayer.primingSweep.runBlock() || triggerLayer.chopSetHold.isHoldingAny())
        requestPrimedStateBuild();

    triggerLayer.triggering.consumeTriggers();

    blockLayer.inBlock = false;
    blockLayer.dspConstructionPending = false;
}

template <typename Job>
void RealtimeManager::postPrimedJob (std::atomic<bool>& posted, Job&& job) noexcept
{
    if (posted.exchange (true))
        return;

    // A job that cannot be posted now is asked for again by the next block.
    if (! postToMessageThread ([&posted, job] (RealtimeManager& engine)
                               {
                                   job (engine);
                                   posted = false;
                               }))
        posted = false;
}

void RealtimeManager::requestPrimedStatePreparation() noexcept
{
    const auto rate = voiceLayer.primedStates.engineSampleRate;
    postPrimedJob (blockLayer.primedPreparationPosted,
                   [rate] (RealtimeManager& engine) { engine.voiceLayer.primedStates.prepareStorage (rate); });
}

void RealtimeManager::requestPrimedStateBuild() noexcept
{
    postPrimedJob (blockLayer.primedBuildPosted, [] (RealtimeManager& engine) { engine.buildRequestedPrimedStates(); });
}

PrimedStateCache::Stretchers RealtimeManager::primedStretchers() noexcept
{
    PrimedStateCache::Stretchers stretchers {};

    for (int t = 0; t < numTracks; ++t)
        stretchers[(size_t) t] = voiceLayer.tracks[(size_t) t].timeStretcher.get();

    for (int v = 0; v < numPolyVoices; ++v)
        stretchers[(size_t) (PrimedStateCache::firstVoiceStretcher + v)] = voiceLayer.processors.voiceStretchers[(size_t) v].get();

    return stretchers;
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

// Each track's stretcher channel count and the shape of this block's processing. Inside the audio
// callback a new rate, channel count or largest block is only noted: the prepared shape stays until
// the host prepares again, so nothing is allocated here.
EngineProcessors::Changes RealtimeManager::decideBlockShape (bool preparing, const SettingsBeforeBlock& before) noexcept
{
    auto& shape = voiceLayer.shape;

    EngineProcessors::Changes changes;

    for (int t = 0; t < numTracks; ++t)
    {
        auto& track = voiceLayer.tracks[(size_t) t];

        if (track.recordedPosition.load() == 0)
            continue;

        const auto channels = track.recordedBuffer.getNumChannels() >= 2 ? 2 : 1;

        if (channels != track.stretcherChannels)
        {
            changes.trackChannels = true;
            changes.activeTrackChannels = changes.activeTrackChannels || t == voiceLayer.activeTrack;
        }

        track.stretcherChannels = channels;
    }

    blockLayer.recordedChannelCount = voiceLayer.tracks[(size_t) voiceLayer.activeTrack].stretcherChannels;

    EngineProcessors::Shape next;
    next.sampleRate = (double) status.sampleRate.load();
    next.channelCount = juce::jmax (1, status.numChannels.load());
    next.blockSize = status.currentBlockSize.load();
    next.maxBlockSize = juce::jmax (1, status.maxBlockSize.load());

    if (blockLayer.dspConstructionPending)
    {
        changes.trackChannels = changes.activeTrackChannels = false;
    }
    else
    {
        changes.rate = next.sampleRate != shape.sampleRate;
        changes.channelCount = next.channelCount != shape.channelCount;
        changes.blockSize = next.blockSize != shape.blockSize;
        changes.maxBlockSize = next.maxBlockSize != shape.maxBlockSize;
        changes.reverbType = voiceLayer.settings.activeReverbType != before.activeReverbType;
    }

    if (! preparing && ! blockLayer.dspConstructionPending && changes.shape())
    {
        blockLayer.shapeChangePending = true;
        next.sampleRate = shape.sampleRate;
        next.channelCount = shape.channelCount;
        next.maxBlockSize = shape.maxBlockSize;
        changes.rate = changes.channelCount = changes.maxBlockSize = false;
    }

    shape = next;
    voiceLayer.sampleRate = (float) shape.sampleRate;

    if (preparing)
        blockLayer.shapeChangePending = false;

    return changes;
}

// The active track's speed, pitch and tempo copies; voices of tracks that left polyphony release;
// the key map's performance-overlap copy; hold ends for modes that changed; the stop and skip-play
// copies.
void RealtimeManager::applyTrackModes (const SettingsBeforeBlock& before) noexcept
{
    {
        auto& active = voiceLayer.tracks[(size_t) voiceLayer.activeTrack];
        const auto values = TriggerSupport::trackSettings (session, voiceLayer.activeTrack);
        active.speedSemitones = values.speedSemitones;
        active.pitchSemitones = values.pitchSemitones;
        active.originalTempo = values.originalTempo;
        active.tempoOffset = values.tempoOffset;
    }

    releaseVoicesOfTracksLeavingPolyphony (blockLayer.dspConstructionPending);
    triggerLayer.keyMap.performancePolyphony = voiceLayer.settings.performanceOverlap;

    if (! blockLayer.dspConstructionPending)
        markHoldEndsForChangedModes (before.forceMidiHold, before.triggerModes);

    voiceLayer.trackVoice.stopped = status.playbackStopped.load();
    voiceLayer.trackVoice.skipPlay = status.trackVoiceStatus.skipPlay.load();
}

// The drum machine runs while the click track is on; with its sync switch on and a host that reports
// a transport, only while the host plays. The machine's block comes from its mailbox.
void RealtimeManager::copyClickTrackAndMonitor() noexcept
{
    auto& hostTransport = triggerLayer.hostTransport;
    auto& renderPass = blockLayer.renderPass;

    const auto& machine = session.drumMachine.take();
    const auto& click = session.clickTrack;
    const auto enabled = click.enabled.load();

    DrumSequencer::Inputs inputs;
    inputs.syncedToHost = machine.syncToDaw && hostTransport.positionKnown;
    inputs.running = inputs.syncedToHost && enabled ? hostTransport.isPlaying : enabled;
    inputs.hostPlaying = hostTransport.isPlaying;
    inputs.hostPositionKnown = hostTransport.ppqKnown;
    inputs.hostBpm = hostTransport.bpm;
    inputs.hostQuarterNotes = hostTransport.ppqPosition;
    inputs.tempo = click.bpm.load();
    inputs.volume = click.volume.load();
    inputs.metronome = machine.isMetronome;
    inputs.swing = machine.swing;
    inputs.snareIsClap = machine.snareIsClap;
    inputs.stepCount = machine.stepCount;
    inputs.pattern = machine.pattern;
    renderPass.drums.beginBlock (inputs, machine.selectionRevision);

    renderPass.captureMonitor.monitoring = status.externalRecord.monitorEnabled.load();
    renderPass.captureMonitor.monitorGain = status.externalRecord.monitorGain.load();
}

// The session model and the live parameters of the poly voices playing it. On the first run every
// track without audio gets its silent recording buffer; a track whose audio was installed before
// the host first prepared (a restored import that finished early) keeps it.
void RealtimeManager::pickUpSessionModel() noexcept
{
    pickUpTrackModels();
    triggerLayer.liveParameters.refreshPolyVoices();

    if (! blockLayer.dspConstructionPending)
        return;

    const auto samples = (int) (initialRecordedSeconds * voiceLayer.shape.sampleRate);

    for (auto& track : voiceLayer.tracks)
        if (track.recordedPosition.load() <= 0
            && (track.recordedBuffer.getNumChannels() != blockLayer.recordedChannelCount || track.recordedBuffer.getNumSamples() != samples))
            track.recordedBuffer.setSize (blockLayer.recordedChannelCount, samples);
}

// Export and import cancels, then a rate change (which resamples the tracks) and the active slice's
// live values.
void RealtimeManager::serveCancelsAndRateChange (const EngineProcessors::Changes& changes) noexcept
{
    auto& blockRequests = blockLayer.blockRequests;

    blockRequests.serveCancels();

    if (changes.rate)
        blockRequests.rateChanged = true;

    blockRequests.serveRateChange();
    triggerLayer.liveParameters.refreshActiveSlice();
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
        markTracksForResample();
        voiceLayer.primedStates.resetForRateChange (primedStretchers());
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
        pushActiveStretcherValues();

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
            resetActiveReverbUnit();
    }

    pickUpRackSettings();
}

// Re-imports, stop requests, skip-play and the reverse switch that the views and the state
// restore left as flags.
void RealtimeManager::serveViewRequests() noexcept
{
    auto& blockRequests = blockLayer.blockRequests;

    blockRequests.serveReimport();
    blockRequests.serveStopRequests();
    blockRequests.serveSkipPlayAndReverse();
}

void RealtimeManager::resetActiveReverbUnit() noexcept
{
    auto& active = voiceLayer.tracks[(size_t) voiceLayer.activeTrack];

    if (voiceLayer.settings.activeReverbType == 1)
    {
        if (active.reverb != nullptr)
            active.reverb->reset();
    }
    else if (active.filteredReverb != nullptr)
    {
        active.filteredReverb->reset();
    }
}

void RealtimeManager::markTracksForResample() noexcept
{
    for (int t = 0; t < numTracks; ++t)
    {
        auto& track = voiceLayer.tracks[(size_t) t];
        track.needsResample = t != voiceLayer.activeTrack && track.recordedBuffer.getNumSamples() > 0 && track.audioSampleRate > 0.0f;
    }
}

void RealtimeManager::pickUpRackSettings() noexcept
{
    for (int t = 0; t < numTracks; ++t)
    {
        auto& track = voiceLayer.tracks[(size_t) t];
        auto& spare = voiceLayer.processors.spareRacks[(size_t) t];

        if (track.effectsRack == nullptr || spare == nullptr)
            continue;

        const auto& rackSettings = session.tracks[(size_t) t].effectsRack.take();

        if (rackSettings.revision == track.rackRevisionSeen)
            continue;

        track.effectsRack->setParameters (rackSettings);
        spare->setParameters (rackSettings);
        track.rackRevisionSeen = rackSettings.revision;
    }
}

void RealtimeManager::pickUpTrackModels() noexcept
{
    auto& chopSetHold = triggerLayer.chopSetHold;

    for (int t = 0; t < numTracks; ++t)
    {
        auto& record = session.tracks[(size_t) t];
        const auto& gapSpan = status.lastClickedGapSpan[(size_t) t];

        const auto& frames = record.chopFrames.take();
        const auto& points = record.chopPoints.take();
        const auto& saved = record.savedChops.take();
        const auto chopCount = record.chopCount.chopCount.load();
        auto& tables = chopSetHold.tablesFor (t, points, saved, chopCount);
        const auto rebuilt = tables.refresh (frames, points, saved, chopCount, gapSpan.startPercent.load(), gapSpan.endPercent.load());

        if (rebuilt.savedChops && ! chopSetHold.isHolding (t))
            triggerLayer.liveParameters.refreshSavedChopEdits (t);
    }

    // A held set taken up now plays from this block on.
    if (const auto savedChanged = chopSetHold.serve(); savedChanged != 0)
        for (int t = 0; t < numTracks; ++t)
            if ((savedChanged >> t) & 1u)
                triggerLayer.liveParameters.refreshSavedChopEdits (t);

    // Starts wait for a held set, and for every track while a restore brings the audio back.
    constexpr auto allTracks = (1u << numTracks) - 1u;
    triggerLayer.triggers.waitingTracks = chopSetHold.heldTracks() | (voiceLayer.settings.reimportsPending ? allTracks : 0u);

    for (int t = 0; t < numTracks; ++t)
    {
        auto& record = session.tracks[(size_t) t];
        // Keys map onto a waiting set: a note for it waits for the set.
        const auto& tables = chopSetHold.tablesOf (t);
        auto& copy = triggerLayer.keyMap.tracks[(size_t) t];
        copy.savedChopCount = tables.savedChopCount;
        copy.chopPointCount = tables.activePointCount;
        copy.firstChopPointPercent = tables.activePointCount > 0 ? tables.activePoints[0] : 0.0;
        copy.polyphonic = record.polyphony.isPolyphonic.load();
        copy.velocityToVolume = record.velocityToVolume.enabled.load();
    }
}


//==============================================================================
void RealtimeManager::prepareVoiceBuffers()
{
    auto& shape = voiceLayer.shape;

    for (int v = 0; v < numPolyVoices; ++v)
        voiceLayer.polyVoices[(size_t) v].stretcher = voiceLayer.processors.voiceStretchers[(size_t) v].get();

    const auto& stretcher = *voiceLayer.processors.voiceStretchers[0];
    voiceLayer.polyRenderer.prepare (shape.maxBlockSize, stretcher.getBlockSamples() + stretcher.getIntervalSamples());
    const auto& trackStretcher = *voiceLayer.tracks[0].timeStretcher;
    voiceLayer.trackVoiceRenderer.prepare (shape.channelCount, shape.maxBlockSize, shape.sampleRate,
                                trackStretcher.getBlockSamples() + trackStretcher.getIntervalSamples());
    blockLayer.renderPass.prepare (shape.channelCount, shape.maxBlockSize);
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
    publishStatusSnapshot();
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
         + "\nInitial Recorded Buffer Size (seconds): " + juce::String (initialRecordedSeconds)
         + "\nRecorded Position: " + juce::String (active.recordedPosition.load())
         + describe ("Original Buffer", active.originalBuffer, active.fileSampleRate)
         + describe ("Recorded Buffer", active.recordedBuffer, active.audioSampleRate)
         + "\nMono Chop Slice Active: " + (active.slice.active ? "yes" : "no")
         + "\nActive Poly Voices: " + (playing.isEmpty() ? juce::String ("none") : playing.joinIntoString (", "))
         + "\n\n-- Debug Log --"
         + "\nNo log data available."
         + primedLine;
}

void RealtimeManager::publishStatusSnapshot() noexcept
{
    auto& waveformPositions = blockLayer.waveformPositions;

    EngineStatusFrame frame;
    frame.blockSerial = voiceLayer.blockState.serial;
    frame.activeTrack = voiceLayer.activeTrack;
    frame.activeTrackPlayheadPercent = triggerLayer.playbackCommands.getActiveTrackPlayheadPercent();

    const auto& voiceStatus = status.trackVoiceStatus;
    frame.activeTrackLength = voiceStatus.activeTrackLength.load();
    frame.playbackTempo = voiceStatus.playbackTempo.load();
    frame.playbackTransposition = voiceStatus.playbackTransposition.load();
    frame.playingRangeFrom = voiceStatus.playingRangeFrom.load();
    frame.playingRangeTo = voiceStatus.playingRangeTo.load();
    frame.trackVoiceStopping = voiceStatus.stopping.load();
    frame.playbackStopped = status.playbackStopped.load();
    frame.trackVoiceFinished = voiceStatus.finished.load();
    frame.trackTransportPlaying = voiceLayer.trackVoice.skipPlay.load();

    const auto& nowPlaying = status.voiceDisplay.nowPlaying;
    frame.nowPlayingTrack = (std::int8_t) (nowPlaying.valid.load() != 0 ? nowPlaying.track.load() : -1);

    for (size_t i = 0; i < frame.voices.size(); ++i)
    {
        const auto& slot = status.voiceDisplay.slots[i];
        auto& voice = frame.voices[i];
        voice.track = (std::int8_t) slot.track.load();
        voice.isSaved = slot.isSaved.load();
        voice.savedIndex = (std::int16_t) slot.savedIndex.load();
        voice.chopIndex = (std::int16_t) slot.chopIndex.load();
        voice.positionPercent = slot.positionPercent.load();
        voice.fromPercent = slot.fromPercent.load();
        voice.toPercent = slot.toPercent.load();
    }

    const auto& last = status.voiceDisplay.lastTriggered[0];
    frame.lastTriggered.track = (std::int8_t) last.track.load();
    frame.lastTriggered.isSaved = last.isSaved.load();
    frame.lastTriggered.savedIndex = (std::int16_t) last.savedIndex.load();
    frame.lastTriggered.chopIndex = (std::int16_t) last.chopIndex.load();
    frame.lastTriggered.fromPercent = last.fromPercent.load();
    frame.lastTriggered.toPercent = last.toPercent.load();
    frame.lastTriggered.serial = (std::uint32_t) status.voiceDisplay.triggerCounter.load();

    for (size_t n = 0; n < frame.heldNotes.size(); ++n)
        frame.heldNotes[n] = status.heldNotes[n].load (std::memory_order_relaxed);

    frame.startsWaiting = triggerLayer.triggering.countWaitingStarts();
    frame.drumStep = (std::int8_t) status.drumStep.load();
    frame.racksRenderedLastBlock = status.renderStatistics.racksRenderedLastBlock.load();
    frame.nonFiniteBlocks = status.renderStatistics.nonFiniteBlocks.load();

    const auto& jobs = status.jobs;
    frame.importRunning = jobs.importRunning.load();
    frame.importProgressPercent = status.importStatus.importProgressPercent.load();
    frame.exportRunning = jobs.exportRunning.load();
    frame.resampleRunning = jobs.resampleRunning.load();
    frame.reverseRunning = jobs.reverseRunning.load();
    frame.chopAnalysisRunning = jobs.chopAnalysisRunning.load();

    for (size_t t = 0; t < (size_t) numTracks; ++t)
    {
        frame.stemSeparationStatus[t] = (std::int8_t) jobs.stemSeparationStatus[t].load();
        status.jobs.stemsPlaying[t] = voiceLayer.tracks[t].stemPlaybackMode;
        frame.audioGeneration[t] = voiceLayer.tracks[t].audioGeneration.load();
        frame.trackHasAudio[t] = voiceLayer.tracks[t].hasPlayableAudio();
        frame.waveforms[t] = { waveformPositions[t].playhead.load(), waveformPositions[t].markerA.load(),
                               waveformPositions[t].markerB.load() };
    }

    blockLayer.statusSnapshot.publish (frame);
}

bool RealtimeManager::isTrackPlayable (int track) const noexcept
{
    return voiceLayer.tracks[(size_t) juce::jlimit (0, numTracks - 1, track)].hasPlayableAudio();
}

void RealtimeManager::setWaveformPlayhead (int track, float fraction) noexcept
{
    blockLayer.waveformPositions[(size_t) juce::jlimit (0, numTracks - 1, track)].playhead = juce::jlimit (0.0f, 1.0f, fraction);
}

void RealtimeManager::clearWaveformMarkers (int track) noexcept
{
    auto& position = blockLayer.waveformPositions[(size_t) juce::jlimit (0, numTracks - 1, track)];
    position.markerA = -1;
    position.markerB = -1;
}

void RealtimeManager::setActiveTrackPlayhead (int sample) noexcept
{
    auto& state = voiceLayer.tracks[(size_t) voiceLayer.activeTrack];
    state.playhead.exchange (sample);
    voiceLayer.trackVoice.playheadIsReadPosition = false;

    const auto length = state.recordedBuffer.getNumSamples();
    const auto fraction = length > 0 ? juce::jlimit (0.0f, 1.0f, (float) sample / (float) length) : 0.0f;
    setWaveformPlayhead (voiceLayer.activeTrack, fraction);
}

void RealtimeManager::syncTrackPlaybackSettings (int track) noexcept
{
    auto& state = voiceLayer.tracks[(size_t) juce::jlimit (0, numTracks - 1, track)];
    const auto values = TriggerSupport::trackSettings (session, track);
    state.speedSemitones = values.speedSemitones;
    state.pitchSemitones = values.pitchSemitones;
    state.tempoOffset = values.tempoOffset;
    state.originalTempo = values.originalTempo;

    float semitones = 0.0f, ratio = 1.0f;
    TriggerSupport::computeEffectivePlayback (values, 0.0f, 0.0f, 0.0f, semitones, ratio);
    state.effectivePitch = semitones;
    state.effectiveTimeRatio = ratio;

    if (state.timeStretcher != nullptr)
        state.timeStretcher->setPitchSemitones (semitones, ratio);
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

void RealtimeManager::stopActiveTrackPlayback() noexcept
{
    auto& trackVoice = voiceLayer.trackVoice;

    auto& state = voiceLayer.tracks[(size_t) voiceLayer.activeTrack];
    state.slice = {};
    state.inLoopCrossfade = false;
    state.crossfade.clear();
    trackVoice.sliceReleasing = false;
    trackVoice.sliceReleaseOffset = trackVoice.sliceReleaseLength = trackVoice.sliceReleaseRemaining = 0;
    status.voiceDisplay.nowPlaying.clear();

    // The keyboards keep the last triggered chop's key lit until the track's playback stops.
    for (auto& record : status.voiceDisplay.lastTriggered)
        record.clear();

    // What the stretcher still holds of the slice keeps the slice's velocity gain until it is out.
    if (trackVoice.postStopGain != 1.0f && ! trackVoice.postStopMuteArmed && state.timeStretcher != nullptr)
    {
        const auto& st = *state.timeStretcher;
        const auto block = st.getBlockSamples();
        trackVoice.postStopSamplesLeft = juce::jmax (0, block - block / 2 + (st.splitComputation ? st.getIntervalSamples() : 0)
                                                        + (int) ((float) (block / 2) * st.timeRatio));
        trackVoice.postStopMuteArmed = true;
    }
}

void RealtimeManager::pushActiveStretcherValues() noexcept
{
    auto& state = voiceLayer.tracks[(size_t) voiceLayer.activeTrack];
    state.stretcherValuesChanged = false;

    if (state.timeStretcher != nullptr)
        state.timeStretcher->setPitchSemitones (state.effectivePitch.load(), state.effectiveTimeRatio.load());
}


ExportFacts RealtimeManager::getExportFacts() const
{
    ExportFacts facts;

    for (int t = 0; t < numTracks; ++t)
    {
        // What the audio thread last published: the audio, its rate, depth, orientation and the
        // stems it holds belong to one installation or switch, whatever it does meanwhile.
        const auto audio = voiceLayer.sharedAudio.snapshot (t);
        auto& f = facts.tracks[(size_t) t];
        f.hasAudio = audio.hasPlayableAudio();
        f.lengthFrames = f.hasAudio ? audio.playable->getNumSamples() : 0;
        f.sourceSampleRate = (double) audio.facts.sampleRate;
        f.fileSampleRate = (double) audio.facts.fileSampleRate;
        f.sourceBitDepth = audio.facts.bitDepth > 0 ? audio.facts.bitDepth : 16;
        f.reversed = audio.facts.reversed;

        // A stem or combination plays in the full mix's place, at its length and rate.
        f.heldStemSelection = audio.facts.stemSelection;
        f.stemBufferFrames = f.heldStemSelection != 0 ? f.lengthFrames : 0;

        if (f.heldStemSelection != 0 && f.hasAudio && facts.stemSampleRate <= 0.0)
            facts.stemSampleRate = f.sourceSampleRate;
    }

    return facts;
}
