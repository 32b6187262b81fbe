#include "core/MessageThreadHold.h"
#include "support/JuceTestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

// The test thread is the message thread (JuceTestEnvironment); the holds are taken from workers
// while it dispatches, as a host ends a plug-in on a thread of its own.

namespace
{
struct CountingTimer : juce::Timer
{
    std::atomic<int> calls { 0 };
    void timerCallback() override { ++calls; }
};

// Runs body on a worker while the test thread dispatches messages, until the worker is done.
void onWorkerWhileDispatching (const std::function<void()>& body)
{
    std::atomic<bool> done { false };
    std::thread worker ([&] { body(); done = true; });
    const auto finished = pumpMessagesUntil ([&] { return done.load(); }, 20000);
    worker.join();
    ASSERT_TRUE (finished);
}
}

TEST (MessageThreadHold, OnTheMessageThreadItIsHeldAtOnce)
{
    const MessageThreadHold hold (0);
    EXPECT_TRUE (hold.isHeld());
}

TEST (MessageThreadHold, NoTimerCallbackOrPostedJobRunsWhileHeld)
{
    CountingTimer timer;
    timer.startTimer (1);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return timer.calls > 3; }, 5000));

    std::atomic<bool> jobRan { false };
    bool held = false;
    int callsWhileHeldBefore = 0, callsWhileHeldAfter = 0;
    bool jobRanWhileHeld = true;

    onWorkerWhileDispatching ([&]
    {
        {
            const MessageThreadHold hold (10000);
            held = hold.isHeld();
            juce::MessageManager::callAsync ([&] { jobRan = true; });
            callsWhileHeldBefore = timer.calls;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            callsWhileHeldAfter = timer.calls;
            jobRanWhileHeld = jobRan;
        }

        // Let go, the message thread goes on.
        while (! jobRan)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });

    timer.stopTimer();
    EXPECT_TRUE (held);
    EXPECT_EQ (callsWhileHeldAfter, callsWhileHeldBefore);
    EXPECT_FALSE (jobRanWhileHeld);
    EXPECT_TRUE (jobRan);
}

TEST (MessageThreadHold, GivesUpWhenTheMessageThreadDoesNotAnswer)
{
    // The test thread waits for the worker without dispatching: the hold is never reached.
    bool held = true;
    const auto started = std::chrono::steady_clock::now();
    std::thread worker ([&]
    {
        const MessageThreadHold hold (200);
        held = hold.isHeld();
    });
    worker.join();
    const auto waited = std::chrono::steady_clock::now() - started;

    EXPECT_FALSE (held);
    EXPECT_GE (waited, std::chrono::milliseconds (200));

    // The request it left behind finds nobody waiting and lets the message thread go on.
    std::atomic<bool> ranAfter { false };
    juce::MessageManager::callAsync ([&] { ranAfter = true; });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ranAfter.load(); }, 5000));
}
