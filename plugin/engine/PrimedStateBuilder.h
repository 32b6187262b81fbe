#pragma once

#include "EngineBlockSettings.h"
#include "EngineBlockState.h"
#include "EngineProcessors.h"
#include "PolyVoiceRenderer.h"
#include "PrimedStateCache.h"

#include <array>
#include <memory>

// Builds the primed states the priming sweep asked for, on the message thread: replays a voice
// start on a private stretcher over the audio the sweep copied into a build request, through the
// very warm-up a voice runs (the polyphonic voices' renderer, reading the copy at the track's
// positions), and saves the result into the slot reserved for it.
//
// Thread: the message thread alone; its stretchers and buffers are its own. It touches only
// requests waiting to be built and their slots (being built), and hands both back by their state
// words.
class PrimedStateBuilder
{
public:
    // A job stops starting builds once this much time has passed since it began.
    static constexpr double budgetMs = 4.0;

    // Builds into `cache`; the rest are the references the voice renderer holds (the warm-up reads
    // none of them but the status's non-finite count).
    PrimedStateBuilder (PrimedStateCache& cache, const SessionModel& session, SessionStatus& status,
                        const std::array<TrackRealtimeState, PolyVoiceRenderer::numTracks>& tracks,
                        const TrackVoiceState& trackVoice, const std::array<PolyVoice, PolyVoiceRenderer::numVoices>& polyVoices,
                        ActiveTrackControl& control, const LiveVoiceParameters& liveParameters);

    // Builds the waiting requests in order until the budget is spent; the rest wait for the next job.
    void buildRequested();

private:
    // False when the request cannot be built (its slot then returns to prepared).
    bool build (const PrimedBuildRequest& request, PrimedStateSlot& slot);
    VoiceTimeStretcher& stretcherFor (int channels);

    PrimedStateCache& cache;
    std::array<std::unique_ptr<VoiceTimeStretcher>, 2> stretchers;   // mono, stereo; made on first use

    // The engine values the warm-up reads, taken from each request's key.
    EngineBlockSettings settings;
    EngineProcessors::Shape shape;
    EngineBlockState blockState;
    PolyVoiceRenderer voices;
    int preparedBlock = 0;
    int preparedWindow = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrimedStateBuilder)
};
