/*
 * Runs one separation around a backend built for that call and destroyed when the call returns.
 * Both entry points pass a lambda to runWithFreshBackend, which differs between them just in the
 * backend method it calls. Around that call the helper records the backend's identity, hands over
 * the turn handler, judges the stems and turns a failure into words.
 */
#include "StemSeparationRun.h"

#include "StemFailureSource.h"
#include "StemTurnSource.h"

namespace
{
    using StemSeparation::StemSeparationBackend;
    using StemSeparation::StemSeparationResult;

    // A backend's promise on success, checked rather than trusted: every stem holds audio, at a rate.
    bool holdsEveryStem (const StemSeparationResult& stems)
    {
        const auto holdsAudio = [] (const juce::AudioBuffer<float>& stem) { return stem.getNumChannels() > 0 && stem.getNumSamples() > 0; };

        return stems.sampleRate > 0.0 && holdsAudio (stems.vocals) && holdsAudio (stems.drums)
            && holdsAudio (stems.bass) && holdsAudio (stems.other);
    }

    // Explaining a failure is optional for a backend: one that is not a StemFailureSource yields a
    // default StemFailure, which the caller replaces with a general text.
    StemFailure failureOf (const StemSeparationBackend& backend)
    {
        if (const auto* explaining = dynamic_cast<const StemFailureSource*> (&backend))
            return explaining->getLastFailure();

        return {};
    }

    // The run around one call of the backend (separate or separateConsumingSource).
    template <typename Separate>
    StemSeparationRun::Outcome runWithFreshBackend (const StemSeparation::BackendFactory& makeBackend,
                                                    const StemSeparationRun::Hooks& hooks, Separate&& separateWith)
    {
        StemSeparationRun::Outcome outcome;
        // An empty factory is treated like one that returns null, so neither is called through or
        // dereferenced.
        auto backend = makeBackend ? makeBackend() : nullptr;

        if (backend == nullptr)
        {
            outcome.failure = { StemFailure::Kind::other, "no stem separation engine is installed", {} };
            return outcome;
        }

        // Recorded before the separation, so failed and cancelled outcomes carry the identity too.
        outcome.identity = backend->getIdentity();

        // The handler has to be in place before separateWith, because the wait for a turn happens
        // inside that call.
        if (auto* turns = dynamic_cast<StemTurnSource*> (backend.get()); turns != nullptr && hooks.waitingForTurn)
            turns->setTurnHandler (hooks.waitingForTurn);

        const auto separated = separateWith (*backend, outcome.stems);
        outcome.ok = separated && ! hooks.cancelled() && holdsEveryStem (outcome.stems);

        if (outcome.ok)
            return outcome;

        // Whatever was written before a failure or a cancellation is dropped, so the caller gets
        // stems only together with ok.
        outcome.stems = {};

        // A cancelled run failed nothing.
        if (hooks.cancelled())
            return outcome;

        // A backend that reported success but left a stem empty has no failure to ask for; the
        // general text below is used instead.
        outcome.failure = separated ? StemFailure() : failureOf (*backend);

        if (! outcome.failure.failed())
            outcome.failure = { StemFailure::Kind::other, "the separation failed", {} };

        return outcome;
    }
}

StemSeparationRun::Outcome StemSeparationRun::separate (const StemSeparation::BackendFactory& makeBackend,
                                                        const juce::AudioBuffer<float>& source, double sourceRate, const Hooks& hooks)
{
    return runWithFreshBackend (makeBackend, hooks, [&] (StemSeparationBackend& backend, StemSeparationResult& stems)
    {
        return backend.separate (source, sourceRate, stems, hooks.progress, hooks.cancelled);
    });
}

StemSeparationRun::Outcome StemSeparationRun::separateConsuming (const StemSeparation::BackendFactory& makeBackend,
                                                                 juce::AudioBuffer<float>&& source, double sourceRate, const Hooks& hooks)
{
    auto outcome = runWithFreshBackend (makeBackend, hooks, [&] (StemSeparationBackend& backend, StemSeparationResult& stems)
    {
        return backend.separateConsumingSource (std::move (source), sourceRate, stems, hooks.progress, hooks.cancelled);
    });

    // Empties the source even when the backend did not take it, for example when no backend could
    // be made.
    source = {};
    return outcome;
}
