#include "ImportRunner.h"

#include "RealtimeManager.h"
#include "StemPlaybackModes.h"

#include "audio/WaveformPeaks.h"
#include "core/ThreadReaper.h"

ImportRunner::ImportRunner (RealtimeManager& e) : engine (e) {}

ImportRunner::~ImportRunner()
{
    stopWorker();
}

void ImportRunner::stopWorker()
{
    ThreadReaper::stopWithin (worker, 5000);
}

void ImportRunner::releaseWorker()
{
    // A worker stuck in a file system call must not hold up the message thread: one still running
    // is the reaper's from now on.
    ThreadReaper::stopWithin (worker, 0);
}

double ImportRunner::getSourceSampleRate (int track) const noexcept
{
    return sourceSampleRates[(size_t) juce::jlimit (0, 8, track)];
}

//==============================================================================
bool ImportRunner::arm (const juce::String& path, int track, bool keepChops) noexcept
{
    track = juce::jlimit (0, RealtimeManager::numTracks - 1, track);

    const auto armed = generation->fetch_add (1) + 1;
    importingTrackIndex = track;
    importIsRestore = keepChops;

    engine.status.jobs.importTrack = track;
    engine.status.importStatus.isHdResamplingImport = false;
    engine.status.importStatus.importProgressPercent = 0;
    engine.status.jobs.importCancelRequested = false;
    engine.status.jobs.importRunning = true;

    // The file is opened and probed by the worker, never here: a slow disk, a FIFO or a device
    // named in a restored state must not hold up the audio thread.
    const StartJob job { path, armed, track, (double) engine.sampleRate.load(), engine.settings.fastResampleOnImport,
                         engine.session.tracks[(size_t) track].reverse.isReversed.load() };

    if (! engine.postToMessageThread ([job] (RealtimeManager& e) { e.imports.startWorker (job); }))
    {
        generation->fetch_add (1);
        endImport();
        return false;
    }

    return true;
}

void ImportRunner::cancel() noexcept
{
    generation->fetch_add (1);
    engine.status.importStatus.isHdResamplingImport = false;

    // The worker notices the new generation by itself; this only frees its thread sooner, and
    // the audio a relay may have staged already, which will never be installed now.
    const auto track = importingTrackIndex;
    engine.postToMessageThread ([track] (RealtimeManager& e)
    {
        e.imports.releaseWorker();
        e.imports.releaseStaging (track);
    });
}

void ImportRunner::endImport() noexcept
{
    auto& jobs = engine.status.jobs;
    jobs.importRunning = false;
    jobs.importCancelRequested = false;
    jobs.importTrack = -1;
    engine.status.importStatus.isHdResamplingImport = false;
}

//==============================================================================
void ImportRunner::startWorker (const StartJob& job)
{
    if (job.generation != generation->load())
        return;   // cancelled before it started: nothing runs

    releaseWorker();   // the previous import's worker, finished or cancelled

    const auto& cache = engine.peakCaches[(size_t) job.track];

    StudioImportingThread::Settings settings;
    settings.filePath = job.path;
    settings.sessionSampleRate = job.sessionRate;
    settings.fastResample = job.fast;
    settings.reverseResult = job.reverse;
    settings.peakCount = cache != nullptr ? cache->columnCount : 1403;

    const auto current = generation;
    const auto mine = job.generation;
    const auto weak = engine.getAliveToken();
    const auto track = job.track;

    auto isStale = [current, mine] { return current->load() != mine; };

    auto onProgress = [weak, current, mine] (int percent)
    {
        if (auto e = weak.lock(); e != nullptr && current->load() == mine)
            e->status.importStatus.importProgressPercent = percent;
    };

    auto onConversionStart = [weak, current, mine] (bool hd)
    {
        if (auto e = weak.lock(); e != nullptr && current->load() == mine)
            e->status.importStatus.isHdResamplingImport = hd;
    };

    auto onComplete = [weak, mine, track] (StudioImportingThread::Result&& result)
    {
        if (auto e = weak.lock())
        {
            auto shared = std::make_shared<StudioImportingThread::Result> (std::move (result));
            e->postToMessageThread ([mine, track, shared] (RealtimeManager& engineRef)
            {
                engineRef.imports.relayResult (mine, track, std::move (*shared));
            });
        }
    };

    worker = std::make_unique<StudioImportingThread> (settings, isStale, onProgress, onConversionStart, onComplete);
    worker->startThread();
}

void ImportRunner::reverseWithPeaks (juce::AudioBuffer<float>& audio, int track)
{
    audio.reverse (0, audio.getNumSamples());

    const auto& cache = engine.peakCaches[(size_t) track];
    pending.peaks = computeWaveformPeaks (audio, cache != nullptr ? cache->columnCount : 0);
}

void ImportRunner::releaseStaging (int track)
{
    // Staged audio that no install will take.
    auto& state = engine.tracks[(size_t) juce::jlimit (0, RealtimeManager::numTracks - 1, track)];
    state.importDecodedAudio = juce::AudioBuffer<float>();
    state.importConvertedAudio = juce::AudioBuffer<float>();
}

void ImportRunner::relayResult (uint32_t importGeneration, int track, StudioImportingThread::Result&& result)
{
    if (importGeneration != generation->load())
        return;   // cancelled since


    if (! result.ok)
    {
        const auto name = result.fileName.isNotEmpty() ? result.fileName : result.path;
        engine.status.importStatus.hintText.set ("Import failed: " + name + ": " + result.reason);
        engine.importFollowUp.reportFailedImport (result.path);
        postInstall ({ importGeneration, false, 0.0, 0, 0.0, false }, installRetries);
        return;
    }

    engine.status.importStatus.hintText.set (result.notice);   // empty unless the file ended early or had damaged samples

    pending.generation = importGeneration;
    pending.path = result.path;
    pending.fileName = result.fileName;
    pending.peaks = std::move (result.peaks);
    pendingLastImport.set (result.fileName, result.path);

    // The track's reverse flag may have changed while the file was read.
    if (const auto wanted = engine.session.tracks[(size_t) track].reverse.isReversed.load(); wanted != result.reversed)
    {
        reverseWithPeaks (result.convertedAudio, track);
        result.reversed = wanted;
    }

    // The staging buffers are the audio thread's only after the install task below is queued;
    // until then nothing else touches them.
    auto& state = engine.tracks[(size_t) track];
    state.importDecodedAudio = std::move (result.decodedAudio);
    state.importConvertedAudio = std::move (result.convertedAudio);

    postInstall ({ importGeneration, true, result.fileSampleRate, result.fileBitDepth, result.sessionSampleRate, result.reversed },
                 installRetries);
}

void ImportRunner::reorientStaged (InstallValues values, int track)
{
    if (values.generation != generation->load())
        return;

    // The install handed the staging back without swapping it: turn the playable audio round.
    reverseWithPeaks (engine.tracks[(size_t) track].importConvertedAudio, track);
    values.reversed = ! values.reversed;
    postInstall (values, installRetries);
}

void ImportRunner::postInstall (InstallValues values, int triesLeft)
{
    const auto queued = engine.queueTask ([values] (RealtimeManager& e) { e.imports.install (values); });

    if (queued)
        return;

    if (triesLeft > 0)
    {
        // A full task ring: try again shortly rather than leave the import running forever.
        juce::Timer::callAfterDelay (5, [weak = engine.getAliveToken(), values, triesLeft]
        {
            if (auto e = weak.lock())
                e->imports.postInstall (values, triesLeft - 1);
        });
        return;
    }

    // Still full: end it as a cancel would, so that the views and the queue move on.
    engine.status.jobs.importCancelRequested = true;
}

//==============================================================================
void ImportRunner::install (const InstallValues& v) noexcept
{
    handleImportingThreadComplete (v.generation, v.ok, v.fileRate, v.bits, v.audioRate, v.reversed);
}

void ImportRunner::handleImportingThreadComplete (uint32_t importGeneration, bool ok, double fileSampleRate, int fileBitDepth,
                                                  double audioRate, bool reversed) noexcept
{

    if (importGeneration != generation->load() || ! engine.status.jobs.importRunning.load())
        return;   // cancelled: the canceller has ended it and started the next

    if (! ok)
    {
        // The track keeps its audio; the message thread has already reported the failure.
        endImport();
        engine.launchNextQueuedImport();
        return;
    }

    const auto track = importingTrackIndex;
    const auto restore = importIsRestore;
    auto& state = engine.tracks[(size_t) track];
    auto& record = engine.session.tracks[(size_t) track];

    if (record.reverse.isReversed.load() != reversed)
    {
        // The reverse flag changed after the relay: the message thread turns the audio round and
        // queues the install again. Nothing of the track changes meanwhile.
        const InstallValues values { importGeneration, ok, fileSampleRate, fileBitDepth, audioRate, reversed };

        if (! engine.postToMessageThread ([values, track] (RealtimeManager& e) { e.imports.reorientStaged (values, track); }))
            engine.status.jobs.importCancelRequested = true;

        return;
    }

    engine.postToMessageThread ([importGeneration, track, restore] (RealtimeManager& e)
    {
        e.imports.finishOnMessageThread (importGeneration, track, restore);
    });

    // Buffer members are exchanged, no sample is copied; the replaced audio goes to the free bins.
    engine.audioSwaps.installTrackAudio (track, state.importConvertedAudio, state.importDecodedAudio);
    state.isReversed = reversed;
    state.audioSampleRate = (float) audioRate;
    state.audioBitDepth = fileBitDepth;
    sourceSampleRates[(size_t) track] = fileSampleRate;

    engine.trackAudioCommands.resetTrackStems (track);
    engine.audioSwaps.publishTrackAudio (track);   // the stems' audio is no longer the track's

    if (! restore)
    {
        record.stemMode.stemMode = 0;
        state.requestedStemMode = 0;
        engine.status.jobs.stemsRequested[(size_t) track] = false;
    }

    engine.postToMessageThread ([track, frames = state.originalBuffer.getNumSamples(), fileSampleRate, restore] (RealtimeManager& e)
    {
        e.importFollowUp.dropStaleStemCacheAfterImport (track, frames, fileSampleRate, restore);
    });

    engine.freeBins.parkOrRelease (state.importDecodedAudio);
    engine.freeBins.parkOrRelease (state.importConvertedAudio);

    endImport();
    engine.status.freshInstance = false;
    engine.status.importStatus.importFinished = true;
    ++engine.status.importStatus.importCompletionCount;

    if (! restore)
        ++engine.status.importStatus.userImportCount;

    if (track == engine.activeTrack)
    {
        engine.status.importedSampleRate = (float) fileSampleRate;
        engine.status.importedBitDepth = fileBitDepth;
        engine.status.trackVoiceStatus.activeTrackSampleRate = (float) audioRate;
        engine.status.trackVoiceStatus.activeTrackBitDepth = fileBitDepth;
        engine.session.lastImportedFile.store (pendingLastImport);

        if (state.timeStretcher != nullptr)
            state.timeStretcher->reset();

        if (auto& limiters = engine.processors.outputLimiters)
            resetLookaheadLimiters (limiters->begin(), limiters->end());

        engine.stopActiveTrackPlayback();
    }

    engine.importFollowUp.stopChopAnalyses (track);

    if (engine.status.alwaysPromptOriginalTempo.load())
        engine.status.importStatus.originalTempoPromptRequested = true;

    applyTrackAudioChange (track, false, importGeneration);

    if (StemPlaybackModes::selectsStems (record.stemMode.stemMode.load()))
        engine.queueStartStemSeparation (track);

    if (! restore)
    {
        engine.importFollowUp.startChopAnalysis (track);
        engine.status.importStatus.autoReimportOnRestore = false;
        engine.audioSwaps.postHostInternalStateChanged();
    }
    else
    {
        if (! record.chopPoints.take().analysisValid)
            engine.importFollowUp.startChopAnalysis (track);

        engine.audioSwaps.postSavedChopsRepublish (track);
        engine.audioSwaps.postSnapshotRefresh();
    }

    // The session rate changed while the file was converted: bring the audio to the new rate.
    if (audioRate != (double) engine.sampleRate.load())
    {
        if (track == engine.activeTrack)
            engine.handleResample (track);
        else
            state.needsResample = true;
    }

    if (! engine.importQueue.isEmpty())
        engine.launchNextQueuedImport();
    else
        engine.stemRequests.launchDeferred();
}

void ImportRunner::applyTrackAudioChange (int track, bool keepPlayback, uint32_t peaksGeneration) noexcept
{
    track = juce::jlimit (0, RealtimeManager::numTracks - 1, track);
    engine.audioSwaps.noteTrackAudioChanged (track);

    // The active track starts again from the top of its new audio.
    if (track == engine.activeTrack)
    {
        const auto length = engine.tracks[(size_t) track].recordedBuffer.getNumSamples();
        engine.status.trackVoiceStatus.activeTrackLength = length;
        engine.tracks[(size_t) track].playhead = 0;
        engine.setWaveformPlayhead (track, 0.0f);
        engine.status.playbackStopped = ! keepPlayback;
        engine.trackVoice.stopped = ! keepPlayback;
    }

    engine.postToMessageThread ([track, peaksGeneration, audioGeneration = engine.tracks[(size_t) track].audioGeneration.load()]
                                (RealtimeManager& e)
    {
        e.imports.publishPeaks (track, peaksGeneration, audioGeneration);
    });
}

//==============================================================================
void ImportRunner::publishPeaks (int track, uint32_t importGeneration, int32_t audioGeneration)
{
    auto& cache = engine.peakCaches[(size_t) track];

    // Peaks for audio that has been replaced since are dropped.
    if (pending.generation != importGeneration || engine.tracks[(size_t) track].audioGeneration.load() != audioGeneration
        || cache == nullptr)
        return;

    if (pending.peaks.empty())
    {
        engine.audioSwaps.rebuildPeaks (track, audioGeneration, 0, 0, true);
        return;
    }

    cache->setPeaks (std::deque<WaveformPeak> (pending.peaks.begin(), pending.peaks.end()));
    pending.peaks.clear();
}

void ImportRunner::finishOnMessageThread (uint32_t importGeneration, int track, bool keepChops)
{
    if (pending.generation != importGeneration)
        return;

    engine.importFollowUp.finishImportOnMessageThread (pending.path, track, keepChops);
}
