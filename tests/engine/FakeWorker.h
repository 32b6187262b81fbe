#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

// A controllable worker thread for engine tests: it ends when asked, or (stuck) only when the test
// releases it; it counts its destruction.
class FakeWorker : public juce::Thread
{
public:
    FakeWorker (std::atomic<int>& destroyedCount, bool stuckToBe = false)
        : juce::Thread ("Fake Worker Thread"), destroyed (destroyedCount), stuck (stuckToBe) {}

    ~FakeWorker() override
    {
        stopThread (-1);
        ++destroyed;
    }

    void run() override
    {
        while (stuck ? ! released.load() : ! threadShouldExit())
            wait (1);
    }

    std::atomic<bool> released { false };

private:
    std::atomic<int>& destroyed;
    const bool stuck;
};
