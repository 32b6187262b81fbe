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
//
// The layer's own steps in the block entry: it decides the block's processing shape, gives the
// drum machine and the captured input's monitor their block, serves the views' one-shot requests,
// keeps the waveforms' playheads and markers, and at the end of the render publishes the block's
// status frame for the views.
class BlockLayer
{
public:
    BlockLayer (VoiceLayer& voiceLayer, TriggerLayer& triggerLayer, JobLayer& jobs, const EngineControls& controls);

    // How long the silent recording of a track without audio is.
    static constexpr int initialRecordedSeconds = 10;

    // Audio thread, block entry (in its order). Each track's stretcher channel count and the shape
    // of this block's processing: inside the audio callback a new rate, channel count or largest
    // block is only noted (the prepared shape stays until the host prepares again, preparing =
    // true), so nothing is allocated for it.
    EngineProcessors::Changes decideBlockShape (bool preparing, int reverbTypeBefore) noexcept;

    // The drum machine's inputs for the block, and the captured input's monitor switch and gain.
    void copyClickTrackAndMonitor() noexcept;

    // First run only: every track without audio gets its silent recording buffer.
    void sizeSilentRecordings() noexcept;

    // Export and import cancels, then a rate change and the active slice's live values.
    void serveCancelsAndRateChange (const EngineProcessors::Changes& changes) noexcept;

    // Re-imports, stop requests, skip-play and the reverse switch the views left as flags.
    void serveViewRequests() noexcept;

    // Audio thread, end of the render: the block's status for the views.
    void publishStatusSnapshot() noexcept;

    // Audio thread: where a track's waveform shows its playhead (0..1), its markers cleared, and
    // the active track's playhead placed with its waveform's.
    void setWaveformPlayhead (int track, float fraction) noexcept;
    void clearWaveformMarkers (int track) noexcept;
    void setActiveTrackPlayhead (int sample) noexcept;

    BlockRequests blockRequests;
    RenderPass renderPass;

    // The block entry's construction and shape flags (audio thread).
    bool dspConstructionPending = true;
    bool shapeChangePending = false;   // seen in the audio callback, applied at the next preparation
    std::atomic<bool> inBlock { false };
    std::atomic<int> recordedChannelCount { 2 };

    // Where each track's waveform shows its playhead and its position markers, as the engine's
    // paths set them; the status frame carries them to the views. Writer and reader: the audio thread.
    struct WaveformPosition
    {
        std::atomic<float> playhead { 0.0f };
        std::atomic<std::int32_t> markerA { -1 }, markerB { -1 };
    };
    std::array<WaveformPosition, numTracks> waveformPositions;

    EngineStatusSnapshot statusSnapshot;   // audio thread -> views, once per block

private:
    VoiceLayer& voice;
    TriggerLayer& trigger;
    SessionModel& session;
    SessionStatus& status;

    JUCE_DECLARE_NON_COPYABLE (BlockLayer)
};
