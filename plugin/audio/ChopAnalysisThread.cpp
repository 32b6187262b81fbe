#include "ChopAnalysisThread.h"

#include <juce_events/juce_events.h>

ChopAnalysisThread::ChopAnalysisThread (std::vector<float>&& samplesToAnalyse,
                                        std::function<void (TavikChopAnalysis::Result)> completion,
                                        double rate, double fileRate)
    : juce::Thread ("Tavik Chop Analysis Thread"),
      samples (std::move (samplesToAnalyse)),
      sampleRate (rate),
      sourceRate (fileRate),
      onComplete (std::move (completion))
{
}

ChopAnalysisThread::~ChopAnalysisThread()
{
    // The owner stops the thread first; should it not have, run() must not outlive the members.
    jassert (! isThreadRunning());
    requestCancel();
    stopThread (-1);

    onComplete = nullptr;
    samples = {};
}

void ChopAnalysisThread::run()
{
    if (threadShouldExit())
        cancelRequested = true;

    auto result = TavikChopAnalysis::analyse (samples.data(), samples.size(), sampleRate, &cancelRequested, sourceRate);

    // An exit request that arrived only through the thread's own flag does not interrupt the work,
    // but the finished result must not be taken for a current one.
    if (threadShouldExit())
    {
        result.cancelled = true;
        result.succeeded = false;
    }

    if (onComplete != nullptr)
    {
        auto callback = onComplete;
        juce::MessageManager::callAsync ([callback, result] { callback (result); });
    }
}
