#pragma once

#include "StemJobResult.h"
#include "StemTrackFormat.h"

#include "shared/stems/StemSeparationBackend.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

// What both kinds of stem job (the separation and the cache load) share: the track and the shape
// its stems must take, the generation the job was queued under, the track's live generation, and
// the engine's handlers. A job is current while its thread has not been asked to exit and the
// track's live generation still equals the job's; a job that stops being current delivers a result
// that is not ok, and one without flags.
//
// Threads: constructed, started and stopped on the message thread; `run` on its own thread, which
// reads the live generation (written by the audio thread) and touches no other engine state.
class StemJobThread : public juce::Thread
{
public:
    struct Job
    {
        int track = 0;
        StemTrackFormat format;
        int64_t stemGeneration = 0;
        const std::atomic<int64_t>* liveGeneration = nullptr;   // the track's; outlives the thread
        StemResultHandler resultHandler;
        StemProgressHandler progressHandler;
        StemTurnHandler turnHandler;
        StemSeparation::BackendFactory backendFactory;
    };

    StemJobThread (const juce::String& name, Job job);

    // The job's result, made on the calling thread; the thread's run delivers it.
    virtual StemJobResult makeResult() = 0;

    bool isCurrent() const;

protected:
    void run() override;

    StemJobResult startResult() const;

    // Marks the converted stems with the track's direction and rate and adds the mono mixes not
    // made yet.
    void completeStems (StemJobResult& result) const;
    void reportProgress (int percent) const;
    void reportWaitingForTurn (bool waiting) const;

    const Job job;

    JUCE_DECLARE_NON_COPYABLE (StemJobThread)
};
