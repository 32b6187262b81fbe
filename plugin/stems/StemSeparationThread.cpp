#include "StemSeparationThread.h"

#include "StemSeparationRun.h"

StemSeparationThread::StemSeparationThread (juce::AudioBuffer<float>&& s, double rate, Job j)
    : StemJobThread ("Stem Separation Thread", std::move (j)), source (std::move (s)), sourceRate (rate)
{
}

StemJobResult StemSeparationThread::makeResult()
{
    auto result = startResult();

    if (isCurrent())
    {
        // The helper reports its own 100 only after the stems were copied; the track shows 100
        // once they are installed, so a separation's progress stops at 98.
        const StemSeparationRun::Hooks hooks { [this] (int percent) { reportProgress (juce::jlimit (0, 98, percent)); },
                                               [this] { return ! isCurrent(); },
                                               [this] (bool waiting) { reportWaitingForTurn (waiting); } };
        auto run = StemSeparationRun::separateConsuming (job.backendFactory, std::move (source), sourceRate, hooks);
        result.identity = run.identity;
        result.failure = run.failure;

        if (run.ok && isCurrent())
        {
            for (const auto& stem : stemTable)
                convertStemToTrackFormat (std::move (stemFieldOf (run.stems, stem)), run.stems.sampleRate, job.format,
                                          stemFieldOf (result, stem));

            completeStems (result);
        }

        result.ok = run.ok && isCurrent();
    }

    // A job that stopped being current was cancelled or overtaken: nothing failed.
    if (! isCurrent())
        result.failure = {};

    return result;
}
