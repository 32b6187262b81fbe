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
class VoiceLayer
{
public:
    // `session` and `status` outlive the layer; `aliveToken` is the engine's, declared before it.
    VoiceLayer (SessionModel& session, SessionStatus& status, const std::shared_ptr<RealtimeManager>& aliveToken,
                ActiveTrackControl& control);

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

    JUCE_DECLARE_NON_COPYABLE (VoiceLayer)
};
