#include "JobLayer.h"

JobLayer::JobLayer (VoiceLayer& voice, TriggerLayer& trigger, const EngineControls& controls, TrackPeakCaches& peakCaches)
    : imports (voice.core, voice.voices,
               { voice.processors, voice.freeBins, voice.sampleRate, audioSwaps, importFollowUp, trackAudioCommands, stemRequests,
                 trigger.chopSetHold },
               controls, peakCaches),
      audioSwaps (voice.core, voice.voices, voice.sharedAudio, peakCaches),
      importFollowUp (voice.core, audioSwaps, voice.requests),
      chopJobs (voice.core, voice.tracks, voice.sharedAudio, voice.sampleRate, audioSwaps),
      reversal (voice.core, voice.voices, { voice.sharedAudio, voice.freeBins, audioSwaps, reverseThread, makeReverseThread }, controls),
      resampling (voice.core, voice.voices,
                  { voice.processors, voice.sampleRate, voice.sharedAudio, voice.freeBins, audioSwaps, imports, trackAudioCommands,
                    stemRequests, chopJobs },
                  controls),
      trackAudioCommands (voice.core, voice.voices,
                          { voice.processors, voice.freeBins, voice.sharedAudio, audioSwaps, stemRequests, trigger.triggering },
                          controls.activeTrack, peakCaches),
      stemRequests (voice.tracks, voice.core.status, [&jobControl = controls.trackJobs] { return jobControl.hasQueuedImports(); }),
      stemJobs (voice.core, voice.voices,
                { voice.freeBins, voice.sharedAudio, voice.stemModes, voice.sampleRate, audioSwaps, stemRequests, chopJobs, imports })
{
    startImport = [this] (const ImportRequest& request) { return imports.arm (request.path, request.track, request.keepChops); };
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

        if (const auto frames = voice.tracks[(size_t) track].recordedBuffer.getNumSamples(); track == voice.activeTrack && frames > 0)
            audioSwaps.requestPeaksRebuildAsync (0, frames);
        else if (track != voice.activeTrack)
            audioSwaps.requestFullPeaksRebuildForTrackAsync (track);
    };
}
