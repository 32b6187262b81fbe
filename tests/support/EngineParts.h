#pragma once

#include "engine/block/RealtimeManager.h"

// The engine's parts as its tests reach them: the sub-layers' owners that RealtimeManager keeps
// private, and its own steps that a test runs one at a time. The product reaches none of this: it
// calls the engine's public methods. A test makes one for a statement or a test body
// (EngineTestBase::parts, EngineRig::parts, or EngineParts (engine) for an engine at hand) and lets
// it go; it holds only references and allocates nothing, so audited audio-thread code may use it too.
class EngineParts
{
public:
    explicit EngineParts (RealtimeManager& e) noexcept : engine (e) {}

    using ImportRequest = ImportQueue::Request;
    static constexpr size_t importQueueCapacity = ImportQueue::capacity;

    // The engine's own steps.
    void runPendingTasks() noexcept                                         { engine.runPendingTasks(); }
    void pickUpTrackModels() noexcept                                       { engine.triggerLayer.pickUpTrackModels(); }
    void handleFileDialogImport (const juce::String& path, int track, bool keepChops)
    {
        engine.jobLayer.importQueue.handle ({ path, track, keepChops });
    }

    // What the engine's collaborators call back into (its control interfaces).
    void switchActiveTrack (int track) noexcept                             { engine.switchActiveTrack (track); }
    void setActiveTrackPlayhead (int sample) noexcept                       { engine.setActiveTrackPlayhead (sample); }
    bool handleReverse() noexcept                                           { return engine.jobLayer.reversal.request(); }
    bool handleResample (int track)                                         { return engine.jobLayer.resampling.request (track); }
    void launchNextQueuedImport()                                           { engine.jobLayer.importQueue.launchNext(); }
    void stopWorker (std::unique_ptr<juce::Thread>& worker, int timeoutMs) noexcept { engine.stopWorker (worker, timeoutMs); }

    // The engine's sub-layers, each with its parts (see VoiceLayer, TriggerLayer, JobLayer and
    // BlockLayer), and the model and status the engine holds beside them. A rig held const hands the
    // layers out const, for a helper that only reads.
    VoiceLayer& voice() noexcept                 { return engine.voiceLayer; }
    TriggerLayer& trigger() noexcept             { return engine.triggerLayer; }
    JobLayer& jobs() noexcept                    { return engine.jobLayer; }
    BlockLayer& block() noexcept                 { return engine.blockLayer; }
    const VoiceLayer& voice() const noexcept     { return engine.voiceLayer; }
    const TriggerLayer& trigger() const noexcept { return engine.triggerLayer; }
    const JobLayer& jobs() const noexcept        { return engine.jobLayer; }
    const BlockLayer& block() const noexcept     { return engine.blockLayer; }

    SessionModel& session() noexcept             { return engine.session; }
    SessionStatus& status() noexcept             { return engine.status; }

private:
    RealtimeManager& engine;
};
