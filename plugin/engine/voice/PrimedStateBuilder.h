#pragma once

#include "ActiveTrackControl.h"
#include "EngineBlockSettings.h"
#include "EngineBlockState.h"
#include "EngineCore.h"
#include "EngineProcessors.h"
#include "PolyVoiceRenderer.h"
#include "PrimedStateCache.h"
#include "TrackRealtimeState.h"
#include "TrackVoiceRenderer.h"
#include "TrackVoiceState.h"
#include "VoiceSet.h"

#include <array>
#include <memory>

// Builds the primed states the priming sweep asked for, on the message thread: replays a voice
// start on a private stretcher over the audio the sweep copied into a build request, through the
// very warm-up a voice runs (the polyphonic voices' renderer, or a track voice renderer of its own
// for the chop slice, reading the copy at the track's positions), and saves the result into the
// slot reserved for it.
//
// Thread: one thread at a time, the message thread or one of the build workers
// (PrimedStateWorkers), each with a builder of its own; its stretchers and buffers are its own. It
// touches only the requests it took (waiting exchanged for building) and their slots (being built),
// and hands both back by their state words.
class PrimedStateBuilder
{
public:
    // A job stops starting builds once this much time has passed since it began.
    static constexpr double budgetMs = 4.0;

    // Builds into `cache`; the rest are the references the voice renderers hold (the warm-ups read
    // none of them but the status's non-finite count). Of `engine` the renderers share the model,
    // the status and the posts; the block's settings, shape and state are the builder's own.
    PrimedStateBuilder (PrimedStateCache& cache, const EngineCore& engine, const VoiceSet& engineVoices,
                        ActiveTrackControl& control);

    // Builds the waiting requests in order, taking each by its state word (several builders may
    // run at once), until the budget is spent; the rest wait for the next job. Untimed (a worker
    // thread's builder), or while a chop set waits for its states (the cache's buildAtOnce), every
    // waiting request is built: the set's first sounds wait for them, the message thread only for
    // the once. Returns how many requests it took.
    int buildRequested (bool timed = true);

private:
    // The playback its own track voice stands for: every track is playable, no playhead is shown.
    struct SliceTrackControl final : ActiveTrackControl
    {
        void stopActiveTrackPlayback() noexcept override {}
        void switchActiveTrack (int) noexcept override {}
        void syncTrackPlaybackSettings (int) noexcept override {}
        void pushActiveStretcherValues() noexcept override {}
        bool isTrackPlayable (int) const noexcept override { return true; }
        void setWaveformPlayhead (int, float) noexcept override {}
        void clearWaveformMarkers (int) noexcept override {}
        void setActiveTrackPlayhead (int) noexcept override {}
    };

    // False when the request cannot be built (its slot then returns to prepared).
    bool build (const PrimedBuildRequest& request, PrimedStateSlot& slot);
    bool buildPoly (const PrimedStateKey& key, const VoiceSourceReader::Source& source, int track, PrimedStateSlot& slot);
    bool buildSlice (const PrimedStateKey& key, const VoiceSourceReader::Source& source, PrimedStateSlot& slot);
    VoiceTimeStretcher& stretcherFor (int channels);

    PrimedStateCache& cache;

    // The engine values the warm-up reads, taken from each request's key.
    EngineBlockSettings settings;
    EngineProcessors::Shape shape;
    EngineBlockState blockState;
    EngineCore core;
    PolyVoiceRenderer voices;
    int preparedBlock = 0;
    int preparedWindow = 0;

    // The chop slice's warm-up runs on a track voice of its own: track 0 holds the mono stretcher,
    // track 1 the stereo one (made on first use); its output limiters only give the lookahead.
    EngineProcessors sliceProcessors;
    std::array<TrackRealtimeState, numTracks> sliceTracks;
    TrackVoiceState sliceVoice;
    int sliceTrack = 0;
    VoiceSet sliceSet;
    SliceTrackControl sliceControl;
    TrackVoiceRenderer slice;
    int slicePreparedBlock = 0;
    int slicePreparedWindow = 0;
    double slicePreparedRate = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrimedStateBuilder)
};
