#include "RealtimeManager.h"
#include "core/StemCacheFolders.h"

#include "core/ApplicationPaths.h"
#include "core/ThreadReaper.h"

RealtimeManager::RealtimeManager (SessionModel& sessionModel, SessionStatus& sessionStatus, TrackPeakCaches& caches)
    : session (sessionModel), status (sessionStatus), peakCaches (caches)
{
    aliveToken = std::shared_ptr<RealtimeManager> (this, [] (RealtimeManager*) {});
    startImport = [this] (const ImportRequest& request) { return imports.arm (request.path, request.track, request.keepChops); };
    makeReverseThread = [this] (int track) { return reversal.makeThread (track); };

    // The import follow-up and the reversal follow-up reach the chop-analysis queues through these.
    importFollowUp.enqueueChopAnalysis = [this] (int track) { chopJobs.enqueueChopAnalysis (track); };
    importFollowUp.removeQueuedChopAnalyses = [this] (int track) { chopJobs.removeQueuedChopAnalyses (track); };
    audioSwaps.withdrawStemChopAnalyses = [this] (int track) { chopJobs.withdrawStemChopAnalyses (track); };

    stemModes.stemBuffersChanged = [this] (int track) { audioSwaps.publishTrackAudio (track); };

    // A stem switch changes what the track plays: readers and the waveform follow it.
    stemModes.playingAudioChanged = [this] (int track)
    {
        audioSwaps.publishTrackAudio (track);

        if (const auto frames = tracks[(size_t) track].recordedBuffer.getNumSamples(); track == activeTrack && frames > 0)
            audioSwaps.requestPeaksRebuildAsync (0, frames);
        else if (track != activeTrack)
            audioSwaps.requestFullPeaksRebuildForTrackAsync (track);
    };

    freeBinReaper.startTimer (reapIntervalMs);
    messageThreadQueueDrainer.startTimer (drainIntervalMs);
}

RealtimeManager::~RealtimeManager()
{
    messageThreadQueueDrainer.stopTimer();
    freeBinReaper.stopTimer();
    freeBins.reap();
    stopRetiringWorkers();

    imports.stopWorker();
    stopWorker (resampling.resampleThread, 5000);
    stopWorker (reverseThread, 5000);

    chopJobs.stopAll();
    stemJobs.stopAll();

    if (const auto root = session.getSessionChildFile (ApplicationPaths::getStemsFolderName());
        root.getFullPathName().isNotEmpty())
        removeUnsavedStemCacheFolders (root);
}

//==============================================================================
void RealtimeManager::MessageThreadQueueDrainer::timerCallback()
{
    engine.messageThreadQueue.drain();
    engine.stopRetiringWorkers();
}

void RealtimeManager::stopWorker (std::unique_ptr<juce::Thread>& worker, int timeoutMs) noexcept
{
    if (worker == nullptr)
        return;

    if (! messageThreadQueue.isOnAudioThread())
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
        auto& copy = keyMap.tracks[(size_t) t];
        const auto polyphonic = session.tracks[(size_t) t].polyphony.isPolyphonic.load();

        if (! constructing && copy.polyphonic && ! polyphonic)
            triggering.releaseTrackPolyVoices (t, 0);

        copy.polyphonic = polyphonic;
    }
}

// Force-MIDI-hold turning on (on the performance page) and a track's mode turning to GATE make the
// hold-end check decide, at the end of the block, what no key holds any more.
void RealtimeManager::markHoldEndsForChangedModes (bool forceHoldBefore, const std::array<int, numTracks>& modesBefore) noexcept
{
    auto& slice = tracks[(size_t) activeTrack].slice;
    auto& releases = triggers.releases;

    if (settings.forceMidiHold && ! forceHoldBefore && settings.activePage == 0)
    {
        for (auto& v : polyVoices)
            if (v.state == PolyVoice::playing && v.isSaved && ! v.gate)
                releases.holdEndCheck = v.holdEndPending = true;

        if (slice.active && slice.savedIndex >= 0 && ! slice.gate)
            releases.holdEndCheck = slice.holdEndPending = true;
    }

    for (int t = 0; t < numTracks; ++t)
    {
        if (settings.triggerModes[(size_t) t] != 1 || modesBefore[(size_t) t] == 1)
            continue;

        for (auto& v : polyVoices)
            if (v.state == PolyVoice::playing && v.track == t && ! v.gate)
                releases.holdEndCheck = v.holdEndPending = true;

        if (t == activeTrack && slice.active && ! slice.gate)
            releases.holdEndCheck = slice.holdEndPending = true;
    }
}

void RealtimeManager::beginAudioBlock (bool preparing) noexcept
{
    const auto mark = markAudioThread();
    blockState.splitComputation = true;
    blockState.voiceStarts = 0;

    followShownPage();
    runQueuedCommands();

    const auto before = copyBlockSettings();
    const auto changes = decideBlockShape (preparing, before);
    applyTrackModes (before);
    copyClickTrackAndMonitor();
    pickUpSessionModel();
    serveCancelsAndRateChange (changes);
    prepareStretchers (changes);
    serveTrackAudioJobs();
    prepareOtherProcessors (changes);
    serveViewRequests();

    primedStates.engineSampleRate = (float) shape.sampleRate;

    if (primedStates.needsPreparation (primedStates.engineSampleRate))
        requestPrimedStatePreparation();

    if (primingSweep.runBlock() || chopSetHold.isHoldingAny())
        requestPrimedStateBuild();

    triggering.consumeTriggers();

    inBlock = false;
    dspConstructionPending = false;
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
    const auto rate = primedStates.engineSampleRate;
    postPrimedJob (primedPreparationPosted, [rate] (RealtimeManager& engine) { engine.primedStates.prepareStorage (rate); });
}

void RealtimeManager::requestPrimedStateBuild() noexcept
{
    postPrimedJob (primedBuildPosted, [] (RealtimeManager& engine) { engine.buildRequestedPrimedStates(); });
}

PrimedStateCache::Stretchers RealtimeManager::primedStretchers() noexcept
{
    PrimedStateCache::Stretchers stretchers {};

    for (int t = 0; t < numTracks; ++t)
        stretchers[(size_t) t] = tracks[(size_t) t].timeStretcher.get();

    for (int v = 0; v < numPolyVoices; ++v)
        stretchers[(size_t) (PrimedStateCache::firstVoiceStretcher + v)] = processors.voiceStretchers[(size_t) v].get();

    return stretchers;
}

void RealtimeManager::runPendingTasks() noexcept
{
    const auto postedHere = audioThreadTasks.getNumPending();
    taskScheduler.runPendingTasks();
    audioThreadTasks.drain (postedHere);
    requests.serve ([this] (const EngineRequest& request) { serveRequest (request); });
}

void RealtimeManager::serveRequest (const EngineRequest& r) noexcept
{
    using Kind = EngineRequest::Kind;
    auto& playback = playbackCommands;

    switch (r.kind)
    {
        case Kind::seek:                 playback.runSeek ((float) r.value); break;
        case Kind::killAllChops:         triggering.killAllChopPlayback(); break;
        case Kind::killSavedChop:        playback.runKillSavedChopPlayback (r.track, r.index); break;
        case Kind::triggerChop:          playback.runTriggerChop (r.track, r.index); break;
        case Kind::triggerSavedChop:     playback.runTriggerSavedChop (r.track, r.index); break;
        case Kind::triggerFrameSpan:     playback.runTriggerFrameSpan (r.track, r.index); break;
        case Kind::triggerGapSpan:       playback.runTriggerGapSpan (r.track, r.value, r.value2); break;
        case Kind::releaseChop:          playback.runReleaseChop (r.index); break;
        case Kind::releaseSavedChop:     playback.runReleaseSavedChop (r.track, r.index); break;
        case Kind::releaseFrameSpan:     playback.runReleaseFrameSpan (r.immediate); break;
        case Kind::releaseGapSpan:       playback.runReleaseGapSpan(); break;
        case Kind::separateStems:        separateStemsAsked (r.track); break;
        case Kind::cancelStemSeparation: stemRequests.cancel (r.track); break;
    }
}

// The engine follows the shown track page while its track voice is idle and stopped (the stopped
// copy taken by the previous block). The MIDI key map reads the page and the performance key bank.
void RealtimeManager::followShownPage() noexcept
{
    keyMap.page = session.activePage.load();
    keyMap.keyBank = juce::jmax (0, status.performanceKeyBank.load());

    if (keyMap.page >= 1 && ! trackVoice.voicePlaying.load() && trackVoice.stopped.load()
        && juce::jmin (keyMap.page, 9) - 1 != activeTrack)
        switchActiveTrack (juce::jmin (keyMap.page, 9) - 1);
}

// Queued tasks and the requests of the views and the editing commands run first and see the state
// the previous block left; the views learn the active track this block plays.
void RealtimeManager::runQueuedCommands() noexcept
{
    ++blockState.serial;
    runPendingTasks();
    trackAudioCommands.serveBlockStart();
    playbackCommands.publishMirrors();
    inBlock = true;
}

// Each track's stretcher channel count and the shape of this block's processing. Inside the audio
// callback a new rate, channel count or largest block is only noted: the prepared shape stays until
// the host prepares again, so nothing is allocated here.
EngineProcessors::Changes RealtimeManager::decideBlockShape (bool preparing, const SettingsBeforeBlock& before) noexcept
{
    EngineProcessors::Changes changes;

    for (int t = 0; t < numTracks; ++t)
    {
        auto& track = tracks[(size_t) t];

        if (track.recordedPosition.load() == 0)
            continue;

        const auto channels = track.recordedBuffer.getNumChannels() >= 2 ? 2 : 1;

        if (channels != track.stretcherChannels)
        {
            changes.trackChannels = true;
            changes.activeTrackChannels = changes.activeTrackChannels || t == activeTrack;
        }

        track.stretcherChannels = channels;
    }

    recordedChannelCount = tracks[(size_t) activeTrack].stretcherChannels;

    EngineProcessors::Shape next;
    next.sampleRate = (double) status.sampleRate.load();
    next.channelCount = juce::jmax (1, status.numChannels.load());
    next.blockSize = status.currentBlockSize.load();
    next.maxBlockSize = juce::jmax (1, status.maxBlockSize.load());

    if (dspConstructionPending)
    {
        changes.trackChannels = changes.activeTrackChannels = false;
    }
    else
    {
        changes.rate = next.sampleRate != shape.sampleRate;
        changes.channelCount = next.channelCount != shape.channelCount;
        changes.blockSize = next.blockSize != shape.blockSize;
        changes.maxBlockSize = next.maxBlockSize != shape.maxBlockSize;
        changes.reverbType = settings.activeReverbType != before.activeReverbType;
    }

    if (! preparing && ! dspConstructionPending && changes.shape())
    {
        shapeChangePending = true;
        next.sampleRate = shape.sampleRate;
        next.channelCount = shape.channelCount;
        next.maxBlockSize = shape.maxBlockSize;
        changes.rate = changes.channelCount = changes.maxBlockSize = false;
    }

    shape = next;
    sampleRate = (float) shape.sampleRate;

    if (preparing)
        shapeChangePending = false;

    return changes;
}

// The active track's speed, pitch and tempo copies; voices of tracks that left polyphony release;
// the key map's performance-overlap copy; hold ends for modes that changed; the stop and skip-play
// copies.
void RealtimeManager::applyTrackModes (const SettingsBeforeBlock& before) noexcept
{
    {
        auto& active = tracks[(size_t) activeTrack];
        const auto values = TriggerSupport::trackSettings (session, activeTrack);
        active.speedSemitones = values.speedSemitones;
        active.pitchSemitones = values.pitchSemitones;
        active.originalTempo = values.originalTempo;
        active.tempoOffset = values.tempoOffset;
    }

    releaseVoicesOfTracksLeavingPolyphony (dspConstructionPending);
    keyMap.performancePolyphony = settings.performanceOverlap;

    if (! dspConstructionPending)
        markHoldEndsForChangedModes (before.forceMidiHold, before.triggerModes);

    trackVoice.stopped = status.playbackStopped.load();
    trackVoice.skipPlay = status.trackVoiceStatus.skipPlay.load();
}

// The drum machine runs while the click track is on; with its sync switch on and a host that reports
// a transport, only while the host plays. The machine's block comes from its mailbox.
void RealtimeManager::copyClickTrackAndMonitor() noexcept
{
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
    liveParameters.refreshPolyVoices();

    if (! dspConstructionPending)
        return;

    const auto samples = (int) (initialRecordedSeconds * shape.sampleRate);

    for (auto& track : tracks)
        if (track.recordedPosition.load() <= 0
            && (track.recordedBuffer.getNumChannels() != recordedChannelCount || track.recordedBuffer.getNumSamples() != samples))
            track.recordedBuffer.setSize (recordedChannelCount, samples);
}

// Export and import cancels, then a rate change (which resamples the tracks) and the active slice's
// live values.
void RealtimeManager::serveCancelsAndRateChange (const EngineProcessors::Changes& changes) noexcept
{
    blockRequests.serveCancels();

    if (changes.rate)
        blockRequests.rateChanged = true;

    blockRequests.serveRateChange();
    liveParameters.refreshActiveSlice();
}

// Stretchers: built on the first run, prepared again for a new rate or channel count. Voices cannot
// continue at another rate or channel count, and no primed state fits another rate.
void RealtimeManager::prepareStretchers (const EngineProcessors::Changes& changes) noexcept
{
    if (dspConstructionPending)
    {
        processors.constructStretchers (shape, tracks);
        return;
    }

    processors.prepareStretchers (changes, shape, tracks);

    if (changes.rate)
    {
        for (auto& voice : polyVoices)
            voice.state = PolyVoice::free;

        triggering.clearKeyHoldState();
        markTracksForResample();
        primedStates.resetForRateChange (primedStretchers());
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
    if (! blockRequests.stretcherPushPending && tracks[(size_t) activeTrack].stretcherValuesChanged)
        pushActiveStretcherValues();

    reversal.serve();
    blockRequests.serveReverseToggle();
    resampling.serve();
    stemModes.updateRequestedModes();
    stemModes.serveStemSelections();
    blockRequests.servePlaybackModeChange();
}

// Reverb units, effects racks, limiters and work buffers, then the racks' settings. (The
// stretchers take any block length, so a new host block size needs nothing from them.)
void RealtimeManager::prepareOtherProcessors (const EngineProcessors::Changes& changes) noexcept
{
    if (dspConstructionPending)
    {
        processors.constructOthers (shape, tracks);
        prepareVoiceBuffers();
    }
    else
    {
        processors.prepareOthers (changes, shape, tracks);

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
    blockRequests.serveReimport();
    blockRequests.serveStopRequests();
    blockRequests.serveSkipPlayAndReverse();
}

void RealtimeManager::resetActiveReverbUnit() noexcept
{
    auto& active = tracks[(size_t) activeTrack];

    if (settings.activeReverbType == 1)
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
        auto& track = tracks[(size_t) t];
        track.needsResample = t != activeTrack && track.recordedBuffer.getNumSamples() > 0 && track.audioSampleRate > 0.0f;
    }
}

void RealtimeManager::pickUpRackSettings() noexcept
{
    for (int t = 0; t < numTracks; ++t)
    {
        auto& track = tracks[(size_t) t];
        auto& spare = processors.spareRacks[(size_t) t];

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
            liveParameters.refreshSavedChopEdits (t);
    }

    // A held set taken up now plays from this block on.
    if (const auto savedChanged = chopSetHold.serve(); savedChanged != 0)
        for (int t = 0; t < numTracks; ++t)
            if ((savedChanged >> t) & 1u)
                liveParameters.refreshSavedChopEdits (t);

    // Starts wait for a held set, and for every track while a restore brings the audio back.
    constexpr auto allTracks = (1u << numTracks) - 1u;
    triggers.waitingTracks = chopSetHold.heldTracks() | (settings.reimportsPending ? allTracks : 0u);

    for (int t = 0; t < numTracks; ++t)
    {
        auto& record = session.tracks[(size_t) t];
        // Keys map onto a waiting set: a note for it waits for the set.
        const auto& tables = chopSetHold.tablesOf (t);
        auto& copy = keyMap.tracks[(size_t) t];
        copy.savedChopCount = tables.savedChopCount;
        copy.chopPointCount = tables.activePointCount;
        copy.firstChopPointPercent = tables.activePointCount > 0 ? tables.activePoints[0] : 0.0;
        copy.polyphonic = record.polyphony.isPolyphonic.load();
        copy.velocityToVolume = record.velocityToVolume.enabled.load();
    }
}

//==============================================================================
bool RealtimeManager::queueHandleFileDialogImport (const juce::String& path, int track, bool keepChops)
{
    const ImportRequest request { path, juce::jlimit (0, numTracks - 1, track), keepChops };

    // A restore's re-import is pending from now until it ends, so that the restore is one span.
    if (keepChops)
        ++status.jobs.reimportsPending[(size_t) request.track];

    if (postImport (request))
        return true;

    dropImport (request);
    return false;
}

bool RealtimeManager::postImport (const ImportRequest& request)
{
    return queueTask ([request] (RealtimeManager& engine) { engine.handleFileDialogImport (request.path, request.track, request.keepChops); });
}

void RealtimeManager::dropImport (const ImportRequest& request) noexcept
{
    if (request.keepChops)
        status.jobs.reimportEnded (request.track);
}

void RealtimeManager::handleFileDialogImport (const juce::String& path, int track, bool keepChops)
{
    const ImportRequest request { path, juce::jlimit (0, numTracks - 1, track), keepChops };

    if (status.jobs.importRunning)
    {
        if (! importQueue.push (request))
            dropImport (request);   // a full queue drops the request

        return;
    }

    // An import that fails to start has ended itself.
    if (! startImport || ! startImport (request))
        launchNextQueuedImport();
}

void RealtimeManager::launchNextQueuedImport()
{
    ImportRequest next;

    if (importQueue.pop (next) && ! postImport (next))
        dropImport (next);
}

//==============================================================================
void RealtimeManager::separateStemsAsked (int track) noexcept
{
    // The producer asked: the track may be separated, not only loaded from the stem cache.
    status.jobs.stemsRequested[(size_t) juce::jlimit (0, numTracks - 1, track)] = true;
    stemRequests.queueStartStemSeparation (track);
}

bool RealtimeManager::isTrackStemCacheFolder (const juce::File& folder, const juce::File& stemCacheRoot)
{
    return StemCacheFolders::isTrackFolderPath (folder.getFullPathName(), stemCacheRoot);
}

void RealtimeManager::removeUnsavedStemCacheFolders (const juce::File& stemCacheRoot)
{
    // What a saved project or a host's saved session names is theirs, whatever the tracks do now.
    const auto saved = session.getSavedStemCacheFolders();

    for (int track = 0; track < numTracks; ++track)
    {
        if (session.tracks[(size_t) track].stemMode.stemMode.load() != 0 || status.jobs.stemsRequested[(size_t) track])
            continue;

        auto folderPath = session.stemCacheTable[(size_t) track].folderPath;

        if (folderPath.isEmpty() && track == stemJobs.writingTrack)
            folderPath = stemJobs.writingFolder;

        if (folderPath.isEmpty() || saved.contains (folderPath))
            continue;

        StemCacheFolders::deleteTrackFolder (folderPath, stemCacheRoot);
    }
}

//==============================================================================
void RealtimeManager::prepareVoiceBuffers()
{
    for (int v = 0; v < numPolyVoices; ++v)
        polyVoices[(size_t) v].stretcher = processors.voiceStretchers[(size_t) v].get();

    const auto& stretcher = *processors.voiceStretchers[0];
    polyRenderer.prepare (shape.maxBlockSize, stretcher.getBlockSamples() + stretcher.getIntervalSamples());
    const auto& trackStretcher = *tracks[0].timeStretcher;
    trackVoiceRenderer.prepare (shape.channelCount, shape.maxBlockSize, shape.sampleRate,
                                trackStretcher.getBlockSamples() + trackStretcher.getIntervalSamples());
    renderPass.prepare (shape.channelCount, shape.maxBlockSize);
}

// The settings snapshot of this block; returns the values of the previous block that the change
// checks compare with.
RealtimeManager::SettingsBeforeBlock RealtimeManager::copyBlockSettings() noexcept
{
    const SettingsBeforeBlock before { settings.forceMidiHold, settings.triggerModes, settings.activeReverbType };
    settings.activePage = keyMap.page;
    settings.shownTrack = SessionModel::trackShownOnPage (keyMap.page);
    settings.performanceOverlap = session.performancePolyphony.isPolyphonic.load();
    settings.forceMidiHold = session.performanceForceMidiHold.isEnabled.load();
    settings.disableGainReduction = session.disableGainReduction.load();
    settings.disableLimiter = session.disableLimiter.load();
    settings.activeUseReverb = session.tracks[(size_t) activeTrack].reverb.UseReverb.load();
    settings.activeReverbType = session.tracks[(size_t) activeTrack].reverb.ReverbType.load();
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
    settings.resampleRunning = status.jobs.resampleRunning.load() || resampling.resampleRunning.load();
    settings.reversalRunning = status.jobs.reverseRunning.load();
    settings.performanceHostStopped = session.performancePlayWithDaw.isEnabled.load() && keyMap.page == 0
                                   && hostTransport.positionKnown && ! hostTransport.isPlaying;

    for (int t = 0; t < numTracks; ++t)
        settings.triggerModes[(size_t) t] = juce::jlimit (0, 2, session.tracks[(size_t) t].triggerMode.mode.load());

    return before;
}

void RealtimeManager::renderAudioBlock (juce::AudioBuffer<float>& out) noexcept
{
    const auto mark = markAudioThread();
    renderPass.renderAudioBlock (out);
    publishStatusSnapshot();
}

juce::String RealtimeManager::getDebugInfo() const
{
    const auto& active = tracks[(size_t) juce::jlimit (0, numTracks - 1, activeTrack)];
    const auto rate = sampleRate.load();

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
    const auto& primed = primedStates.counters;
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
         + "\nMessage Thread Queue Pending: " + juce::String (messageThreadQueue.getNumPending())
         + "\nNum Channels (Input): " + juce::String (status.numChannels.load())
         + "\nNum Channels (Recorded): " + juce::String (active.recordedBuffer.getNumChannels())
         + "\nNum Channels (Sounding Track Render): " + juce::String (recordedChannelCount.load())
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
    EngineStatusFrame frame;
    frame.blockSerial = blockState.serial;
    frame.activeTrack = activeTrack;
    frame.activeTrackPlayheadPercent = playbackCommands.getActiveTrackPlayheadPercent();

    const auto& voiceStatus = status.trackVoiceStatus;
    frame.activeTrackLength = voiceStatus.activeTrackLength.load();
    frame.playbackTempo = voiceStatus.playbackTempo.load();
    frame.playbackTransposition = voiceStatus.playbackTransposition.load();
    frame.playingRangeFrom = voiceStatus.playingRangeFrom.load();
    frame.playingRangeTo = voiceStatus.playingRangeTo.load();
    frame.trackVoiceStopping = voiceStatus.stopping.load();
    frame.playbackStopped = status.playbackStopped.load();
    frame.trackVoiceFinished = voiceStatus.finished.load();
    frame.trackTransportPlaying = trackVoice.skipPlay.load();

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

    frame.startsWaiting = triggering.countWaitingStarts();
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
        frame.audioGeneration[t] = tracks[t].audioGeneration.load();
        frame.trackHasAudio[t] = tracks[t].hasPlayableAudio();
        frame.waveforms[t] = { waveformPositions[t].playhead.load(), waveformPositions[t].markerA.load(),
                               waveformPositions[t].markerB.load() };
    }

    statusSnapshot.publish (frame);
}

bool RealtimeManager::isTrackPlayable (int track) const noexcept
{
    return tracks[(size_t) juce::jlimit (0, numTracks - 1, track)].hasPlayableAudio();
}

void RealtimeManager::setWaveformPlayhead (int track, float fraction) noexcept
{
    waveformPositions[(size_t) juce::jlimit (0, numTracks - 1, track)].playhead = juce::jlimit (0.0f, 1.0f, fraction);
}

void RealtimeManager::clearWaveformMarkers (int track) noexcept
{
    auto& position = waveformPositions[(size_t) juce::jlimit (0, numTracks - 1, track)];
    position.markerA = -1;
    position.markerB = -1;
}

void RealtimeManager::setActiveTrackPlayhead (int sample) noexcept
{
    auto& state = tracks[(size_t) activeTrack];
    state.playhead.exchange (sample);
    trackVoice.playheadIsReadPosition = false;

    const auto length = state.recordedBuffer.getNumSamples();
    const auto fraction = length > 0 ? juce::jlimit (0.0f, 1.0f, (float) sample / (float) length) : 0.0f;
    setWaveformPlayhead (activeTrack, fraction);
}

void RealtimeManager::syncTrackPlaybackSettings (int track) noexcept
{
    auto& state = tracks[(size_t) juce::jlimit (0, numTracks - 1, track)];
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
    const auto next = juce::jlimit (0, numTracks - 1, track);
    const auto old = activeTrack;

    if (next != old)
        stemModes.discardTrackStemBuffers (old);

    stopActiveTrackPlayback();

    if (auto& rack = tracks[(size_t) old].effectsRack)
        rack->reset();

    activeTrack = next;
    auto& state = tracks[(size_t) next];

    // Stems released when the track was left are separated again when it comes back wanting them.
    const auto requested = StemPlaybackModes::normaliseStemMode (session.tracks[(size_t) next].stemMode.stemMode.load());

    if (status.jobs.stemSeparationStatus[(size_t) next].load() == JobFlags::stemsReleased && requested != 0
        && requested != state.stemPlaybackMode)
        stemRequests.queueStartStemSeparation (next);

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
            handleResample (next);

        state.needsResample = false;
    }

    syncTrackPlaybackSettings (next);
}

void RealtimeManager::stopActiveTrackPlayback() noexcept
{
    auto& state = tracks[(size_t) activeTrack];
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
    auto& state = tracks[(size_t) activeTrack];
    state.stretcherValuesChanged = false;

    if (state.timeStretcher != nullptr)
        state.timeStretcher->setPitchSemitones (state.effectivePitch.load(), state.effectiveTimeRatio.load());
}

bool RealtimeManager::handleReverse() noexcept
{
    // While the track converts to a new rate it is not reversed: one of the two results would be
    // made from audio the other has replaced.
    if (! isTrackPlayable (activeTrack) || status.jobs.reverseRunning.load() || resampling.resamplingTrack == activeTrack)
        return false;

    status.trackVoiceStatus.reversalInProgress = true;
    status.jobs.reverseRunning = true;
    settings.reversalRunning = true;
    const auto track = activeTrack;
    const auto serial = reversal.arm (track);

    const auto posted = postToMessageThread ([track, serial] (RealtimeManager& engine) { engine.reversal.startThread (track, serial); });

    if (! posted)
    {
        reversal.disarm();
        status.trackVoiceStatus.reversalInProgress = false;
        status.jobs.reverseRunning = false;
        settings.reversalRunning = false;
        return false;
    }

    return true;
}

ExportFacts RealtimeManager::getExportFacts() const
{
    ExportFacts facts;

    for (int t = 0; t < numTracks; ++t)
    {
        // What the audio thread last published: the audio, its rate, depth, orientation and the
        // stems it holds belong to one installation or switch, whatever it does meanwhile.
        const auto audio = sharedAudio.snapshot (t);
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
