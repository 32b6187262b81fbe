#include "BlockRequests.h"

#include "engine/voice/ActiveTrackControl.h"
#include "engine/trigger/ChopTriggering.h"
#include "engine/voice/EngineBlockSettings.h"
#include "engine/voice/EnginePosts.h"
#include "engine/voice/EngineProcessors.h"
#include "engine/jobs/ImportQueue.h"
#include "engine/jobs/ImportRunner.h"
#include "engine/voice/PolyVoice.h"
#include "engine/jobs/TrackResampling.h"
#include "engine/jobs/TrackReversal.h"
#include "engine/voice/TrackRealtimeState.h"
#include "engine/voice/TrackVoiceState.h"
#include "engine/voice/TriggerSupport.h"

#include "core/SessionModel.h"
#include "core/SessionStatus.h"


BlockRequests::BlockRequests (const EngineCore& core, const VoiceSet& voices, const Parts& parts,
                              ActiveTrackControl& activeControl) noexcept
    : BlockRequestsParts (parts), session (core.session), status (core.status), settings (core.settings), tracks (voices.tracks),
      trackVoice (voices.trackVoice), polyVoices (voices.polyVoices), activeTrack (voices.activeTrack), activeTrackControl (activeControl), posts (core.posts)
{
}

void BlockRequests::serveCancels() noexcept
{
    auto& jobs = status.jobs;

    const auto importCancel = jobs.importCancelRequested.load();

    if (importCancel && ! importCancelSeen)
    {
        // The import is given up at once: its worker stops at its next check and its result, if
        // one is already on the way, finds a newer generation and installs nothing.
        imports.cancel();
        jobs.importRunning = false;
        jobs.importCancelRequested = false;
        jobs.importTrack = -1;
        importQueue.launchNext();
    }

    importCancelSeen = jobs.importCancelRequested.load();
}

void BlockRequests::serveRateChange() noexcept
{
    if (! rateChanged)
        return;

    rateChanged = false;
    const auto active = activeTrack;

    if (tracks[(size_t) active].recordedPosition.load() != 0)
        resampling.request (active);

    for (int t = 0; t < numTracks; ++t)
        if (t != active && tracks[(size_t) t].recordedBuffer.getNumSamples() > 0)
            resampling.request (t);
}

void BlockRequests::serveReverseToggle() noexcept
{
    const auto active = activeTrack;
    const auto reversed = session.tracks[(size_t) active].reverse.isReversed.load();

    // A change of the active track is not a toggle: the new track's flag is only seen from now on.
    reversedChanged = reversedSeenTrack == active && reversed != reversedSeen;
    reversedSeen = reversed;
    reversedSeenTrack = active;

    // A fade-out the switch waited for that ended without the track voice making the switch (the
    // voice was stopped or started otherwise): nothing is awaited any more.
    auto& voice = trackVoice;
    const auto startState = voice.startState.load();

    if (trackVoice.reverseSwitchPending && startState != TrackVoiceState::waiting && startState != TrackVoiceState::startRequested)
    {
        trackVoice.reverseSwitchPending = false;

        if (voice.companion == 2)
            voice.companion = 0;
    }

    reconcileReverse();
}

bool BlockRequests::reverseWanted() const noexcept
{
    return TriggerSupport::reverseWanted (session, activeTrack, tracks[(size_t) activeTrack].isReversed);
}

void BlockRequests::reconcileReverse() noexcept
{
    const auto active = activeTrack;
    auto& state = tracks[(size_t) active];

    // A running reversal ends in a comparison of its own (its result is installed first, at the
    // next block entry); a resample of the track keeps the orientation it started with, so the
    // turn waits for it.
    if (trackVoice.reverseSwitchPending || status.jobs.reverseRunning.load() || settings.reversalRunning
        || resampling.resamplingTrack == active)
        return;

    const auto wanted = session.tracks[(size_t) active].reverse.isReversed.load();

    if (wanted == state.isReversed)
        return;

    if (state.recordedBuffer.getNumSamples() == 0)
    {
        state.isReversed = wanted;   // no audio: nothing to turn round, an import follows the model
        return;
    }

    auto& voice = trackVoice;

    // A retriggered chop still warming up under the chop before it waits for its fade-out too.
    if (! voice.sounds())
    {
        if (! reversal.request())
            reversalRefused (active);

        return;
    }

    if (state.slice.active || voice.skipPlay.load() || voice.tailPending.load())
    {
        // The switch is made once the track voice has faded out.
        trackVoice.reverseSwitchPending = true;
        voice.companion = 2;
        voice.startState = TrackVoiceState::waiting;
        return;
    }

    // Play-through: continue backwards through the current audio while the reversal runs.
    auto& xf = state.crossfade;
    state.inLoopCrossfade = false;
    xf.armTurn (state.playhead.load(), state.reversePlay);
    state.reversePlay = true;

    if (! reversal.request())
    {
        state.reversePlay = false;
        xf.clear();
        reversalRefused (active);
    }
}

void BlockRequests::reversalRefused (int track) noexcept
{
    track = juce::jlimit (0, numTracks - 1, track);
    auto& model = session.tracks[(size_t) track].reverse.isReversed;
    const auto audio = tracks[(size_t) track].isReversed;

    // Only the value that was refused is put back: the message thread may toggle meanwhile.
    auto refused = ! audio;
    model.compare_exchange_strong (refused, audio);
    ++status.trackVoiceStatus.refusedReversals;

    if (track == activeTrack)
    {
        // Putting the model back is no toggle of the user's.
        reversedSeen = model.load();
        reversedSeenTrack = track;
        reversedChanged = false;
    }
}

void BlockRequests::servePlaybackModeChange() noexcept
{
    const auto mode = session.playbackMode.load();
    const auto changed = playbackModeSeen >= 0 && mode != playbackModeSeen;
    playbackModeSeen = mode;
    auto& voice = trackVoice;
    auto& state = tracks[(size_t) activeTrack];

    if (changed)
    {
        if (voice.voicePlaying.load())
        {
            stretcherPushPending = true;
            voice.companion = 1;
            voice.startState = TrackVoiceState::waiting;
        }
        else if (voice.warmsUpUnderOutgoing())
        {
            // A retriggered chop that has not sounded yet takes the values at once and warms up
            // anew with them, while the chop before it plays on.
            activeTrackControl.pushActiveStretcherValues();
            TriggerSupport::placeAtSliceStart (state, voice);
        }
        else
        {
            if (state.timeStretcher != nullptr)
                state.timeStretcher->reset();

            if (auto& limiters = processors.outputLimiters)
                resetLookaheadLimiters (limiters->begin(), limiters->end());

            voice.tailPending = false;
            voice.tailSamplesLeft = 0;
            activeTrackControl.pushActiveStretcherValues();

            const auto& s = settings;
            const auto reversalBlocks = s.reversalRunning && ! state.reversePlay;

            if (state.recordedPosition.load() != 0 && ! s.exportRunning && ! s.exportCancelRequested && ! s.importRunning
                && ! s.importCancelRequested && ! s.resampleRunning && ! reversalBlocks && ! voice.stopped.load())
            {
                voice.voicePlaying = false;
                voice.companion = 0;
                voice.startState = TrackVoiceState::startRequested;
            }
        }
    }

    if (stretcherPushPending && voice.startState.load() != TrackVoiceState::waiting)
    {
        activeTrackControl.pushActiveStretcherValues();
        stretcherPushPending = false;
    }
}

void BlockRequests::serveReimport() noexcept
{

    if (! status.trackVoiceStatus.reimportRequest.exchange (false))
        return;

    // The paths are message-thread texts: that thread reads them and queues the imports, keeping
    // the saved chops.
    posts.toMessageThread ([this]
    {
        for (int t = 0; t < numTracks; ++t)
            if (const auto path = session.tracks[(size_t) t].lastImportPath.get(); path.isNotEmpty())
                importQueue.queue (path, t, true);
    });
}

void BlockRequests::serveStopRequests() noexcept
{
    const auto requested = status.trackVoiceStatus.stopRequest.exchange (false);
    const auto hostStopped = settings.performanceHostStopped;
    const auto hostStopRose = hostStopped && ! hostStoppedSeen;
    hostStoppedSeen = hostStopped;

    if (requested || hostStopRose)
    {
        status.playbackStopped = true;
        status.trackVoiceStatus.finished = false;
        trackVoice.stopped = true;

        for (auto& v : polyVoices)
            if (v.state == PolyVoice::playing)
                v.state = PolyVoice::releasing;

        triggering.clearKeyHoldState();
        triggering.dropWaitingStarts();

        for (auto& held : status.heldNotes)
            held = false;
    }
    else if (hostStopped)
    {
        trackVoice.stopped = true;
    }
}

void BlockRequests::serveSkipPlayAndReverse() noexcept
{
    auto& voice = trackVoice;
    const auto stopped = voice.stopped.load();

    if (voice.skipPlay.load() && (reversedChanged || stopped))
    {
        voice.skipPlay = false;
        status.trackVoiceStatus.skipPlay = false;

        if (reversedChanged)
        {
            voice.stopped = true;
            status.playbackStopped = true;
        }
    }

    if (reversedChanged)
        for (int s = 0; s < numPolyVoices; ++s)
            if (polyVoices[(size_t) s].track == activeTrack)
                triggering.releasePolyVoice (s, 0);

    if (tracks[(size_t) activeTrack].slice.active && (reversedChanged || voice.stopped.load()))
    {
        if (reversedChanged)
        {
            voice.stopped = true;
            status.playbackStopped = true;
        }

        activeTrackControl.stopActiveTrackPlayback();
    }
}
