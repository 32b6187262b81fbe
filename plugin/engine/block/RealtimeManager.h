#pragma once

#include "BlockLayer.h"
#include "engine/jobs/EngineControls.h"
#include "engine/jobs/JobLayer.h"
#include "engine/trigger/MidiTriggerInput.h"
#include "engine/trigger/TriggerLayer.h"
#include "engine/voice/VoiceLayer.h"
#include "engine_api/EngineRequests.h"
#include "engine_api/EngineStatusSnapshot.h"

#include <juce_events/juce_events.h>

#include <array>
#include <functional>
#include <memory>

#include "core/ExportTrackFacts.h"
#include "core/SessionModel.h"
#include "core/SessionStatus.h"
#include "core/TrackCount.h"
#include "core/PolyVoiceCount.h"
#include "audio/WaveformPeakCache.h"

// The realtime engine. The processor creates one in boot and destroys it on the message thread.
// It owns, through one owner per sub-layer (VoiceLayer, TriggerLayer, JobLayer, BlockLayer), the
// tracks' realtime state, the worker threads and their queues, and the ways work and status cross
// between threads (ARCHITECTURE.md has the table):
// - the task ring: any other thread -> audio thread; the audio thread's own ring for what it posts
//   itself (queueTask);
// - the requests of the views and the editing commands: plain records -> audio thread, served
//   after the tasks in one switch (getRequests, serveRequest);
// - the message-thread queue: audio thread -> message thread, drained every 16 ms; other threads
//   post ordinary asynchronous messages instead (postToMessageThread);
// - the status snapshot: audio thread -> views, once per block (getStatusSnapshot);
// - the free bins: memory the audio thread drops, freed by a 200 ms reaper on the message thread.
// Every task and job holds a weak copy of the alive token and does nothing once the engine is gone.
//
// Its parts are private: the processor, the views' services and the state reach the engine through
// the methods below, its collaborators through the small interfaces it implements, and tests
// through their rig (tests/support/EngineParts).
class RealtimeManager : public ActiveTrackControl, public TrackJobControl, public ReversalRefusals
{
    // Declared first of the owned members so that it is destroyed last: a task or job that arrives
    // during or after the destruction of the rest finds it expired.
    std::shared_ptr<RealtimeManager> aliveToken;

public:
    // The engine plays and edits `session`, reports through `status` and fills the waveform caches;
    // all three outlive it.
    RealtimeManager (SessionModel& session, SessionStatus& status, TrackPeakCaches& peakCaches);
    ~RealtimeManager() override;

    //==============================================================================
    // Crossing threads.

    // Any thread: runs task (RealtimeManager&) on the audio thread at the start of the next block.
    // False when the task was dropped (its ring was full): callers act only on success. From the
    // audio thread itself (a task or an install that posts a follow-up) the task goes into the
    // audio thread's own ring without locking or allocating (its state must fit 128 bytes); from
    // any other thread into the task ring.
    template <typename Task>
    bool queueTask (Task&& task)
    {
        return voiceLayer.posts.toAudioThread ([this, task = std::forward<Task> (task)]() mutable { task (*this); });
    }

    // Any thread: runs job (RealtimeManager&) on the message thread. From the audio thread it goes
    // into the message-thread queue without allocating (the job's state must fit 128 bytes and be
    // copyable); from any other thread through an asynchronous message. False when it was dropped.
    template <typename Job>
    bool postToMessageThread (Job&& job)
    {
        return voiceLayer.posts.toMessageThread ([this, job = std::forward<Job> (job)]() mutable { job (*this); });
    }

    // The mark each audio entry point (callback, block entry, render) holds for its duration.
    ScopedAudioThreadMark markAudioThread() noexcept { return ScopedAudioThreadMark (voiceLayer.messageThreadQueue); }

    // The requests of the views and the editing commands (-> audio thread, served after the tasks)
    // and the status frame the audio thread publishes for the views once per block.
    EngineRequests& getRequests() noexcept                { return voiceLayer.requests; }
    EngineStatusSnapshot& getStatusSnapshot() noexcept    { return blockLayer.statusSnapshot; }

    //==============================================================================
    // The host's side (audio thread unless stated).

    // The engine's control step at the start of every block, on the audio thread (and once from
    // prepareToPlay): runs the queued commands, copies the settings the block needs, picks up the
    // session model and builds or prepares the signal processors. Processors are built on the first
    // run and prepared again only from prepareToPlay (preparing = true): a change of rate, channels
    // or largest block seen inside the audio callback waits for the host's next preparation, so the
    // audio thread never allocates for it.
    void beginAudioBlock (bool preparing = false) noexcept;

    // After the block entry: fills the host's output (see RenderPass).
    void renderAudioBlock (juce::AudioBuffer<float>& out) noexcept;

    // The block's MIDI input, played through `mapping` (built for every block).
    MidiTriggerInput midiInput (const MidiMapping& mapping) noexcept
    {
        return { session, status, triggerLayer.triggers, triggerLayer.keyMap, voiceLayer.posts,
                 triggerLayer.mappedValueRefreshPosted, mapping };
    }

    // The host transport of the current block, before the block entry.
    void setHostTransport (const HostTransport& transport) noexcept { triggerLayer.hostTransport = transport; }

    // Message thread, after construction: where the engine reaches back into its owner. The monitor
    // of a capture take (nullptr detaches it), the end of every import, and a refresh of the
    // state the host saves.
    void attachCaptureMonitor (CaptureMonitor* monitor) noexcept { blockLayer.renderPass.captureMonitor.attach (monitor); }
    void onImportFinished (std::function<void (const juce::String& path, bool imported)> callback)
    {
        jobLayer.importFollowUp.onImportFinished = std::move (callback);
    }
    void onSavedStateChanged (std::function<void()> callback)
    {
        jobLayer.audioSwaps.refreshSerializedInternalState = std::move (callback);
    }

    //==============================================================================
    // Reports (message thread).

    // The engine's state as text for the diagnostics report, read without locks while the audio
    // thread runs (a best-effort snapshot).
    juce::String getDebugInfo() const;

    const PrimedStateCounters& getPrimedStateCounters() const noexcept { return voiceLayer.primedStates.counters; }

    //==============================================================================
    // Track audio (message thread unless stated).

    // Any thread: posts the import for the next block (see ImportQueue). False when the task was
    // dropped. An import that keeps the track's chops is a restore's re-import: pending until it ends.
    bool queueHandleFileDialogImport (const juce::String& path, int track, bool keepChops)
    {
        return jobLayer.importQueue.queue (path, track, keepChops);
    }

    // What an export needs to know of each track's audio (see VoiceLayer::exportFacts).
    ExportFacts getExportFacts() const { return voiceLayer.exportFacts(); }

    // A hold on the track's audio as last published, with its rate and orientation.
    TrackAudioSnapshot getTrackAudio (int track) const
    {
        return voiceLayer.sharedAudio.snapshot (juce::jlimit (0, numTracks - 1, track));
    }

    // Peaks of a range of the audio the track plays (see TrackPeakPyramids), read from one
    // snapshot, so a swap meanwhile cannot change the buffer under the read.
    std::vector<WaveformPeak> computeTrackRangePeaks (int track, int numPeaks, float startPercent, float endPercent)
    {
        return jobLayer.audioSwaps.pyramids.rangePeaks (track, numPeaks, startPercent, endPercent);
    }

    // Samples of the audio the track plays, from the same one published record.
    int trackAudioLength (int track) const
    {
        const auto audio = voiceLayer.sharedAudio.snapshot (juce::jlimit (0, numTracks - 1, track));
        return audio.playable != nullptr ? audio.playable->getNumSamples() : 0;
    }

    // Any thread: the generation of the track's audio, counted up by every install (0: never filled).
    int trackAudioGeneration (int track) const noexcept
    {
        return (int) voiceLayer.tracks[(size_t) juce::jlimit (0, numTracks - 1, track)].audioGeneration.load();
    }

    // The track audio jobs. False (onAccepted not called, nothing changed) when refused;
    // onAccepted runs before the job's task touches anything. onOvertaken: see
    // TrackAudioCommands::duplicateTrackAudio.
    bool duplicateTrackAudio (int source, int target, std::function<void()> onAccepted, std::function<void()> onOvertaken = {})
    {
        return jobLayer.trackAudioCommands.duplicateTrackAudio (source, target, std::move (onAccepted), std::move (onOvertaken));
    }
    bool deleteTrackAudio (int track, std::function<void()> onAccepted)
    {
        return jobLayer.trackAudioCommands.deleteTrackAudio (track, std::move (onAccepted));
    }
    bool clearAllTrackAudio (std::function<void()> onAccepted)
    {
        return jobLayer.trackAudioCommands.clearAllTrackAudio (std::move (onAccepted));
    }

    // Audio thread.
    void clearTrackAudio (int track) noexcept { jobLayer.trackAudioCommands.clearTrackAudio (track); }

    //==============================================================================
    // Stems (message thread).

    // Removes the stem-cache folders that nothing keeps (see JobLayer::removeUnsavedStemCacheFolders).
    void removeUnsavedStemCacheFolders (const juce::File& stemCacheRoot) { jobLayer.removeUnsavedStemCacheFolders (stemCacheRoot); }

    // Writes again the stems that play from memory because their cache write failed.
    void writeUnsavedStemCaches() { jobLayer.stemJobs.retryUnsavedCacheWrites(); }

    // The session's stem cache is gone: no running cache write fills a folder of it any more.
    void forgetStemCacheWrite() noexcept { jobLayer.forgetStemCacheWrite(); }

    // A backend as the stem jobs make theirs: the installed stem helper's, whose jobs fail with the
    // reason when a component is missing (nullptr only from a test's factory that gives none).
    auto makeStemBackend() const { return jobLayer.stemJobs.backendFactory ? jobLayer.stemJobs.backendFactory() : nullptr; }

private:
    // Tests reach the parts through their rig.
    friend class EngineParts;

    static constexpr int drainIntervalMs = 16;
    static constexpr int reapIntervalMs = 200;

    SessionModel& session;
    SessionStatus& status;
    TrackPeakCaches& peakCaches;

    //==============================================================================
    // The engine's four sub-layers, in their order: each owns its parts and receives the layers
    // below it whole, with the control interfaces this engine implements for what reaches back up.
    // Destroyed in reverse, so the voice layer's queues and bins outlive every part posting into
    // them.
    EngineControls controls { *this, *this, *this };
    VoiceLayer voiceLayer { session, status, aliveToken, *this };
    TriggerLayer triggerLayer { voiceLayer, *this };
    JobLayer jobLayer { voiceLayer, triggerLayer, controls, peakCaches };
    BlockLayer blockLayer { voiceLayer, triggerLayer, jobLayer, controls };

    // Audio thread: runs the pending tasks of both rings, the task ring's first, then serves the
    // requests of the views and the editing commands (the block entry calls it first). A task
    // posted meanwhile waits for the next block.
    void runPendingTasks() noexcept;

    // Audio thread: one request, handed to the part that does what it asks.
    void serveRequest (const EngineRequest& request) noexcept;

    //==============================================================================
    // What the triggering, rendering and job code call back into (see ActiveTrackControl).

    // Audio thread: the active track's playback, in the voice layer.
    void stopActiveTrackPlayback() noexcept override           { voiceLayer.stopActiveTrackPlayback(); }
    void pushActiveStretcherValues() noexcept override         { voiceLayer.pushActiveStretcherValues(); }
    void syncTrackPlaybackSettings (int track) noexcept override { voiceLayer.syncTrackPlaybackSettings (track); }
    bool isTrackPlayable (int track) const noexcept override   { return voiceLayer.isTrackPlayable (track); }

    // Audio thread: makes `track` the active one: releases the old track's stem audio (status
    // "released"), stops the old track's playback, resets its rack and publishes the new track's
    // facts; a track whose stems were released and that still asks for one is separated again, and
    // a track waiting for a resample starts it.
    void switchActiveTrack (int track) noexcept override;

    // Audio thread: the waveforms' playheads and markers, in the block layer.
    void setWaveformPlayhead (int track, float fraction) noexcept override { blockLayer.setWaveformPlayhead (track, fraction); }
    void clearWaveformMarkers (int track) noexcept override              { blockLayer.clearWaveformMarkers (track); }
    void setActiveTrackPlayhead (int sample) noexcept override            { blockLayer.setActiveTrackPlayhead (sample); }

    //==============================================================================
    // Worker threads. Stopping one never deletes it while it runs and never kills it: it is asked to
    // exit and waited for up to its limit, and one still running then is handed to the thread
    // reaper. On the audio thread nothing waits: the thread is only handed to the message thread,
    // which stops it at its next drain.
    void stopWorker (std::unique_ptr<juce::Thread>& worker, int timeoutMs) noexcept override;

    // A refused or failed reversal puts the track's model back, through the block requests.
    void reversalRefused (int track) noexcept override { blockLayer.blockRequests.reversalRefused (track); }

    // Drains the message-thread queue and stops the workers the audio thread handed over.
    struct MessageThreadQueueDrainer : juce::Timer
    {
        explicit MessageThreadQueueDrainer (RealtimeManager& e) : engine (e) {}
        void timerCallback() override;
        RealtimeManager& engine;
    };

    struct FreeBinReaper : juce::Timer
    {
        explicit FreeBinReaper (RealtimeManager& e) : engine (e) {}
        void timerCallback() override { engine.voiceLayer.reapFreedMemory(); }
        RealtimeManager& engine;
    };

    // Workers the audio thread gave up, waiting for the message thread to stop them.
    struct RetiringWorker
    {
        std::atomic<juce::Thread*> thread { nullptr };
        std::atomic<int> timeoutMs { 0 };
    };
    static constexpr int maxRetiringWorkers = 32;

    void stopRetiringWorkers();
    void prepareVoiceBuffers();   // the voices' work buffers and the render pass's, for a new shape

    // The block entry's phases, in the order it runs them.
    struct SettingsBeforeBlock
    {
        bool forceMidiHold = false;
        std::array<int, numTracks> triggerModes {};
        int activeReverbType = 0;
    };

    void followShownPage() noexcept;
    void runQueuedCommands() noexcept;
    SettingsBeforeBlock copyBlockSettings() noexcept;
    void applyTrackModes (const SettingsBeforeBlock& before) noexcept;
    void pickUpSessionModel() noexcept;
    void prepareStretchers (const EngineProcessors::Changes& changes) noexcept;
    void serveTrackAudioJobs() noexcept;
    void prepareOtherProcessors (const EngineProcessors::Changes& changes) noexcept;

    // Declared after the sub-layers: the timers stop (and the retiring workers go) before any part
    // they reach is destroyed.
    std::array<RetiringWorker, maxRetiringWorkers> retiringWorkers;
    MessageThreadQueueDrainer messageThreadQueueDrainer { *this };
    FreeBinReaper freeBinReaper { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealtimeManager)
};
