#include "ImportRunner.h"

#include "engine/trigger/ChopSetHold.h"
#include "engine/voice/ActiveTrackControl.h"
#include "engine/voice/EngineBlockSettings.h"
#include "engine/voice/EnginePosts.h"
#include "engine/voice/EngineProcessors.h"
#include "engine/voice/FreeBins.h"
#include "ImportFollowUp.h"
#include "ImportQueue.h"
#include "engine/voice/StemPlaybackModes.h"
#include "StemSeparationRequests.h"
#include "TrackAudioCommands.h"
#include "TrackAudioSwaps.h"
#include "TrackResampling.h"
#include "engine/voice/TrackRealtimeState.h"
#include "engine/voice/TrackVoiceState.h"

#include "core/SessionModel.h"
#include "core/PrintableName.h"
#include "core/SessionStatus.h"

#include "audio/WaveformPeaks.h"
#include "core/ThreadReaper.h"

ImportRunner::ImportRunner (const EngineCore& core, const VoiceSet& voices, const Parts& parts, ActiveTrackControl& activeControl,
                            TrackPeakCaches& caches) noexcept
    : ImportRunnerParts (parts), session (core.session), status (core.status), settings (core.settings),
      tracks (voices.tracks), activeTrack (voices.activeTrack), trackVoice (voices.trackVoice),
      peakCaches (caches), activeTrackControl (activeControl),
      posts (core.posts)
{
}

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
    // The track's own record of it, which a duplicate copies and a clear empties with the audio.
    return (double) tracks[(size_t) juce::jlimit (0, numTracks - 1, track)].fileSampleRate;
}

//==============================================================================
bool ImportRunner::arm (const juce::String& path, int track, bool keepChops) noexcept
{
    track = juce::jlimit (0, numTracks - 1, track);

    const auto armed = generation->fetch_add (1) + 1;
    importingTrackIndex = track;
    importIsRestore = keepChops;

    status.jobs.importTrack = track;
    status.importStatus.isHdResamplingImport = false;
    status.importStatus.importProgressPercent = 0;
    status.jobs.importCancelRequested = false;
    status.jobs.importRunning = true;

    // The file is opened and probed by the worker, never here: a slow disk, a FIFO or a device
    // named in a restored state must not hold up the audio thread.
    const StartJob job { path, armed, track, (double) sampleRate.load(), settings.fastResampleOnImport,
                         session.tracks[(size_t) track].reverse.isReversed.load() };

    if (! posts.toMessageThread ([this, job] { startWorker (job); }))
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
    status.importStatus.isHdResamplingImport = false;

    if (importIsRestore && status.jobs.importRunning.load())
        status.jobs.reimportEnded (importingTrackIndex);

    // The worker notices the new generation by itself; this only frees its thread sooner, and
    // the audio a relay may have staged already, which will never be installed now.
    const auto track = importingTrackIndex;
    posts.toMessageThread ([this, track]
    {
        releaseWorker();
        releaseStaging (track);
    });
}

void ImportRunner::endImport() noexcept
{
    auto& jobs = status.jobs;

    if (importIsRestore)
        jobs.reimportEnded (importingTrackIndex);

    jobs.importRunning = false;
    jobs.importCancelRequested = false;
    jobs.importTrack = -1;
    status.importStatus.isHdResamplingImport = false;
}

//==============================================================================
void ImportRunner::startWorker (const StartJob& job)
{
    if (job.generation != generation->load())
        return;   // cancelled before it started: nothing runs

    releaseWorker();   // the previous import's worker, finished or cancelled

    const auto& cache = peakCaches[(size_t) job.track];

    StudioImportingThread::Settings workerSettings;
    workerSettings.filePath = job.path;
    workerSettings.sessionSampleRate = job.sessionRate;
    workerSettings.fastResample = job.fast;
    workerSettings.reverseResult = job.reverse;
    workerSettings.peakCount = cache != nullptr ? cache->columnCount : 1403;

    const auto current = generation;
    const auto mine = job.generation;
    const auto track = job.track;

    auto isStale = [current, mine] { return current->load() != mine; };

    auto onProgress = posts.guard ([this, current, mine] (int percent)
    {
        if (current->load() == mine)
            status.importStatus.importProgressPercent = percent;
    });

    auto onConversionStart = posts.guard ([this, current, mine] (bool hd)
    {
        if (current->load() == mine)
            status.importStatus.isHdResamplingImport = hd;
    });

    auto onComplete = posts.guard ([this, mine, track] (StudioImportingThread::Result&& result)
    {
        auto shared = std::make_shared<StudioImportingThread::Result> (std::move (result));
        posts.toMessageThread ([this, mine, track, shared] { relayResult (mine, track, std::move (*shared)); });
    });

    worker = std::make_unique<StudioImportingThread> (workerSettings, isStale, onProgress, onConversionStart, onComplete);
    worker->startThread();
}

void ImportRunner::reverseWithPeaks (juce::AudioBuffer<float>& audio, int track)
{
    audio.reverse (0, audio.getNumSamples());

    const auto& cache = peakCaches[(size_t) track];
    pending.peaks = computeWaveformPeaks (audio, cache != nullptr ? cache->columnCount : 0);
}

void ImportRunner::releaseStaging (int track)
{
    // Staged audio that no install will take.
    auto& state = tracks[(size_t) juce::jlimit (0, numTracks - 1, track)];
    state.importDecodedAudio = juce::AudioBuffer<float>();
    state.importConvertedAudio = juce::AudioBuffer<float>();
}

void ImportRunner::relayResult (uint32_t importGeneration, int track, StudioImportingThread::Result&& result)
{
    if (importGeneration != generation->load())
        return;   // cancelled since

    if (! result.ok)
    {
        // The path, when it names no file, is shown escaped like a file name, so it cannot forge a line either.
        const auto name = result.fileName.isNotEmpty() ? result.fileName : printableName (result.path);
        status.importStatus.addOutcome ("Import failed: " + name + ": " + result.reason);
        importFollowUp.reportFailedImport (result.path);
        postInstall ({ importGeneration, false, 0.0, 0, 0.0, false }, installRetries);
        return;
    }

    status.importStatus.addOutcome (result.notice);   // empty unless the file ended early or had damaged samples

    pending.generation = importGeneration;
    pending.path = result.path;
    pending.fileName = result.fileName;
    pending.peaks = std::move (result.peaks);
    pendingLastImport.set (result.fileName, result.path);

    // The track's reverse flag may have changed while the file was read.
    if (const auto wanted = session.tracks[(size_t) track].reverse.isReversed.load(); wanted != result.reversed)
    {
        reverseWithPeaks (result.convertedAudio, track);
        result.reversed = wanted;
    }

    // The staging buffers are the audio thread's only after the install task below is queued;
    // until then nothing else touches them.
    auto& state = tracks[(size_t) track];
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
    reverseWithPeaks (tracks[(size_t) track].importConvertedAudio, track);
    values.reversed = ! values.reversed;
    postInstall (values, installRetries);
}

void ImportRunner::postInstall (InstallValues values, int triesLeft)
{
    const auto queued = posts.toAudioThread ([this, values] { install (values); });

    if (queued)
        return;

    if (triesLeft > 0)
    {
        // A full task ring: try again shortly rather than leave the import running forever.
        installRetry.callAfter (installRetryMs, [this, values, triesLeft] { postInstall (values, triesLeft - 1); });
        return;
    }

    // Still full: end it as a cancel would, so that the views and the queue move on.
    status.jobs.importCancelRequested = true;
}

//==============================================================================
void ImportRunner::install (const InstallValues& v) noexcept
{
    handleImportingThreadComplete (v.generation, v.ok, v.fileRate, v.bits, v.audioRate, v.reversed);
}

void ImportRunner::handleImportingThreadComplete (uint32_t importGeneration, bool ok, double fileSampleRate, int fileBitDepth,
                                                  double audioRate, bool reversed) noexcept
{
    if (importGeneration != generation->load() || ! status.jobs.importRunning.load())
        return;   // cancelled: the canceller has ended it and started the next

    if (! ok)
    {
        // The track keeps its audio; the message thread has already reported the failure.
        endImport();
        importQueue.launchNext();
        return;
    }

    const InstallValues values { importGeneration, ok, fileSampleRate, fileBitDepth, audioRate, reversed };
    const auto track = importingTrackIndex;
    const auto restore = importIsRestore;

    if (session.tracks[(size_t) track].reverse.isReversed.load() != reversed)
    {
        // The reverse flag changed after the relay: the message thread turns the audio round and
        // queues the install again. Nothing of the track changes meanwhile.
        if (! posts.toMessageThread ([this, values, track] { reorientStaged (values, track); }))
            status.jobs.importCancelRequested = true;

        return;
    }

    posts.toMessageThread ([this, importGeneration, track, restore]
    {
        finishOnMessageThread (importGeneration, track, restore);
    });

    takeImportedAudio (values, track, restore);
    reportImportFinished (restore);

    if (track == activeTrack)
        resetActiveTrackAfterImport (values);

    startFollowUps (track, restore, importGeneration);
    catchUpWithSessionRate (track, audioRate);
    chopSetHold.holdForNewAudio (track);

    if (importQueue.hasQueued())
        importQueue.launchNext();
    else
        stemRequests.launchDeferred();
}

// The staged audio becomes the track's (buffer members are exchanged, no sample is copied; the
// replaced audio goes to the free bins) and its stems, made from the old audio, are dropped.
void ImportRunner::takeImportedAudio (const InstallValues& values, int track, bool restore) noexcept
{
    auto& state = tracks[(size_t) track];
    auto& record = session.tracks[(size_t) track];

    audioSwaps.installTrackAudio (track, state.importConvertedAudio, state.importDecodedAudio);
    state.isReversed = values.reversed;
    state.audioSampleRate = (float) values.audioRate;
    state.fileSampleRate = (float) values.fileRate;
    state.audioBitDepth = values.bits;

    trackAudioCommands.resetTrackStems (track);
    audioSwaps.publishTrackAudio (track);   // the stems' audio is no longer the track's

    if (! restore)
    {
        record.stemMode.stemMode = 0;
        state.requestedStemMode = 0;
        status.jobs.stemsRequested[(size_t) track] = false;
    }

    posts.toMessageThread ([this, track, frames = state.originalBuffer.getNumSamples(), fileSampleRate = values.fileRate, restore]
    {
        importFollowUp.dropStaleStemCacheAfterImport (track, frames, fileSampleRate, restore);
    });

    freeBins.parkOrRelease (state.importDecodedAudio);
    freeBins.parkOrRelease (state.importConvertedAudio);
}

void ImportRunner::reportImportFinished (bool restore) noexcept
{
    endImport();
    status.freshInstance = false;
    status.importStatus.importFinished = true;
    ++status.importStatus.importCompletionCount;

    if (! restore)
        ++status.importStatus.userImportCount;
}

// The views show the new file's facts, and nothing of the old audio sounds on: the stretcher and
// the output limiters start empty and the track's playback stops.
void ImportRunner::resetActiveTrackAfterImport (const InstallValues& values) noexcept
{
    auto& state = tracks[(size_t) activeTrack];
    status.importedSampleRate = (float) values.fileRate;
    status.importedBitDepth = values.bits;
    status.trackVoiceStatus.activeTrackSampleRate = (float) values.audioRate;
    status.trackVoiceStatus.activeTrackBitDepth = values.bits;
    session.lastImportedFile.store (pendingLastImport);

    if (state.timeStretcher != nullptr)
        state.timeStretcher->reset();

    if (auto& limiters = processors.outputLimiters)
        resetLookaheadLimiters (limiters->begin(), limiters->end());

    activeTrackControl.stopActiveTrackPlayback();
}

// Peaks, stems and chop points for the new audio: a user import analyses afresh; a restore keeps
// the saved analysis when it is still valid and publishes the saved chops again.
void ImportRunner::startFollowUps (int track, bool restore, uint32_t importGeneration) noexcept
{
    auto& record = session.tracks[(size_t) track];
    importFollowUp.stopChopAnalyses (track);

    if (status.alwaysPromptOriginalTempo.load())
        status.dialogs.sourceTempoAndKey = true;

    applyTrackAudioChange (track, false, importGeneration);

    if (StemPlaybackModes::selectsStems (record.stemMode.stemMode.load()))
        stemRequests.queueStartStemSeparation (track);

    if (! restore)
    {
        importFollowUp.startChopAnalysis (track);
        status.importStatus.autoReimportOnRestore = false;
        audioSwaps.postHostInternalStateChanged();
        return;
    }

    if (! record.chopPoints.take().analysisValid)
        importFollowUp.startChopAnalysis (track);

    audioSwaps.postSavedChopsRepublish (track);
    audioSwaps.postSnapshotRefresh();
}

// The session rate changed while the file was converted: the audio is brought to the new rate, at
// once for the active track, else when the track next becomes active.
void ImportRunner::catchUpWithSessionRate (int track, double audioRate) noexcept
{
    if (audioRate == (double) sampleRate.load())
        return;

    if (track == activeTrack)
        resampling.request (track);
    else
        tracks[(size_t) track].needsResample = true;
}

void ImportRunner::applyTrackAudioChange (int track, bool keepPlayback, uint32_t peaksGeneration) noexcept
{
    track = juce::jlimit (0, numTracks - 1, track);
    audioSwaps.noteTrackAudioChanged (track);

    // The active track starts again from the top of its new audio.
    if (track == activeTrack)
    {
        const auto length = tracks[(size_t) track].recordedBuffer.getNumSamples();
        status.trackVoiceStatus.activeTrackLength = length;
        tracks[(size_t) track].playhead = 0;
        activeTrackControl.setWaveformPlayhead (track, 0.0f);
        status.playbackStopped = ! keepPlayback;
        trackVoice.stopped = ! keepPlayback;
    }

    posts.toMessageThread ([this, track, peaksGeneration, audioGeneration = tracks[(size_t) track].audioGeneration.load()]
    {
        publishPeaks (track, peaksGeneration, audioGeneration);
    });
}

//==============================================================================
void ImportRunner::publishPeaks (int track, uint32_t importGeneration, int32_t audioGeneration)
{
    auto& cache = peakCaches[(size_t) track];

    // Peaks for audio that has been replaced since are dropped.
    if (pending.generation != importGeneration || tracks[(size_t) track].audioGeneration.load() != audioGeneration
        || cache == nullptr)
        return;

    if (pending.peaks.empty())
    {
        audioSwaps.rebuildPeaks (track, audioGeneration, 0, 0, true);
        return;
    }

    cache->setPeaks (std::deque<WaveformPeak> (pending.peaks.begin(), pending.peaks.end()));
    pending.peaks.clear();
    audioSwaps.pyramids.prepare (track);
}

void ImportRunner::finishOnMessageThread (uint32_t importGeneration, int track, bool keepChops)
{
    if (pending.generation != importGeneration)
        return;

    importFollowUp.finishImportOnMessageThread (pending.path, track, keepChops);
}
