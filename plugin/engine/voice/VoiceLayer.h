#pragma once

#include "ActiveTrackControl.h"
#include "EngineBlockSettings.h"
#include "EngineBlockState.h"
#include "EngineCore.h"
#include "EnginePosts.h"
#include "EngineProcessors.h"
#include "FreeBins.h"
#include "InlineJobRing.h"
#include "MessageThreadQueue.h"
#include "PolyVoice.h"
#include "PolyVoiceRenderer.h"
#include "PrimedStateBuilder.h"
#include "PrimedStateWorkers.h"
#include "PrimedStateCache.h"
#include "SharedTrackAudio.h"
#include "StemPlaybackModes.h"
#include "TavikTaskScheduler.h"
#include "TrackRealtimeState.h"
#include "TrackVoiceRenderer.h"
#include "TrackVoiceState.h"
#include "VoiceSet.h"

#include "engine_api/EngineRequests.h"

#include "core/ExportTrackFacts.h"
#include "core/PolyVoiceCount.h"
#include "core/TrackCount.h"

#include <array>
#include <atomic>
#include <memory>

class RealtimeManager;
class SessionModel;
struct SessionStatus;

// The engine's lowest sub-layer, owned whole: what plays (the tracks' realtime state, the track
// voice, the poly voices, their renderers and the stem playback modes), the block's settings copies,
// shape and processors, the primed states, and the ways work crosses threads. Its bundles, core and
// voices, are what the parts of every sub-layer receive. The engine holds one and destroys it last
// of its sub-layers, so that the queues and bins outlive every part that posts into them.
//
// The layer's own steps: it stops, retunes and places the active track's playback, picks up the
// tracks' rack settings and speed copies, prepares the voices' buffers for the processors' shape,
// has the message thread reserve and build the primed states, frees what the audio thread dropped,
// and tells an export what each track's published audio is.
class VoiceLayer
{
public:
    // `session` and `status` outlive the layer; `aliveToken` is the engine's, declared before it.
    VoiceLayer (SessionModel& session, SessionStatus& status, const std::shared_ptr<RealtimeManager>& aliveToken,
                ActiveTrackControl& control);

    //==============================================================================
    // The active track's playback (audio thread).

    // Stops the active track's playback at once.
    void stopActiveTrackPlayback() noexcept;

    // The active track's ratio and transposition into its stretcher.
    void pushActiveStretcherValues() noexcept;

    // Copies a track's speed, pitch and tempo settings into its realtime state and gives the
    // resulting pitch and time ratio (without chop offsets) to its stretcher.
    void syncTrackPlaybackSettings (int track) noexcept;

    // The active track's speed, pitch and tempo copies, taken at the block start.
    void copyActiveTrackSettings() noexcept;

    // A track with audio that a trigger can play.
    bool isTrackPlayable (int track) const noexcept;

    //==============================================================================
    // The processors (audio thread, the block entry).

    // Each track's rack (and its spare) takes the rack settings whose revision changed.
    void pickUpRackSettings() noexcept;

    // The unit of the active track's new reverb kind starts from silence.
    void resetActiveReverbUnit() noexcept;

    // After a rate change: every track but the active one converts when it next becomes active.
    void markTracksForResample() noexcept;

    // The voices' stretchers and the renderers' work buffers, for the processors' current shape.
    void prepareVoiceBuffers();

    // The stretchers that can restore a state, in the cache's order.
    PrimedStateCache::Stretchers primedStretchers() noexcept;

    //==============================================================================
    // Primed stretcher states: the audio thread asks the message thread to reserve their storage
    // for the engine's rate and to build the states the priming sweep requested (one job of each in
    // flight at a time; a job that cannot be posted is asked for again by the next block).
    void preparePrimedStates() noexcept;
    void requestPrimedStateBuild() noexcept;

    // Message thread: the preparation job (the workers, when they run, reserve the slots) and the
    // build job (the workers build beside it).
    void preparePrimedStorage (float rate);
    void buildRequestedPrimedStates();

    //==============================================================================
    // Message thread: frees the memory the audio thread dropped and the published audio no reader
    // holds any more (the engine's reaper runs it every 200 ms).
    void reapFreedMemory();

    // What an export needs to know of each track's audio (its stems included), from what the audio
    // thread last published for it.
    ExportFacts exportFacts() const;

    // The crossings between threads (see EnginePosts and RealtimeManager).
    TavikTaskScheduler taskScheduler;             // any thread but the audio thread -> audio thread
    alignas (64) InlineJobRing audioThreadTasks;  // audio thread -> audio thread, next block
    alignas (64) MessageThreadQueue messageThreadQueue;
    EngineRequests requests;                      // views and commands -> audio thread, served after the tasks
    FreeBins freeBins;                            // audio thread drops, the message thread's reaper frees
    EnginePosts posts;

    // The tracks' realtime state and the track the track voice plays.
    std::array<TrackRealtimeState, numTracks> tracks;
    int activeTrack = 0;

    // The signal processors and what they are shaped for (audio thread), and the engine's rate as
    // the block entry copied it.
    EngineProcessors processors;
    EngineProcessors::Shape shape;
    std::atomic<float> sampleRate { 44100.0f };

    // Primed stretcher states: voice starts restore them instead of warming up.
    PrimedStateCache primedStates;

    // Per-block copies of the processor's settings, the block's own state and the voices (audio
    // thread).
    EngineBlockSettings settings;
    EngineBlockState blockState;
    TrackVoiceState trackVoice;
    std::array<PolyVoice, numPolyVoices> polyVoices;

    // Readers on the message thread hold a track's audio through sharedAudio.snapshot.
    SharedTrackAudio sharedAudio;

    // The bundles the parts of every sub-layer receive whole.
    EngineCore core;
    VoiceSet voices;

    PolyVoiceRenderer polyRenderer;
    TrackVoiceRenderer trackVoiceRenderer;
    StemPlaybackModes stemModes;
    PrimedStateBuilder primedBuilder;
    PrimedStateWorkers primedWorkers;   // last: its threads stop before anything they build into goes

private:
    // Set while the primed states' storage or build job is on its way to the message thread.
    std::atomic<bool> primedPreparationPosted { false };
    std::atomic<bool> primedBuildPosted { false };

    // Posts `job` to the message thread unless `posted` says one is on its way; the job clears it.
    template <typename Job>
    void postPrimedJob (std::atomic<bool>& posted, Job&& job) noexcept;

    JUCE_DECLARE_NON_COPYABLE (VoiceLayer)
};
