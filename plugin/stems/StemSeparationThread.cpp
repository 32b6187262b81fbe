#include "StemSeparationThread.h"

#include "StemFailureSource.h"
#include "StemTurnSource.h"

StemSeparationThread::StemSeparationThread (juce::AudioBuffer<float>&& s, double rate, Job j)
    : StemJobThread ("Stem Separation Thread", std::move (j)), source (std::move (s)), sourceRate (rate)
{
}

StemJobResult StemSeparationThread::makeResult()
{
    auto result = startResult();
    bool ok = false;

    if (isCurrent())
    {
        auto backend = job.backendFactory ? job.backendFactory() : nullptr;
        StemSeparation::StemSeparationResult stems;

        if (backend != nullptr)
        {
            result.identity = backend->getIdentity();

            // The helper reports its own 100 only after the stems were copied; the track shows 100
            // once they are installed, so a separation's progress stops at 98.
            const auto progress = [this] (int percent) { reportProgress (juce::jlimit (0, 98, percent)); };
            const auto cancelled = [this] { return ! isCurrent(); };

            if (auto* turns = dynamic_cast<StemTurnSource*> (backend.get()))
                turns->setTurnHandler ([this] (bool waiting) { reportWaitingForTurn (waiting); });

            ok = backend->separateConsumingSource (std::move (source), sourceRate, stems, progress, cancelled);

            if (const auto* explaining = dynamic_cast<const StemFailureSource*> (backend.get()); explaining != nullptr && ! ok)
                result.failure = explaining->getLastFailure();
        }
        else
        {
            result.failure = { StemFailure::Kind::other, "no stem separation engine is installed", {} };
        }

        source = {};
        backend.reset();

        if (ok && isCurrent())
        {
            for (const auto& stem : stemTable)
                convertStemToTrackFormat (std::move (stemFieldOf (stems, stem)), stems.sampleRate, job.format, stemFieldOf (result, stem));

            completeStems (result);
        }
    }

    result.ok = ok && isCurrent();

    // A job that stopped being current was cancelled or overtaken: nothing failed.
    if (result.ok || ! isCurrent())
        result.failure = {};
    else if (! result.failure.failed())
        result.failure = { StemFailure::Kind::other, "the separation failed", {} };

    return result;
}
