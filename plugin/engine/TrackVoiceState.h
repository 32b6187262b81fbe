#pragma once

#include <atomic>

// The engine-wide state of the active track's voice that the trigger code and the render pass
// share. Audio thread writes; the atomics are read by the views.
struct TrackVoiceState
{
    enum StartState : int { idle = 0, waiting = 1, startRequested = 2, started = 3 };

    std::atomic<int> startState { idle };
    int companion = 0;   // 1 while a deferred trigger waits, 2 while a reverse waits
    std::atomic<bool> voicePlaying { false };
    std::atomic<bool> tailPending { false };
    int tailSamplesLeft = 0;
    std::atomic<bool> stopped { false };
    std::atomic<bool> skipPlay { false };

    int sliceStartOffset = 0;   // consumed by the render pass

    // The slice's release ramp.
    bool sliceReleasing = false;
    int sliceReleaseOffset = 0;
    int sliceReleaseLength = 0;
    int sliceReleaseRemaining = 0;
};
