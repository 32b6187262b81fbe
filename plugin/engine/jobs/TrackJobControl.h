#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// How the track jobs stop their worker threads, which the engine does for them (on the audio thread
// it only hands a worker over to the message thread). The engine implements it; the jobs receive
// this instead of the engine.
class TrackJobControl
{
public:
    virtual ~TrackJobControl() = default;

    // Stops a worker: off the audio thread it is asked to exit and waited for up to timeoutMs; the
    // audio thread only hands it to the message thread, which stops it at its next drain.
    virtual void stopWorker (std::unique_ptr<juce::Thread>& worker, int timeoutMs) noexcept = 0;
};
