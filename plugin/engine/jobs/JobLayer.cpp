/*
 * Wires the track jobs together and ends them. The constructor hands the parts references to their
 * siblings and to the layers below, then fills in the callbacks through which a part reaches a
 * sibling: the import queue starts the import runner, the import follow-up and the audio swaps
 * reach the chop analyses, and the stem modes reach the audio swaps. At teardown stop() ends the
 * worker threads. The other two methods concern stem-cache folders, which are judged by the
 * session's records together with the folder of a cache write still in progress.
 */
#include "JobLayer.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"
#include "core/StemCacheFolders.h"

// imports is constructed before audioSwaps, importFollowUp, resampling and the other siblings it
// is given. Its parts are plain references, so its constructor may bind them but must not use them
// yet.
JobLayer::JobLayer (VoiceLayer& voice, TriggerLayer& trigger, const EngineControls& controls, TrackPeakCaches& peakCaches)
    : importQueue (voice.core.status, voice.posts),
      imports (voice.core, voice.voices,
               { voice.processors, voice.freeBins, voice.sampleRate, audioSwaps, importFollowUp, trackAudioCommands, stemRequests,
                 importQueue, resampling, trigger.chopSetHold },
               controls.activeTrack, peakCaches),
      audioSwaps (voice.core, voice.voices, voice.sharedAudio, peakCaches),
      importFollowUp (voice.core, audioSwaps, voice.requests),
      chopJobs (voice.core, voice.tracks, voice.sharedAudio, voice.sampleRate, audioSwaps),
      reversal (voice.core, voice.voices,
                { voice.sharedAudio, voice.freeBins, audioSwaps, reverseThread, makeReverseThread, resampling.resamplingTrack }, controls),
      resampling (voice.core, voice.voices,
                  { voice.processors, voice.sampleRate, voice.sharedAudio, voice.freeBins, audioSwaps, imports, trackAudioCommands,
                    stemRequests, chopJobs },
                  controls),
      trackAudioCommands (voice.core, voice.voices,
                          { voice.processors, voice.freeBins, voice.sharedAudio, audioSwaps, stemRequests, trigger.triggering },
                          controls.activeTrack, peakCaches),
      stemRequests (voice.tracks, voice.core.status, [this] { return importQueue.hasQueued(); }),
      stemJobs (voice.core, voice.voices,
                { voice.freeBins, voice.sharedAudio, voice.stemModes, voice.sampleRate, audioSwaps, stemRequests, chopJobs, imports }),
      session (voice.core.session), status (voice.core.status), trackJobs (controls.trackJobs)
{
    importQueue.startImport = [this] (const ImportQueue::Request& request)
    {
        // The queue gets arm's answer, so it learns when the worker's start could not be posted.
        return imports.arm (request.path, request.track, request.keepChops);
    };
    makeReverseThread = [this] (int track) { return reversal.makeThread (track); };

    // The import follow-up and the reversal follow-up reach the chop-analysis queues through these.
    importFollowUp.enqueueChopAnalysis = [this] (int track) { chopJobs.enqueueChopAnalysis (track); };
    importFollowUp.removeQueuedChopAnalyses = [this] (int track) { chopJobs.removeQueuedChopAnalyses (track); };
    audioSwaps.withdrawStemChopAnalyses = [this] (int track) { chopJobs.withdrawStemChopAnalyses (track); };

    voice.stemModes.stemBuffersChanged = [this] (int track) { audioSwaps.publishTrackAudio (track); };

    // A stem switch changes what the track plays: readers and the waveform follow it.
    voice.stemModes.playingAudioChanged = [this, &voice] (int track)
    {
        audioSwaps.publishTrackAudio (track);

        // The active track asks for a rebuild over a frame range, here 0 to the whole length; a
        // hidden track asks by its index. The second test of the track keeps an active track
        // without audio out of the hidden-track branch: it asks for nothing.
        if (const auto frames = voice.tracks[(size_t) track].recordedBuffer.getNumSamples(); track == voice.activeTrack && frames > 0)
            audioSwaps.requestPeaksRebuildAsync (0, frames);
        else if (track != voice.activeTrack)
            audioSwaps.requestFullPeaksRebuildForTrackAsync (track);
    };
}

void JobLayer::stop()
{
    imports.stopWorker();
    trackJobs.stopWorker (resampling.resampleThread, 5000);
    trackJobs.stopWorker (reverseThread, 5000);

    chopJobs.stopAll();
    stemJobs.stopAll();
}

void JobLayer::removeUnsavedStemCacheFolders (const juce::File& stemCacheRoot)
{
    // What a saved project or a host's saved session names is theirs, whatever the tracks do now.
    const auto saved = session.getSavedStemCacheFolders();

    for (int track = 0; track < numTracks; ++track)
    {
        if (session.tracks[(size_t) track].stemMode.stemMode.load() != 0 || status.jobs.stemsRequested[(size_t) track])
            continue;

        // A copy, because the folder of a running write may take its place below.
        auto folderPath = session.stemCacheTable[(size_t) track].folderPath;

        // A folder being written is not in the table yet, since the record arrives only when the
        // write completes. With an empty record for track 3 and writingTrack at 3, the writer's
        // folder is the one considered.
        if (folderPath.isEmpty() && track == stemJobs.writingTrack)
            folderPath = stemJobs.writingFolder;

        // Tested after the substitution, so a saved name protects a folder in writing as well.
        if (folderPath.isEmpty() || saved.contains (folderPath))
            continue;

        StemCacheFolders::deleteTrackFolder (folderPath, stemCacheRoot);
    }
}

void JobLayer::forgetStemCacheWrite() noexcept
{
    // Both go together: -1 equals no track index, so the cleanup above no longer picks up this
    // folder. The write itself is not stopped here.
    stemJobs.writingFolder.clear();
    stemJobs.writingTrack = -1;
}
