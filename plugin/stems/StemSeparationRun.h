#pragma once

#include "core/StemFailure.h"
#include "shared/stems/StemSeparationBackend.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

// One separation of a track's audio by a backend made for it: the one way the stem jobs and the
// full export separate. The backend is told the caller's handler for waits at the user's gate,
// reports its percent and is polled for a cancellation through the caller's hooks, and is gone
// when the call returns, before the caller converts or writes the stems. The stems are ok only when
// the backend succeeded, nothing cancelled the run and every stem holds audio at a rate; a run
// that failed without being cancelled says why in the producer's words.
//
// Threads: the caller's (a worker thread), hooks included.
struct StemSeparationRun
{
    struct Hooks
    {
        StemSeparation::StemSeparationBackend::ProgressCallback progress;   // the backend's percent
        StemSeparation::StemSeparationBackend::CancelCallback cancelled;
        std::function<void (bool waiting)> waitingForTurn;                   // may be empty
    };

    struct Outcome
    {
        bool ok = false;
        StemSeparation::StemProcessingIdentity identity;   // the backend's, when one was made
        StemSeparation::StemSeparationResult stems;        // empty unless ok
        StemFailure failure;                               // kind none when ok or cancelled
    };

    // Separates source, which stays untouched.
    static Outcome separate (const StemSeparation::BackendFactory& makeBackend, const juce::AudioBuffer<float>& source,
                             double sourceRate, const Hooks& hooks);

    // The same, taking the source over so that it and the backend's working copy are never both
    // kept; source is empty when the call returns.
    static Outcome separateConsuming (const StemSeparation::BackendFactory& makeBackend, juce::AudioBuffer<float>&& source,
                                      double sourceRate, const Hooks& hooks);
};
