#include "core/ThreadReaper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace
{
// A worker that exits when asked, or (stubborn) only once the test releases it.
class Worker : public juce::Thread
{
public:
    Worker (bool stubbornToBe, std::atomic<int>& destroyedCount)
        : juce::Thread ("Test Worker Thread"), stubborn (stubbornToBe), destroyed (destroyedCount) {}

    ~Worker() override
    {
        stopThread (-1);
        ++destroyed;
    }

    void run() override
    {
        while (stubborn ? ! released.load() : ! threadShouldExit())
            wait (1);
    }

    std::atomic<bool> released { false };

private:
    const bool stubborn;
    std::atomic<int>& destroyed;
};

// Threads of this process, as the system lists them.
int countThreads()
{
    const auto tasks = std::filesystem::directory_iterator ("/proc/self/task");
    return (int) std::distance (std::filesystem::begin (tasks), std::filesystem::end (tasks));
}

// The thread count once it has come down to `expected`, or after two seconds. A finished worker's
// system thread still takes a few instructions to leave after its object is gone.
int settledThreadCount (int expected)
{
    for (int i = 0; i < 200 && countThreads() != expected; ++i)
        juce::Thread::sleep (10);

    return countThreads();
}
}

TEST (ThreadReaper, ACooperativeThreadStopsAndIsDeleted)
{
    std::atomic<int> destroyed { 0 };
    auto worker = std::make_unique<Worker> (false, destroyed);
    ASSERT_TRUE (worker->startThread());

    EXPECT_TRUE (ThreadReaper::stopWithin (worker, 5000));
    EXPECT_EQ (worker, nullptr);
    EXPECT_EQ (destroyed, 1);
}

TEST (ThreadReaper, NoThreadIsNothingToStop)
{
    std::unique_ptr<Worker> none;
    EXPECT_TRUE (ThreadReaper::stopWithin (none, 10));
}

TEST (ThreadReaper, AThreadThatOverrunsItsLimitIsAdoptedAndDeletedOnlyAfterItEnds)
{
    std::atomic<int> destroyed { 0 };
    auto worker = std::make_unique<Worker> (true, destroyed);
    auto* raw = worker.get();
    ASSERT_TRUE (worker->startThread());

    EXPECT_FALSE (ThreadReaper::stopWithin (worker, 50));
    EXPECT_EQ (worker, nullptr);
    EXPECT_EQ (destroyed, 0);
    EXPECT_EQ (ThreadReaper::getNumPendingThreads(), 1);
    EXPECT_FALSE (ThreadReaper::waitForPendingThreads (100));
    EXPECT_EQ (destroyed, 0);   // still running: never deleted, never killed

    raw->released = true;

    EXPECT_TRUE (ThreadReaper::waitForPendingThreads (5000));
    EXPECT_EQ (destroyed, 1);
    EXPECT_EQ (ThreadReaper::getNumPendingThreads(), 0);
}

TEST (ThreadReaper, AfterASuccessfulWaitNoThreadOfItsOwnIsLeftAndItStartsAgainWhenNeeded)
{
    // The library may be unloaded right after the wait, so the reaper's own thread must be gone too.
    // A first worker started and stopped before counting lets a runtime start its own helper
    // threads (ThreadSanitizer does with the first thread).
    {
        std::atomic<int> destroyed { 0 };
        auto warmUp = std::make_unique<Worker> (false, destroyed);
        ASSERT_TRUE (warmUp->startThread());
        ASSERT_TRUE (ThreadReaper::stopWithin (warmUp, 5000));
    }

    juce::Thread::sleep (100);   // its system thread leaves a moment after its object
    const auto before = countThreads();

    for (int round = 0; round < 2; ++round)
    {
        std::atomic<int> destroyed { 0 };
        auto worker = std::make_unique<Worker> (true, destroyed);
        auto* raw = worker.get();
        ASSERT_TRUE (worker->startThread());
        EXPECT_FALSE (ThreadReaper::stopWithin (worker, 10));

        raw->released = true;

        EXPECT_TRUE (ThreadReaper::waitForPendingThreads (5000)) << "round " << round;
        EXPECT_EQ (destroyed, 1) << "round " << round;
        EXPECT_EQ (settledThreadCount (before), before) << "round " << round;
    }
}
