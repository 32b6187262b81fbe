#pragma once

#include "audio/TavikChopAnalysis.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

// Runs one onset analysis of a mono signal ("Tavik Chop Analysis Thread") and posts its result to
// the message thread. One object serves exactly one job: created, started once, then stopped and
// deleted by its owner on the message thread; never restarted.
//
// Threads: the analysis thread alone touches samples; the owner may raise the cancel request from
// the message thread at any time; the result leaves only as a copy inside the posted callback,
// which runs on the message thread (nothing is delivered once the message manager is gone).
class ChopAnalysisThread final : public juce::Thread
{
public:
    // sourceRate: the rate of the file the samples were converted from (0 when unknown).
    ChopAnalysisThread (std::vector<float>&& samples, std::function<void (TavikChopAnalysis::Result)> onComplete, double sampleRate,
                        double sourceRate = 0.0);
    ~ChopAnalysisThread() override;

    // Stops the analysis at its next check (once per envelope frame, candidate or ranking step);
    // the owner raises it just before it stops a running thread.
    void requestCancel() noexcept { cancelRequested = true; }

    void run() override;

private:
    std::vector<float> samples;
    double sampleRate;
    double sourceRate;
    std::function<void (TavikChopAnalysis::Result)> onComplete;
    std::atomic<bool> cancelRequested { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChopAnalysisThread)
};
