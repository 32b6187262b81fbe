#include "TrackResampling.h"
#include "EngineControls.h"

#include "engine/voice/ActiveTrackControl.h"
#include "ChopAnalysisJobs.h"
#include "engine/voice/EnginePosts.h"
#include "engine/voice/EngineProcessors.h"
#include "engine/voice/FreeBins.h"
#include "ImportRunner.h"
#include "engine/voice/PolyVoice.h"
#include "ResampleManagerThread.h"
#include "engine/voice/SharedTrackAudio.h"
#include "engine/voice/StemPlaybackModes.h"
#include "StemSeparationRequests.h"
#include "TrackAudioCommands.h"
#include "TrackAudioSwaps.h"
#include "TrackJobControl.h"
#include "engine/voice/TrackRealtimeState.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"


#include <cmath>

namespace
{
int32_t scalePosition (int64_t position, int32_t oldLength, int32_t newLength) noexcept
{
    if (oldLength <= 0)
        return 0;

    const auto scaled = std::llround ((double) position * (double) newLength / (double) oldLength);
    return (int32_t) juce::jlimit<int64_t> (0, newLength, scaled);
}
}

//==============================================================================
bool TrackResampling::request (int track) noexcept
{
    track = juce::jlimit (0, numTracks - 1, track);
    const auto& state = tracks[(size_t) track];
    const auto source = (double) state.audioSampleRate;
    const auto target = (double) sampleRate.load();

    if (source <= 0.0 || target <= 0.0)
        return false;

    if (resamplingTrack != -1)
    {
        if (track != resamplingTrack)
            requeue (track);

        return true;
    }

    resamplingTrack = track;
    resampleTargetRate = (float) target;
    setRunning (true);

    const ResampleJob job { track, source, target, state.isReversed };
    arm (track);
    const auto posted = posts.toMessageThread ([this, job]
    {
        if (makeResampleThread)
            resampleThread = makeResampleThread (job);

        if (resampleThread != nullptr)
            resampleThread->startThread();
    });

    if (! posted)
    {
        // Nothing will run or complete: leave no trace of a resampling in progress.
        disarm();
        resamplingTrack = -1;
        setRunning (false);
        return false;
    }

    return true;
}

TrackResampling::TrackResampling (const EngineCore& core, const VoiceSet& voices, const Parts& parts,
                                  const EngineControls& controls) noexcept
    : TrackResamplingParts (parts), session (core.session), status (core.status), tracks (voices.tracks), activeTrack (voices.activeTrack),
      polyVoices (voices.polyVoices),
      activeTrackControl (controls.activeTrack), trackJobs (controls.trackJobs), posts (core.posts)
{
    makeResampleThread = [this] (const ResampleJob& job) { return makeThread (job.track, job.targetRate); };
}

void TrackResampling::stop() noexcept
{
    trackJobs.stopWorker (resampleThread, 5000);
    disarm();
    resampleQueue.clear();
    resamplingTrack = -1;
    setRunning (false);
}

void TrackResampling::setRunning (bool running) noexcept
{
    status.jobs.resampleRunning = running;
    resampleRunning = running;
}

void TrackResampling::arm (int track) noexcept
{
    track = juce::jlimit (0, numTracks - 1, track);
    const auto& state = tracks[(size_t) track];
    armedTrack = track;
    armedGeneration = state.audioGeneration.load();
    armedSourceRate = imports.getSourceSampleRate (track);
    armedPlayableRate = (double) state.audioSampleRate;
    armedReverse = state.isReversed;

    results.arm();
}

void TrackResampling::disarm() noexcept
{
    results.disarm();
}

std::unique_ptr<juce::Thread> TrackResampling::makeThread (int track, double targetRate)
{
    const auto mine = results.getArmedSerial();
    track = juce::jlimit (0, numTracks - 1, track);

    if (mine == 0 || track != armedTrack.load())
        return nullptr;   // given up before it started

    // A hold on the track's audio that stays unchanged whatever is installed while the worker
    // reads it. Audio replaced since the request, or that readers cannot share, fails cleanly.
    const auto audio = sharedAudio.snapshot (track);
    std::shared_ptr<const juce::AudioBuffer<float>> source;
    ResampleManagerThread::Settings settings;
    settings.targetSampleRate = targetRate;

    if (audio.audioGeneration == armedGeneration.load())
    {
        const auto fileRate = armedSourceRate.load();

        if (fileRate > 0.0 && audio.source != nullptr && audio.source->getNumChannels() > 0 && audio.source->getNumSamples() > 0)
        {
            source = audio.source;
            settings.sourceSampleRate = fileRate;
            settings.reverseResult = armedReverse.load();
        }
        else if (audio.hasPlayableAudio())
        {
            source = audio.playable;   // already in the track's orientation
            settings.sourceSampleRate = armedPlayableRate.load();
        }
    }

    auto result = std::make_shared<juce::AudioBuffer<float>>();

    auto onComplete = posts.guard ([this, mine, track, result] (bool ok) { relay (mine, track, ok, *result); });

    return std::make_unique<ResampleManagerThread> (std::move (source), std::move (result), settings, std::move (onComplete));
}

void TrackResampling::relay (uint32_t serial, int track, bool ok, juce::AudioBuffer<float>& result)
{
    if (track == armedTrack.load())   // else stopped since
        results.handOver (serial, ok, result, tracks[(size_t) track].resampledBuffer);
}

//==============================================================================
void TrackResampling::serve() noexcept
{
    const auto outcome = results.take();

    if (outcome != WorkerResultHandOver::Outcome::none)
    {
        handleResampleThreadComplete (resamplingTrack, outcome == WorkerResultHandOver::Outcome::succeeded);
        return;
    }

    // Tracks still wait although nothing runs (a start that failed, a lost result): go on.
    if (resamplingTrack == -1 && ! resampleQueue.isEmpty())
        runQueue();
}

void TrackResampling::handleResampleThreadComplete (int track, bool ok) noexcept
{
    if (track < 0 || track != resamplingTrack)
        return;

    const auto targetRate = resampleTargetRate;
    resamplingTrack = -1;
    resampleTargetRate = 0.0f;
    disarm();

    auto& state = tracks[(size_t) track];

    if (! ok)
    {
        // The track keeps its audio; the tracks that wait still get theirs converted.
        trackJobs.stopWorker (resampleThread, 5000);
    }
    else if (state.audioGeneration.load() != armedGeneration.load())
    {
        // The audio was replaced while it was converted: this result is of no use. What replaced
        // it may still be at the old rate (a reversal), so that is converted again.
        giveUpStaged (track);

        if (state.audioSampleRate > 0.0f && state.audioSampleRate != sampleRate.load())
            requeue (track);
    }
    else
    {
        install (track, targetRate);

        // The rate changed again while this one was converted.
        if (targetRate != sampleRate.load())
            requeue (track);
    }

    runQueue();
}

void TrackResampling::runQueue() noexcept
{
    auto& queue = resampleQueue;

    while (resamplingTrack == -1 && ! queue.isEmpty())
    {
        int next = -1;
        queue.pop (next);
        request (next);   // a track that cannot be converted is dropped
    }

    if (resamplingTrack == -1 && queue.isEmpty())
    {
        setRunning (false);

        // Stem separations put off while the engine was busy may start now.
        stemRequests.launchDeferred();
    }
}

//==============================================================================
void TrackResampling::install (int track, float targetRate) noexcept
{
    auto& state = tracks[(size_t) track];
    const auto oldLength = state.recordedBuffer.getNumSamples();

    audioSwaps.swapTrackAudio (track, state.resampledBuffer);
    freeBins.parkOrRelease (state.resampledBuffer);

    const auto length = state.recordedBuffer.getNumSamples();
    state.audioSampleRate = targetRate;
    state.recordedPosition = length;
    audioSwaps.publishTrackAudio (track);   // readers learn the new rate with the audio

    if (targetRate == sampleRate.load())
        state.needsResample = false;

    if (state.timeStretcher != nullptr)
        state.timeStretcher->reset();

    carryPositions (track, oldLength, length, state.audioGeneration.load());

    if (track == activeTrack)
    {
        if (auto& limiters = processors.outputLimiters)
            resetLookaheadLimiters (limiters->begin(), limiters->end());

        status.trackVoiceStatus.activeTrackLength = length;
        status.trackVoiceStatus.activeTrackSampleRate = targetRate;
    }

    // The converted audio is the track's full mix: stems made from the old audio are dropped and,
    // when the track plays stems, made again.
    trackAudioCommands.resetTrackStems (track);

    if (StemPlaybackModes::selectsStems (session.tracks[(size_t) track].stemMode.stemMode.load()))
        stemRequests.queueStartStemSeparation (track);

    audioSwaps.requestFullPeaksRebuildForTrackAsync (track);

    // An analysis that was running on the old audio starts again on the new.
    chopJobs.queueRestartRunningChopAnalysis (track);
}

void TrackResampling::carryPositions (int track, int32_t oldLength, int32_t newLength, int32_t generation) noexcept
{
    // Playback goes on at the same moment of the audio, which now lies at another sample.
    auto& state = tracks[(size_t) track];
    auto scale = [oldLength, newLength] (int64_t position) { return scalePosition (position, oldLength, newLength); };

    state.playhead = scale (state.playhead.load());

    if (track == activeTrack)
    {
        auto& xf = state.crossfade;
        xf.position = scale (xf.position);

        if (xf.previousBuffer == nullptr)
            xf.previousPosition = scale (xf.previousPosition);

        if (state.slice.active)
        {
            state.slice.startFrame = scale (state.slice.startFrame);
            state.slice.endFrame = scale (state.slice.endFrame);
        }
    }

    for (auto& v : polyVoices)
    {
        if (! v.isOccupied() || v.track != track)
            continue;

        v.chopStart = scale (v.chopStart);
        v.chopEnd = scale (v.chopEnd);
        v.position = scale (v.position);
        v.audioGeneration = generation;
        v.previousBuffer = nullptr;
        v.crossfadeLength = v.crossfadeDone = 0;
    }

    activeTrackControl.setWaveformPlayhead (track, newLength > 0 ? (float) state.playhead.load() / (float) newLength : 0.0f);
}

void TrackResampling::requeue (int track) noexcept
{
    if (! resampleQueue.containsMatch ([track] (int queued) { return queued == track; }))
        resampleQueue.push (track);
}

void TrackResampling::giveUpStaged (int track) noexcept
{
    // A result that will not be installed: its memory is freed off the audio thread.
    freeBins.parkOrRelease (tracks[(size_t) track].resampledBuffer);
}
