#include "core/ThreadReaper.h"

#include <gtest/gtest.h>

#include <atomic>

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
