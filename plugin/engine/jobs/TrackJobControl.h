#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The engine's operations on its track jobs (imports, reversal, resampling, exports and the worker
// threads that run them) that the job and request code calls back into. The engine implements
// them; its collaborators receive this instead of the engine.
class TrackJobControl
{
public:
    virtual ~TrackJobControl() = default;

    // Audio thread: asks the message thread to start reversing the active track's audio; false when
    // nothing started (no audio, a reversal runs, the track resamples or the post failed).
    virtual bool handleReverse() noexcept = 0;

    // Audio thread: converts the track to the session rate, or queues it behind the running
    // conversion; false when it cannot be converted or the start was not posted.
    virtual bool handleResample (int track) = 0;

    // Any thread: posts an import for the next block. False when the task was dropped.
    virtual bool queueHandleFileDialogImport (const juce::String& path, int track, bool keepChops) = 0;

    // Audio thread: posts the oldest queued import for the next block.
    virtual void launchNextQueuedImport() = 0;

    // Audio thread: imports wait for their turn.
    virtual bool hasQueuedImports() const noexcept = 0;

    // Stops a worker: off the audio thread it is asked to exit and waited for up to timeoutMs; the
    // audio thread only hands it to the message thread, which stops it at its next drain.
    virtual void stopWorker (std::unique_ptr<juce::Thread>& worker, int timeoutMs) noexcept = 0;
};
