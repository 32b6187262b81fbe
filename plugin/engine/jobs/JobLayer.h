#pragma once

#include "ChopAnalysisJobs.h"
#include "EngineControls.h"
#include "ImportFollowUp.h"
#include "ImportRunner.h"
#include "StemJobs.h"
#include "StemSeparationRequests.h"
#include "TrackAudioCommands.h"
#include "TrackAudioSwaps.h"
#include "TrackResampling.h"
#include "TrackReversal.h"

#include "engine/trigger/TriggerLayer.h"
#include "engine/voice/FixedFifo.h"
#include "engine/voice/VoiceLayer.h"

#include "audio/WaveformPeakCache.h"

#include <functional>
#include <memory>

// The engine's third sub-layer, owned whole: the track jobs. Imports and their queue, the audio
// swaps and the import follow-up, chop analyses, the reversal and the resampling, the track audio
// commands, stem separation's requests and the stem jobs. Its parts receive the bundles and parts
// of the layers below it; they reach the engine above through the control interfaces.
class JobLayer
{
public:
    // The waveform caches outlive the layer.
    JobLayer (VoiceLayer& voice, TriggerLayer& trigger, const EngineControls& controls, TrackPeakCaches& peakCaches);

    // Imports run one at a time; requests made while one runs wait in the import queue.
    struct ImportRequest
    {
        juce::String path;
        int track = 0;
        bool keepChops = false;
    };

    static constexpr size_t importQueueCapacity = 16;

    // Message thread: makes the reversal thread for a track (installed with the reversal). The
    // engine starts it and owns it; its completion clears the reversal flags.
    TrackReversal::WorkerFactory makeReverseThread;

    // Starts an import on the audio thread: arms it and asks the message thread to start the import
    // thread (ImportRunner::arm by default); false when the import did not start.
    std::function<bool (const ImportRequest&)> startImport;

    // The running import: its worker, generation and install (see ImportRunner).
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

    // The imports waiting for the running one, and the reversal's worker; the other jobs keep their
    // threads themselves (ImportRunner, TrackResampling, ChopAnalysisJobs, StemJobs, and the
    // processor's export host for the exports).
    FixedFifo<ImportRequest, importQueueCapacity> importQueue;   // audio thread
    std::unique_ptr<juce::Thread> reverseThread;

    StemJobs stemJobs;

    JUCE_DECLARE_NON_COPYABLE (JobLayer)
};
