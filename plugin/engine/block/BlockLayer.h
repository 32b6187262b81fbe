#pragma once

#include "BlockRequests.h"
#include "RenderPass.h"

#include "engine/jobs/EngineControls.h"
#include "engine/jobs/JobLayer.h"
#include "engine/trigger/TriggerLayer.h"
#include "engine/voice/VoiceLayer.h"

#include "engine_api/EngineStatusSnapshot.h"

#include "core/TrackCount.h"

#include <array>
#include <atomic>
#include <cstdint>

// The engine's top sub-layer, owned whole: the block entry's own state, its requests, the render
// pass and what the block publishes for the views. Its parts receive the bundles and parts of the
// layers below it; the engine (RealtimeManager) runs the block entry over all four layers.
class BlockLayer
{
public:
    BlockLayer (VoiceLayer& voice, TriggerLayer& trigger, JobLayer& jobs, const EngineControls& controls);

    BlockRequests blockRequests;
    RenderPass renderPass;

    // The block entry's construction and shape flags (audio thread).
    bool dspConstructionPending = true;
    bool shapeChangePending = false;   // seen in the audio callback, applied at the next preparation
    std::atomic<bool> inBlock { false };
    std::atomic<int> recordedChannelCount { 2 };

    // Set while the primed states' storage or build job is on its way to the message thread.
    std::atomic<bool> primedPreparationPosted { false };
    std::atomic<bool> primedBuildPosted { false };

    // Where each track's waveform shows its playhead and its position markers, as the engine's
    // paths set them; the status frame carries them to the views. Writer and reader: the audio thread.
    struct WaveformPosition
    {
        std::atomic<float> playhead { 0.0f };
        std::atomic<std::int32_t> markerA { -1 }, markerB { -1 };
    };
    std::array<WaveformPosition, numTracks> waveformPositions;

    EngineStatusSnapshot statusSnapshot;   // audio thread -> views, once per block

    JUCE_DECLARE_NON_COPYABLE (BlockLayer)
};
