#include "ImportRunner.h"

#include "RealtimeManager.h"

#include "core/PluginProcessor.h"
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

//==============================================================================
bool ImportRunner::arm (const juce::String& path, int track, bool keepChops) noexcept
{
    auto& p = engine.getProcessor();
    track = juce::jlimit (0, RealtimeManager::numTracks - 1, track);

    const auto armed = generation->fetch_add (1) + 1;
    importingTrackIndex = track;
    importIsRestore = keepChops;

    p.jobs.importTrack = track;
    p.importStatus.isHdResamplingImport = false;
    p.importStatus.importProgressPercent = 0;
    p.jobs.importCancelRequested = false;
    p.jobs.importRunning = true;

    // The file is opened and probed by the worker, never here: a slow disk, a FIFO or a device
    // named in a restored state must not hold up the audio thread.
    const StartJob job { path, armed, track, (double) engine.sampleRate.load(), engine.settings.fastResampleOnImport,
                         p.tracks[(size_t) track].reverse.isReversed.load() };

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
    engine.getProcessor().importStatus.isHdResamplingImport = false;

    // The worker notices the new generation by itself; this only frees its thread sooner.
    engine.postToMessageThread ([] (RealtimeManager& e) { e.imports.stopWorker(); });
}

void ImportRunner::endImport() noexcept
{
    auto& jobs = engine.getProcessor().jobs;
    jobs.importRunning = false;
    jobs.importCancelRequested = false;
    jobs.importTrack = -1;
    engine.getProcessor().importStatus.isHdResamplingImport = false;
}

//==============================================================================
void ImportRunner::startWorker (const StartJob& job)
{
    if (job.generation != generation->load())
        return;   // cancelled before it started: nothing runs

    stopWorker();   // the previous import's worker, finished or cancelled

    auto& p = engine.getProcessor();
    const auto& cache = p.peakCaches[(size_t) job.track];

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
            e->getProcessor().importStatus.importProgressPercent = percent;
    };

    auto onConversionStart = [weak, current, mine] (bool hd)
    {
        if (auto e = weak.lock(); e != nullptr && current->load() == mine)
            e->getProcessor().importStatus.isHdResamplingImport = hd;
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

void ImportRunner::relayResult (uint32_t importGeneration, int track, StudioImportingThread::Result&& result)
{
    if (importGeneration != generation->load())
        return;   // cancelled since

    auto& p = engine.getProcessor();

    if (! result.ok)
    {
        const auto name = result.fileName.isNotEmpty() ? result.fileName : result.path;
        p.importStatus.hintText.set ("Import failed: " + name + ": " + result.reason);
        p.handleCaptureTakeImportFinished (result.path, false);
        postInstall (importGeneration, false, 0.0, 0, 0.0, false, installRetries);
        return;
    }

    p.importStatus.hintText.set ({});

    // The staging buffers are the audio thread's only after the install task below is queued;
    // until then nothing else touches them.
    auto& state = engine.tracks[(size_t) track];
    std::swap (state.importDecodedAudio, result.decodedAudio);
    std::swap (state.importConvertedAudio, result.convertedAudio);

    pending.generation = importGeneration;
    pending.path = result.path;
    pending.fileName = result.fileName;
    pending.peaks = std::move (result.peaks);

    postInstall (importGeneration, true, result.fileSampleRate, result.fileBitDepth, result.sessionSampleRate,
                 result.reversed, installRetries);
}

void ImportRunner::postInstall (uint32_t importGeneration, bool ok, double fileRate, int bits, double audioRate,
                                bool reversed, int triesLeft)
{
    const auto queued = engine.queueTask ([=] (RealtimeManager& e)
    {
        e.imports.handleImportingThreadComplete (importGeneration, ok, fileRate, bits, audioRate, reversed);
    });

    if (queued)
        return;

    if (triesLeft > 0)
    {
        // A full task ring: try again shortly rather than leave the import running forever.
        juce::Timer::callAfterDelay (5, [weak = engine.getAliveToken(), importGeneration, ok, fileRate, bits, audioRate, reversed, triesLeft]
        {
            if (auto e = weak.lock())
                e->imports.postInstall (importGeneration, ok, fileRate, bits, audioRate, reversed, triesLeft - 1);
        });
        return;
    }

    // Still full: end it as a cancel would, so that the views and the queue move on.
    engine.getProcessor().jobs.importCancelRequested = true;
}

//==============================================================================
void ImportRunner::handleImportingThreadComplete (uint32_t importGeneration, bool ok, double fileSampleRate, int fileBitDepth,
                                                  double audioRate, bool reversed) noexcept
{
    auto& p = engine.getProcessor();

    if (importGeneration != generation->load() || ! p.jobs.importRunning.load())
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

    engine.postToMessageThread ([importGeneration, track] (RealtimeManager& e)
    {
        e.imports.finishOnMessageThread (importGeneration, track);
    });

    // Buffer members are exchanged, no sample is copied; the replaced audio goes to the free bins.
    std::swap (state.originalBuffer, state.importDecodedAudio);
    std::swap (state.recordedBuffer, state.importConvertedAudio);
    state.audioGeneration.fetch_add (1);
    state.isReversed = reversed;
    state.audioSampleRate = (float) audioRate;
    state.audioBitDepth = fileBitDepth;

    resetTrackStems (track);

    if (! restore)
    {
        p.tracks[(size_t) track].stemMode.stemMode = 0;
        p.jobs.stemsRequested[(size_t) track] = false;
    }

    engine.freeBins.parkOrRelease (state.importDecodedAudio);
    engine.freeBins.parkOrRelease (state.importConvertedAudio);

    endImport();
    p.freshInstance = false;

    if (track == engine.activeTrack)
    {
        p.importedSampleRate = (float) fileSampleRate;
        p.importedBitDepth = fileBitDepth;

        if (state.timeStretcher != nullptr)
            state.timeStretcher->reset();

        engine.stopActiveTrackPlayback();
    }

    applyTrackAudioChange (track, false, importGeneration);

    // The session rate changed while the file was converted: bring the audio to the new rate.
    if (audioRate != (double) engine.sampleRate.load())
    {
        if (track == engine.activeTrack)
            engine.handleResample (track);
        else
            state.needsResample = true;
    }

    engine.launchNextQueuedImport();
}

void ImportRunner::resetTrackStems (int track) noexcept
{
    auto& state = engine.tracks[(size_t) track];
    auto& jobs = engine.getProcessor().jobs;

    state.stemGeneration.fetch_add (1);

    for (auto& stem : state.stemBuffers)
        engine.freeBins.parkOrRelease (stem);

    state.stemPlaybackMode = 0;
    state.stemComboSet = -1;
    jobs.stemSeparationStatus[(size_t) track] = 0;
    jobs.stemSeparationProgress[(size_t) track] = 0;
}

void ImportRunner::applyTrackAudioChange (int track, bool keepPlayback, uint32_t peaksGeneration) noexcept
{
    track = juce::jlimit (0, RealtimeManager::numTracks - 1, track);
    auto& state = engine.tracks[(size_t) track];
    auto& p = engine.getProcessor();
    const auto length = state.recordedBuffer.getNumSamples();

    state.recordedPosition = length;
    state.playhead = juce::jlimit (0, length, (int) state.playhead.load());

    engine.postToMessageThread ([track, peaksGeneration, audioGeneration = state.audioGeneration.load()] (RealtimeManager& e)
    {
        e.imports.publishPeaks (track, peaksGeneration, audioGeneration);
    });

    if (track == engine.activeTrack)
    {
        state.playhead = 0;
        engine.setWaveformPlayhead (track, 0.0f);
        p.playbackStopped = ! keepPlayback;
        engine.trackVoice.stopped = ! keepPlayback;
    }
}

//==============================================================================
void ImportRunner::publishPeaks (int track, uint32_t importGeneration, int32_t audioGeneration)
{
    auto& cache = engine.getProcessor().peakCaches[(size_t) track];

    // Peaks for audio that has been replaced since are dropped.
    if (pending.generation != importGeneration || engine.tracks[(size_t) track].audioGeneration.load() != audioGeneration
        || cache == nullptr)
        return;

    cache->setPeaks (std::deque<WaveformPeak> (pending.peaks.begin(), pending.peaks.end()));
    pending.peaks.clear();
}

void ImportRunner::finishOnMessageThread (uint32_t importGeneration, int track)
{
    if (pending.generation != importGeneration)
        return;

    auto& p = engine.getProcessor();
    p.tracks[(size_t) track].lastImportPath.set (pending.path);
    p.handleCaptureTakeImportFinished (pending.path, true);
}
