#include "core/SerialJobThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
void waitForJobs (const SerialJobThread& worker)
{
    while (worker.getNumJobs() > 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
}

TEST (SerialJobThread, RunsJobsOneAtATimeInTheOrderAdded)
{
    std::vector<int> order;   // written only by the worker's thread
    std::atomic<int> running { 0 };
    std::atomic<bool> overlapped { false };

    SerialJobThread worker ("Test Serial Jobs");

    for (int i = 0; i < 50; ++i)
        worker.addJob ([&, i]
        {
            if (++running > 1)
                overlapped = true;

            order.push_back (i);
            --running;
        });

    waitForJobs (worker);

    ASSERT_EQ (order.size(), 50u);

    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (order[(size_t) i], i);

    EXPECT_FALSE (overlapped.load());
}

// The framework's pool kills a thread that has not ended half a second after it was asked, and the
// cancel aborts the host process. This worker waits for its running job instead, for as long as the
// job takes to reach its end, and drops the jobs it has not started.
TEST (SerialJobThread, DestructionWaitsForTheRunningJobAndDropsTheRest)
{
    std::atomic<bool> started { false }, finished { false }, laterJobRan { false };
    auto* worker = new SerialJobThread ("Test Serial Jobs");

    worker->addJob ([&]
    {
        started = true;
        std::this_thread::sleep_for (std::chrono::milliseconds (800));
        finished = true;
    });
    worker->addJob ([&] { laterJobRan = true; });

    while (! started)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    delete worker;

    EXPECT_TRUE (finished.load());
    EXPECT_FALSE (laterJobRan.load());
}

TEST (SerialJobThread, CountsWaitingAndRunningJobs)
{
    std::atomic<bool> release { false }, started { false };
    SerialJobThread worker ("Test Serial Jobs");
    EXPECT_EQ (worker.getNumJobs(), 0);

    worker.addJob ([&]
    {
        started = true;

        while (! release)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    });
    worker.addJob ([] {});

    while (! started)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    EXPECT_EQ (worker.getNumJobs(), 2);
    release = true;
    waitForJobs (worker);
    EXPECT_EQ (worker.getNumJobs(), 0);
}
