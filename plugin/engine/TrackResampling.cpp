#include "TrackResampling.h"

#include "RealtimeManager.h"
#include "ResampleManagerThread.h"
#include "StemPlaybackModes.h"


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
void TrackResampling::arm (int track) noexcept
{
    track = juce::jlimit (0, RealtimeManager::numTracks - 1, track);
    const auto& state = engine.tracks[(size_t) track];
    armedTrack = track;
    armedGeneration = state.audioGeneration.load();
    armedSourceRate = engine.imports.getSourceSampleRate (track);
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
    track = juce::jlimit (0, RealtimeManager::numTracks - 1, track);

    if (mine == 0 || track != armedTrack.load())
        return nullptr;   // given up before it started

    // A hold on the track's audio that stays unchanged whatever is installed while the worker
    // reads it. Audio replaced since the request, or that readers cannot share, fails cleanly.
    const auto audio = engine.sharedAudio.snapshot (track);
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

    auto onComplete = [weak = engine.getAliveToken(), mine, track, result] (bool ok)
    {
        if (auto e = weak.lock())
            e->resampling.relay (mine, track, ok, *result);
    };

    return std::make_unique<ResampleManagerThread> (std::move (source), std::move (result), settings, std::move (onComplete));
}

void TrackResampling::relay (uint32_t serial, int track, bool ok, juce::AudioBuffer<float>& result)
{
    if (track == armedTrack.load())   // else stopped since
        results.handOver (serial, ok, result, engine.tracks[(size_t) track].resampledBuffer);
}

//==============================================================================
void TrackResampling::serve() noexcept
{
    const auto outcome = results.take();

    if (outcome != WorkerResultHandOver::Outcome::none)
    {
        handleResampleThreadComplete (engine.resamplingTrack, outcome == WorkerResultHandOver::Outcome::succeeded);
        return;
    }

    // Tracks still wait although nothing runs (a start that failed, a lost result): go on.
    if (engine.resamplingTrack == -1 && ! engine.resampleQueue.isEmpty())
        runQueue();
}

void TrackResampling::handleResampleThreadComplete (int track, bool ok) noexcept
{
    if (track < 0 || track != engine.resamplingTrack)
        return;

    const auto targetRate = engine.resampleTargetRate;
    engine.resamplingTrack = -1;
    engine.resampleTargetRate = 0.0f;
    disarm();

    auto& state = engine.tracks[(size_t) track];

    if (! ok)
    {
        // The track keeps its audio; the tracks that wait still get theirs converted.
        engine.stopWorker (engine.resampleThread, 5000);
    }
    else if (state.audioGeneration.load() != armedGeneration.load())
    {
        // The audio was replaced while it was converted: this result is of no use. What replaced
        // it may still be at the old rate (a reversal), so that is converted again.
        giveUpStaged (track);

        if (state.audioSampleRate > 0.0f && state.audioSampleRate != engine.sampleRate.load())
            requeue (track);
    }
    else
    {
        install (track, targetRate);

        // The rate changed again while this one was converted.
        if (targetRate != engine.sampleRate.load())
            requeue (track);
    }

    runQueue();
}

void TrackResampling::runQueue() noexcept
{
    auto& queue = engine.resampleQueue;

    while (engine.resamplingTrack == -1 && ! queue.isEmpty())
    {
        int next = -1;
        queue.pop (next);
        engine.handleResample (next);   // a track that cannot be converted is dropped
    }

    if (engine.resamplingTrack == -1 && queue.isEmpty())
    {
        engine.status.jobs.resampleRunning = false;
        engine.resampleRunning = false;

        // Stem separations put off while the engine was busy may start now.
        engine.stemRequests.launchDeferred();
    }
}

//==============================================================================
void TrackResampling::install (int track, float targetRate) noexcept
{
    auto& state = engine.tracks[(size_t) track];
    const auto oldLength = state.recordedBuffer.getNumSamples();

    engine.audioSwaps.swapTrackAudio (track, state.resampledBuffer);
    engine.freeBins.parkOrRelease (state.resampledBuffer);

    const auto length = state.recordedBuffer.getNumSamples();
    state.audioSampleRate = targetRate;
    state.recordedPosition = length;

    if (targetRate == engine.sampleRate.load())
        state.needsResample = false;

    if (state.timeStretcher != nullptr)
        state.timeStretcher->reset();

    carryPositions (track, oldLength, length, state.audioGeneration.load());

    if (track == engine.activeTrack)
    {
        if (auto& limiters = engine.processors.outputLimiters)
            resetLookaheadLimiters (limiters->begin(), limiters->end());

        engine.status.trackVoiceStatus.activeTrackLength = length;
        engine.status.trackVoiceStatus.activeTrackSampleRate = targetRate;
    }

    // The converted audio is the track's full mix: stems made from the old audio are dropped and,
    // when the track plays stems, made again.
    engine.trackAudioCommands.resetTrackStems (track);

    if (StemPlaybackModes::selectsStems (engine.session.tracks[(size_t) track].stemMode.stemMode.load()))
        engine.queueStartStemSeparation (track);

    engine.audioSwaps.requestFullPeaksRebuildForTrackAsync (track);

    // An analysis that was running on the old audio starts again on the new.
    engine.chopJobs.queueRestartRunningChopAnalysis (track);
}

void TrackResampling::carryPositions (int track, int32_t oldLength, int32_t newLength, int32_t generation) noexcept
{
    // Playback goes on at the same moment of the audio, which now lies at another sample.
    auto& state = engine.tracks[(size_t) track];
    auto scale = [oldLength, newLength] (int64_t position) { return scalePosition (position, oldLength, newLength); };

    state.playhead = scale (state.playhead.load());

    if (track == engine.activeTrack)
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

    for (auto& v : engine.polyVoices)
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

    engine.setWaveformPlayhead (track, newLength > 0 ? (float) state.playhead.load() / (float) newLength : 0.0f);
}

void TrackResampling::requeue (int track) noexcept
{
    if (! engine.resampleQueue.containsMatch ([track] (int queued) { return queued == track; }))
        engine.resampleQueue.push (track);
}

void TrackResampling::giveUpStaged (int track) noexcept
{
    // A result that will not be installed: its memory is freed off the audio thread.
    engine.freeBins.parkOrRelease (engine.tracks[(size_t) track].resampledBuffer);
}
