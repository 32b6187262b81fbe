#pragma once

#include "ChopAnalysisJobs.h"
#include "EngineControls.h"
#include "ImportFollowUp.h"
#include "ImportQueue.h"
#include "ImportRunner.h"
#include "StemJobs.h"
#include "StemSeparationRequests.h"
#include "TrackAudioCommands.h"
#include "TrackAudioSwaps.h"
#include "TrackResampling.h"
#include "TrackReversal.h"

#include "engine/trigger/TriggerLayer.h"
#include "engine/voice/VoiceLayer.h"

#include "audio/WaveformPeakCache.h"

#include <functional>
#include <memory>

// The engine's third sub-layer, owned whole: the track jobs. Imports and their queue, the audio
// swaps and the import follow-up, chop analyses, the reversal and the resampling, the track audio
// commands, stem separation's requests and the stem jobs. Its parts receive the bundles and parts
// of the layers below it; they reach the engine above through the control interfaces. The layer
// stops its jobs' threads at the engine's end and clears the stem-cache folders nothing keeps.
class JobLayer
{
public:
    // The waveform caches outlive the layer.
    JobLayer (VoiceLayer& voice, TriggerLayer& trigger, const EngineControls& controls, TrackPeakCaches& peakCaches);

    // Message thread, the engine's teardown: stops the import's, the resampling's, the reversal's,
    // the chop analyses' and the stem jobs' threads.
    void stop();

    // Message thread: removes the stem-cache folders that nothing keeps: those of tracks that play
    // the full mix and have no stems requested, unless a saved project or session names them
    // (SessionModel::getSavedStemCacheFolders).
    void removeUnsavedStemCacheFolders (const juce::File& stemCacheRoot);

    // Message thread: the session's stem cache is gone; no running cache write fills a folder of it
    // any more.
    void forgetStemCacheWrite() noexcept;

    // Message thread: makes the reversal thread for a track (installed with the reversal). The
    // engine starts it and owns it; its completion clears the reversal flags.
    TrackReversal::WorkerFactory makeReverseThread;

    // Imports run one at a time: those asked for while one runs wait in the queue (see ImportQueue);
    // the running import's worker, generation and install are ImportRunner's.
    ImportQueue importQueue;
    ImportRunner imports;

    // Track audio swaps, view refreshes and the import follow-up (see TrackAudioSwaps and
    // ImportFollowUp).
    TrackAudioSwaps audioSwaps;
    ImportFollowUp importFollowUp;

    // Chop analyses of tracks and stem mixes (see ChopAnalysisJobs).
    ChopAnalysisJobs chopJobs;

    // The reversal and the resampling of track audio: their workers' starts, results and installs
    // (see TrackReversal and TrackResampling). The block entry serves both every block.
    TrackReversal reversal;
    TrackResampling resampling;

    // The track audio jobs and the stem separations' requests (see TrackAudioCommands and
    // StemSeparationRequests).
    TrackAudioCommands trackAudioCommands;
    StemSeparationRequests stemRequests;

    // The reversal's worker; the other jobs keep their threads themselves (ImportRunner,
    // TrackResampling, ChopAnalysisJobs, StemJobs, and the processor's export host for the exports).
    std::unique_ptr<juce::Thread> reverseThread;

    StemJobs stemJobs;

private:
    SessionModel& session;
    SessionStatus& status;
    TrackJobControl& trackJobs;

    JUCE_DECLARE_NON_COPYABLE (JobLayer)
};
