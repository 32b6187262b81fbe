#include "TrackReversal.h"
#include "EngineControls.h"

#include "engine/voice/ActiveTrackControl.h"
#include "ReversalRefusals.h"
#include "engine/voice/EngineBlockSettings.h"
#include "engine/voice/EnginePosts.h"
#include "engine/voice/FreeBins.h"
#include "engine/voice/PolyVoice.h"
#include "ReverseManagerThread.h"
#include "engine/voice/SharedTrackAudio.h"
#include "TrackAudioSwaps.h"
#include "TrackJobControl.h"
#include "engine/voice/TrackRealtimeState.h"
#include "engine/voice/TrackVoiceState.h"

#include "core/SessionStatus.h"


TrackReversal::TrackReversal (const EngineCore& core, const VoiceSet& voices, const Parts& parts,
                              const EngineControls& controls) noexcept
    : TrackReversalParts (parts), status (core.status), settings (core.settings), tracks (voices.tracks), activeTrack (voices.activeTrack),
      trackVoice (voices.trackVoice), polyVoices (voices.polyVoices), shape (core.shape), refusals (controls.reversalRefusals),
      activeTrackControl (controls.activeTrack), trackJobs (controls.trackJobs), posts (core.posts)
{
}

int32_t TrackReversal::mirrorBoundary (int64_t boundary, int32_t length) noexcept
{
    return (int32_t) juce::jlimit<int64_t> (0, length, (int64_t) length - boundary);
}

int32_t TrackReversal::mirrorSampleIndex (int64_t index, int32_t length) noexcept
{
    return (int32_t) juce::jlimit<int64_t> (0, juce::jmax (0, length - 1), (int64_t) length - 1 - index);
}

//==============================================================================
bool TrackReversal::request() noexcept
{
    // While the track converts to a new rate it is not reversed: one of the two results would be
    // made from audio the other has replaced.
    if (! activeTrackControl.isTrackPlayable (activeTrack) || status.jobs.reverseRunning.load() || resamplingTrack == activeTrack)
        return false;

    status.trackVoiceStatus.reversalInProgress = true;
    status.jobs.reverseRunning = true;
    settings.reversalRunning = true;
    const auto track = activeTrack;
    const auto serial = arm (track);

    if (! posts.toMessageThread ([this, track, serial] { startThread (track, serial); }))
    {
        disarm();
        status.trackVoiceStatus.reversalInProgress = false;
        status.jobs.reverseRunning = false;
        settings.reversalRunning = false;
        return false;
    }

    return true;
}

uint32_t TrackReversal::arm (int track) noexcept
{
    armedTrack = juce::jlimit (0, numTracks - 1, track);
    armedTrackShared = armedTrack;
    return results.arm();
}

void TrackReversal::disarm() noexcept
{
    results.disarm();
    armedTrack = -1;
}

void TrackReversal::startThread (int track, uint32_t serial)
{
    // A start that comes after its reversal was given up must not serve a later one.
    if (! results.isArmed (serial))
        return;

    startingSerial = serial;

    try
    {
        if (worker != nullptr && ! worker->isThreadRunning())
            worker.reset();   // the previous reversal's, finished

        std::unique_ptr<juce::Thread> thread;

        if (makeWorker)
            thread = makeWorker (track);

        if (thread != nullptr)
        {
            worker = std::move (thread);
            worker->startThread();
            return;
        }
    }
    catch (...)
    {
        // A thread that may already run is asked to exit and joined; one that overruns the limit
        // is left to the reaper, never killed.
        trackJobs.stopWorker (worker, 5000);
    }

    reportFailure (serial);
}

void TrackReversal::reportFailure (uint32_t serial)
{
    juce::AudioBuffer<float> none;
    results.handOver (serial, false, none, none);
}

std::unique_ptr<juce::Thread> TrackReversal::makeThread (int track)
{
    const auto mine = startingSerial;
    track = juce::jlimit (0, numTracks - 1, track);

    if (! results.isArmed (mine) || track != armedTrackShared.load())
        return nullptr;   // given up before it started (a later start may be armed already)

    // A hold on the audio as the track plays it now: it stays unchanged whatever is installed
    // while the worker reads it. Audio that readers cannot share makes the reversal fail cleanly.
    const auto audio = sharedAudio.snapshot (track);
    sourceGeneration = audio.audioGeneration;

    auto result = std::make_shared<juce::AudioBuffer<float>>();

    auto onComplete = posts.guard ([this, mine, track, result] (bool ok) { relay (mine, track, ok, *result); });

    return std::make_unique<ReverseManagerThread> (audio.hasPlayableAudio() ? audio.playable : nullptr,
                                                   std::move (result), std::move (onComplete));
}

void TrackReversal::relay (uint32_t serial, int track, bool ok, juce::AudioBuffer<float>& result)
{
    if (track == armedTrackShared.load())   // else given up since
        results.handOver (serial, ok, result, tracks[(size_t) track].reversedBuffer);
}

//==============================================================================
void TrackReversal::serve() noexcept
{
    const auto outcome = results.take();

    if (outcome != WorkerResultHandOver::Outcome::none)
        handleReverseThreadComplete (outcome == WorkerResultHandOver::Outcome::succeeded);
}

void TrackReversal::handleReverseThreadComplete (bool ok) noexcept
{
    const auto track = armedTrack;

    if (track < 0)
        return;

    disarm();
    auto& state = tracks[(size_t) track];

    if (! ok)
    {
        trackJobs.stopWorker (worker, 5000);
        dropPlayThrough (track);
        endReversal();
        refusals.reversalRefused (track);
        return;
    }

    // A copy of audio that was replaced meanwhile (an import or a resample installed) is dropped;
    // the model keeps the user's wish and the next comparison turns the new audio if it must.
    if (state.audioGeneration.load() != sourceGeneration.load())
    {
        giveUpStaged (track);
        dropPlayThrough (track);
        endReversal();
        return;
    }

    // The chop model must follow only an orientation that is really installed: its mirroring is
    // posted first, and without it nothing is swapped.
    const auto reversed = ! state.isReversed;

    if (! audioSwaps.postReverseFollowUp (track, reversed))
    {
        giveUpStaged (track);
        dropPlayThrough (track);
        endReversal();
        refusals.reversalRefused (track);
        return;
    }

    audioSwaps.swapTrackAudio (track, state.reversedBuffer);
    freeBins.parkOrRelease (state.reversedBuffer);
    state.isReversed = reversed;
    audioSwaps.publishTrackAudio (track);   // readers learn the new orientation with the audio

    const auto length = state.recordedBuffer.getNumSamples();
    state.recordedPosition = length;

    mirrorPolyVoices (track, length, state.audioGeneration.load());
    const auto continued = mirrorTrackVoice (track, length);

    if (track == activeTrack)
    {
        status.trackVoiceStatus.activeTrackLength = length;

        if (length > 0)
            audioSwaps.requestPeaksRebuildAsync (0, length);
    }
    else
    {
        audioSwaps.requestFullPeaksRebuildForTrackAsync (track);
    }

    endReversal();

    if (! continued)
        restartPlayback (track);
}

void TrackReversal::abortReverse() noexcept
{
    trackJobs.stopWorker (worker, 5000);
    const auto track = armedTrack >= 0 ? armedTrack : activeTrack;
    disarm();
    dropPlayThrough (track);
    endReversal();
    refusals.reversalRefused (track);
}

//==============================================================================
void TrackReversal::mirrorPolyVoices (int track, int32_t length, int32_t generation) noexcept
{
    const auto ramp = juce::jmax (1, (int) std::lround (0.01 * shape.sampleRate));

    for (auto& v : polyVoices)
    {
        if (! v.isOccupied() || v.track != track)
            continue;

        const auto start = v.chopStart;
        v.chopStart = mirrorBoundary (v.chopEnd, length);
        v.chopEnd = mirrorBoundary (start, length);
        v.position = mirrorBoundary (v.position, length);
        v.reverse = ! v.reverse;
        v.audioGeneration = generation;

        // The stem-switch crossfade reads its old buffer at positions of the old orientation.
        v.previousBuffer = nullptr;
        v.crossfadeLength = 0;
        v.crossfadeDone = 0;

        if (v.state == PolyVoice::playing)
        {
            v.releaseOffset = 0;
            v.releaseLength = v.releaseRemaining = ramp;
            v.state = PolyVoice::releasing;
        }
    }
}

bool TrackReversal::mirrorTrackVoice (int track, int32_t length) noexcept
{
    auto& state = tracks[(size_t) track];
    auto& xf = state.crossfade;
    const auto active = track == activeTrack;

    // The play-through that has been reading backwards through the old audio since the toggle
    // carries on forwards through the new audio from the same sound.
    const auto continued = active && state.reversePlay && trackVoice.voicePlaying.load();

    if (continued)
    {
        state.playhead = mirrorBoundary (state.playhead.load(), length);

        if (xf.pending)
            xf.position = mirrorBoundary (xf.position, length);

        if (xf.previousBuffer == nullptr)
        {
            xf.previousPosition = mirrorBoundary (xf.previousPosition, length);
            xf.previousReverse = ! xf.previousReverse;
        }
    }
    else
    {
        if (state.timeStretcher != nullptr)
            state.timeStretcher->reset();

        xf.clear();
        state.inLoopCrossfade = false;

        if (length > 0)
            state.playhead = mirrorSampleIndex (state.playhead.load(), length);

        if (active)
            trackVoice.playheadIsReadPosition = false;
    }

    state.reversePlay = false;

    if (active && state.slice.active)
    {
        auto& slice = state.slice;
        const auto start = slice.startFrame;
        slice.startFrame = mirrorBoundary (slice.endFrame, length);
        slice.endFrame = mirrorBoundary (start, length);
        const auto startPercent = slice.savedStartPercent;
        slice.savedStartPercent = 100.0 - slice.savedEndPercent;
        slice.savedEndPercent = 100.0 - startPercent;
    }

    activeTrackControl.setWaveformPlayhead (track, length > 0 ? juce::jmin (1.0f, (float) state.playhead.load() / (float) length) : 0.0f);
    return continued;
}

void TrackReversal::restartPlayback (int track) noexcept
{
    auto& voice = trackVoice;
    const auto& s = settings;

    if (track != activeTrack || ! activeTrackControl.isTrackPlayable (track) || s.exportRunning || s.importRunning
        || s.resampleRunning || voice.stopped.load() || voice.startState.load() != TrackVoiceState::idle)
        return;

    // Playback resumes from the mirrored playhead with the track voice's fade-in.
    voice.voicePlaying = false;
    voice.companion = 0;
    voice.startState = TrackVoiceState::startRequested;
}

void TrackReversal::endReversal() noexcept
{
    status.jobs.reverseRunning = false;
    status.trackVoiceStatus.reversalInProgress = false;
    settings.reversalRunning = false;
}

void TrackReversal::dropPlayThrough (int track) noexcept
{
    // The play-through that read backwards through the audio for this reversal goes forwards again,
    // under the same crossfade that turned it.
    const auto t = juce::jlimit (0, numTracks - 1, track);
    auto& state = tracks[(size_t) t];
    const auto turning = state.reversePlay && t == activeTrack && trackVoice.voicePlaying.load();
    state.crossfade.clear();

    if (turning)
    {
        state.inLoopCrossfade = false;
        state.crossfade.armTurn (state.playhead.load(), true);
    }

    state.reversePlay = false;
}

void TrackReversal::giveUpStaged (int track) noexcept
{
    // A result that will not be installed: its memory is freed off the audio thread.
    freeBins.parkOrRelease (tracks[(size_t) track].reversedBuffer);
}
