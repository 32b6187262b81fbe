#pragma once

#include "engine/block/RealtimeManager.h"

// The engine's parts as its tests reach them: references to what RealtimeManager keeps private,
// and its own steps that a test runs one at a time. The product reaches none of this: it calls the
// engine's public methods. A test makes one for a statement or a test body (EngineTestBase::parts,
// EngineRig::parts, or EngineParts (engine) for an engine at hand) and lets it go; it holds only
// references and allocates nothing, so audited audio-thread code may use it too.
class EngineParts
{
public:
    explicit EngineParts (RealtimeManager& e) noexcept : engine (e) {}

    using ImportRequest = RealtimeManager::ImportRequest;
    static constexpr size_t importQueueCapacity = RealtimeManager::importQueueCapacity;

    // The engine's own steps.
    void runPendingTasks() noexcept                                         { engine.runPendingTasks(); }
    void pickUpTrackModels() noexcept                                       { engine.pickUpTrackModels(); }
    void handleFileDialogImport (const juce::String& path, int track, bool keepChops)
    {
        engine.handleFileDialogImport (path, track, keepChops);
    }

    // What the engine's collaborators call back into (its control interfaces).
    void switchActiveTrack (int track) noexcept                             { engine.switchActiveTrack (track); }
    void setActiveTrackPlayhead (int sample) noexcept                       { engine.setActiveTrackPlayhead (sample); }
    bool handleReverse() noexcept                                           { return engine.handleReverse(); }
    bool handleResample (int track)                                         { return engine.handleResample (track); }
    void launchNextQueuedImport()                                           { engine.launchNextQueuedImport(); }
    void stopWorker (std::unique_ptr<juce::Thread>& worker, int timeoutMs) noexcept { engine.stopWorker (worker, timeoutMs); }

private:
    RealtimeManager& engine;   // declared first: the references below are taken from it

public:
    // The parts, in the engine's order.
    decltype (RealtimeManager::session)& session = engine.session;
    decltype (RealtimeManager::status)& status = engine.status;
    decltype (RealtimeManager::peakCaches)& peakCaches = engine.peakCaches;
    decltype (RealtimeManager::posts)& posts = engine.posts;
    decltype (RealtimeManager::core)& core = engine.core;
    decltype (RealtimeManager::voices)& voices = engine.voices;
    decltype (RealtimeManager::makeReverseThread)& makeReverseThread = engine.makeReverseThread;
    decltype (RealtimeManager::startImport)& startImport = engine.startImport;
    decltype (RealtimeManager::imports)& imports = engine.imports;
    decltype (RealtimeManager::sharedAudio)& sharedAudio = engine.sharedAudio;
    decltype (RealtimeManager::audioSwaps)& audioSwaps = engine.audioSwaps;
    decltype (RealtimeManager::importFollowUp)& importFollowUp = engine.importFollowUp;
    decltype (RealtimeManager::chopJobs)& chopJobs = engine.chopJobs;
    decltype (RealtimeManager::reversal)& reversal = engine.reversal;
    decltype (RealtimeManager::resampling)& resampling = engine.resampling;
    decltype (RealtimeManager::playbackCommands)& playbackCommands = engine.playbackCommands;
    decltype (RealtimeManager::trackAudioCommands)& trackAudioCommands = engine.trackAudioCommands;
    decltype (RealtimeManager::stemRequests)& stemRequests = engine.stemRequests;
    decltype (RealtimeManager::tracks)& tracks = engine.tracks;
    decltype (RealtimeManager::activeTrack)& activeTrack = engine.activeTrack;
    decltype (RealtimeManager::importQueue)& importQueue = engine.importQueue;
    decltype (RealtimeManager::reverseThread)& reverseThread = engine.reverseThread;
    decltype (RealtimeManager::triggers)& triggers = engine.triggers;
    decltype (RealtimeManager::hostTransport)& hostTransport = engine.hostTransport;
    decltype (RealtimeManager::keyMap)& keyMap = engine.keyMap;
    decltype (RealtimeManager::mappedValueRefreshPosted)& mappedValueRefreshPosted = engine.mappedValueRefreshPosted;
    decltype (RealtimeManager::processors)& processors = engine.processors;
    decltype (RealtimeManager::shape)& shape = engine.shape;
    decltype (RealtimeManager::dspConstructionPending)& dspConstructionPending = engine.dspConstructionPending;
    decltype (RealtimeManager::shapeChangePending)& shapeChangePending = engine.shapeChangePending;
    decltype (RealtimeManager::inBlock)& inBlock = engine.inBlock;
    decltype (RealtimeManager::recordedChannelCount)& recordedChannelCount = engine.recordedChannelCount;
    decltype (RealtimeManager::sampleRate)& sampleRate = engine.sampleRate;
    decltype (RealtimeManager::primedStates)& primedStates = engine.primedStates;
    decltype (RealtimeManager::primedPreparationPosted)& primedPreparationPosted = engine.primedPreparationPosted;
    decltype (RealtimeManager::primedBuildPosted)& primedBuildPosted = engine.primedBuildPosted;
    decltype (RealtimeManager::settings)& settings = engine.settings;
    decltype (RealtimeManager::blockState)& blockState = engine.blockState;
    decltype (RealtimeManager::trackVoice)& trackVoice = engine.trackVoice;
    decltype (RealtimeManager::polyVoices)& polyVoices = engine.polyVoices;
    decltype (RealtimeManager::triggering)& triggering = engine.triggering;
    decltype (RealtimeManager::polyRenderer)& polyRenderer = engine.polyRenderer;
    decltype (RealtimeManager::renderPass)& renderPass = engine.renderPass;
    decltype (RealtimeManager::trackVoiceRenderer)& trackVoiceRenderer = engine.trackVoiceRenderer;
    decltype (RealtimeManager::liveParameters)& liveParameters = engine.liveParameters;
    decltype (RealtimeManager::stemModes)& stemModes = engine.stemModes;
    decltype (RealtimeManager::stemJobs)& stemJobs = engine.stemJobs;
    decltype (RealtimeManager::blockRequests)& blockRequests = engine.blockRequests;
    decltype (RealtimeManager::primedBuilder)& primedBuilder = engine.primedBuilder;
    decltype (RealtimeManager::primingSweep)& primingSweep = engine.primingSweep;
    decltype (RealtimeManager::chopSetHold)& chopSetHold = engine.chopSetHold;
    decltype (RealtimeManager::freeBins)& freeBins = engine.freeBins;
    decltype (RealtimeManager::taskScheduler)& taskScheduler = engine.taskScheduler;
    decltype (RealtimeManager::audioThreadTasks)& audioThreadTasks = engine.audioThreadTasks;
    decltype (RealtimeManager::messageThreadQueue)& messageThreadQueue = engine.messageThreadQueue;
    decltype (RealtimeManager::waveformPositions)& waveformPositions = engine.waveformPositions;
};
