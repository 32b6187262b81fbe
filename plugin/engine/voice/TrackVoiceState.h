#pragma once

#include <atomic>

// The engine-wide state of the active track's voice that the trigger code and the render pass
// share. Audio thread writes; the atomics are read by the views.
struct TrackVoiceState
{
    enum StartState : int { idle = 0, waiting = 1, startRequested = 2, started = 3 };

    std::atomic<int> startState { idle };
    int companion = 0;   // 1 while a deferred trigger waits, 2 while a reverse waits
    int deferredTrack = -1;   // the track of the trigger that waits for this voice's fade-out; -1 none

    // The voice fades out before its track's audio is turned round: set (by the reverse requests)
    // from the fade-out's start until the voice has stopped. The voice then raises
    // reverseSwitchDue, and the render pass has the requests compare model and audio again.
    bool reverseSwitchPending = false;
    bool reverseSwitchDue = false;
    std::atomic<bool> voicePlaying { false };

    // The playback before a retrigger still sounds in a stretcher of its own (set by the renderer's
    // outgoing playback from the retrigger to the end of its fade). Until the retriggered chop
    // sounds, voicePlaying is false while the voice is heard all the same: requests that treat a
    // sounding voice apart from an idle one ask sounds(), or warmsUpUnderOutgoing() for that window.
    bool outgoingSounds = false;
    bool sounds() const noexcept { return voicePlaying.load() || outgoingSounds; }
    bool warmsUpUnderOutgoing() const noexcept { return outgoingSounds && ! voicePlaying.load(); }

    std::atomic<bool> tailPending { false };
    int tailSamplesLeft = 0;
    std::atomic<bool> stopped { false };
    std::atomic<bool> skipPlay { false };

    int sliceStartOffset = 0;   // consumed by the render pass

    // A seek that waits for the playing voice's fade-out (set by the seek command, served by the
    // voice).
    std::atomic<bool> seekPending { false };
    std::atomic<int> seekTarget { 0 };
    bool playheadIsReadPosition = false;   // the playhead still holds a read position of earlier playback
    int declickDone = 0;                   // start fade-in samples applied so far (priming included)
    bool limiterRunning = false;           // the output limiter has material in flight
    bool rackDoneThisBlock = false;        // the voice already ran the rack and limiter this block

    // Gain of the output after a stop while the stretcher empties (the slice's velocity gain).
    float postStopGain = 1.0f;
    bool postStopMuteArmed = false;
    int postStopSamplesLeft = 0;

    // The rendered remainder of an older playback, crossfaded with the chop that took over from it
    // (a retrigger came while that crossfade ran), in the renderer's tail buffer tailBuffer.
    int tailLength = 0;
    int tailReadIndex = 0;
    int tailCrossfadeStart = 0;
    int tailBuffer = 0;

    // The slice's release ramp.
    bool sliceReleasing = false;
    int sliceReleaseOffset = 0;
    int sliceReleaseLength = 0;
    int sliceReleaseRemaining = 0;
};
