/*
 * Exercises two bounded queues of callables, first on one thread and then with producers running
 * against the consumer. Adding to a full queue returns false; the consumer runs what is waiting in
 * order, and a task that throws does not stop the rest. They differ in when a finished callable is
 * destroyed: the ring keeps it until its slot is reused, while the message queue has let go of it
 * by the time drain() returns. The message queue can also tell whether the calling thread is
 * marked as the audio thread.
 */
#include "engine/voice/MessageThreadQueue.h"
#include "engine/voice/TavikTaskScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

// Plain C++ (no framework): these also run under ThreadSanitizer.

TEST (TaskRing, HoldsAtMost127TasksAndRunsThemInOrder)
{
    TavikTaskScheduler ring;
    std::vector<int> ran;

    for (int i = 0; i < 127; ++i)
        EXPECT_TRUE (ring.addTask ([&ran, i] { ran.push_back (i); })) << i;

    bool droppedRan = false;
    EXPECT_FALSE (ring.addTask ([&droppedRan] { droppedRan = true; }));
    EXPECT_EQ (ring.getNumPending(), 127u);

    ring.runPendingTasks();

    ASSERT_EQ (ran.size(), 127u);
    for (int i = 0; i < 127; ++i)
        EXPECT_EQ (ran[(size_t) i], i);
    EXPECT_FALSE (droppedRan);
    EXPECT_EQ (ring.getNumPending(), 0u);
    EXPECT_TRUE (ring.addTask ([] {}));
}

TEST (TaskRing, ATaskPostedByATaskRunsInTheNextDrain)
{
    TavikTaskScheduler ring;
    int secondRuns = 0;

    ring.addTask ([&] { ring.addTask ([&] { ++secondRuns; }); });

    // A drain stops at the tasks that were waiting when it began, so a task that keeps posting new
    // ones cannot hold it forever.
    ring.runPendingTasks();
    EXPECT_EQ (secondRuns, 0);
    ring.runPendingTasks();
    EXPECT_EQ (secondRuns, 1);
    ring.runPendingTasks();
    EXPECT_EQ (secondRuns, 1);
}

TEST (TaskRing, AThrowingTaskDoesNotStopTheOthers)
{
    TavikTaskScheduler ring;
    std::vector<int> ran;

    ring.addTask ([&] { ran.push_back (1); });
    ring.addTask ([] { throw std::runtime_error ("task failed"); });
    ring.addTask ([&] { ran.push_back (3); });

    ring.runPendingTasks();

    EXPECT_EQ (ran, (std::vector<int> { 1, 3 }));
    // The failed task counts as consumed and is not tried again.
    EXPECT_EQ (ring.getNumPending(), 0u);
}

TEST (TaskRing, SpentTasksAreDestroyedByTheProducerThatReusesTheirSlot)
{
    TavikTaskScheduler ring;
    auto token = std::make_shared<int> (0);

    ring.addTask ([token] {});
    ring.runPendingTasks();
    EXPECT_EQ (token.use_count(), 2) << "the drain keeps the spent task";

    // As many tasks as there are slots go once round the ring, so one of them lands in the first
    // task's slot and replaces the callable that still holds the token.
    for (size_t i = 0; i < TavikTaskScheduler::numSlots; ++i)
    {
        ring.addTask ([] {});
        ring.runPendingTasks();
    }

    EXPECT_EQ (token.use_count(), 1);
}

// Several producers post while the consumer drains: every accepted task runs exactly once, and
// each producer's tasks run in its own order.
TEST (TaskRing, ConcurrentProducersAndTheDrainingConsumer)
{
    constexpr int producers = 4;
    constexpr int tasksEach = 20000;

    TavikTaskScheduler ring;
    // Tasks run inside runPendingTasks() on this thread, so the inner vectors are filled by one
    // thread alone and need no lock.
    std::vector<std::vector<int>> ranByProducer (producers);
    std::atomic<int> accepted { 0 };
    std::atomic<int> producersDone { 0 };

    std::vector<std::thread> threads;

    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&, p]
        {
            for (int i = 0; i < tasksEach; ++i)
            {
                while (! ring.addTask ([&ranByProducer, p, i] { ranByProducer[(size_t) p].push_back (i); }))
                    std::this_thread::yield();

                ++accepted;
            }

            ++producersDone;
        });

    // The count of finished producers is read first: once it is complete nothing more can be
    // added, so an empty ring is then final. Draining must come before join(), since a producer
    // facing a full ring retries until there is room.
    while (producersDone < producers || ring.getNumPending() > 0)
        ring.runPendingTasks();

    for (auto& t : threads)
        t.join();

    ring.runPendingTasks();

    for (const auto& ran : ranByProducer)
    {
        ASSERT_EQ ((int) ran.size(), tasksEach);

        for (int i = 0; i < tasksEach; ++i)
            ASSERT_EQ (ran[(size_t) i], i);
    }

    EXPECT_EQ (accepted, producers * tasksEach);
}

//==============================================================================
TEST (MessageQueue, HoldsAtMost255JobsAndDrainsThemInOrder)
{
    MessageThreadQueue queue;
    std::vector<int> ran;

    for (int i = 0; i < 255; ++i)
        EXPECT_TRUE (queue.push ([&ran, i] { ran.push_back (i); })) << i;

    EXPECT_FALSE (queue.push ([&ran] { ran.push_back (-1); }));
    EXPECT_EQ (queue.getNumPending(), 255);

    EXPECT_EQ (queue.drain(), 255);
    ASSERT_EQ (ran.size(), 255u);
    EXPECT_EQ (ran.front(), 0);
    EXPECT_EQ (ran.back(), 254);
    EXPECT_TRUE (queue.push ([] {}));
}

TEST (MessageQueue, AThrowingJobIsAbandonedAndItsStateStillDestroyed)
{
    MessageThreadQueue queue;
    auto state = std::make_shared<int> (0);
    std::vector<int> ran;

    queue.push ([state] { throw std::runtime_error ("job failed"); });
    queue.push ([&ran] { ran.push_back (2); });

    // The count includes the job that threw.
    EXPECT_EQ (queue.drain(), 2);
    EXPECT_EQ (ran, std::vector<int> { 2 });
    EXPECT_EQ (state.use_count(), 1);
}

TEST (MessageQueue, PendingJobsAreDestroyedUnrunWithTheQueue)
{
    auto state = std::make_shared<int> (0);
    bool ran = false;

    {
        MessageThreadQueue queue;
        queue.push ([state, &ran] { ran = true; });
        EXPECT_EQ (state.use_count(), 2);
    }

    EXPECT_FALSE (ran);
    EXPECT_EQ (state.use_count(), 1);
}

TEST (MessageQueue, AudioThreadMarksNestAndRestore)
{
    MessageThreadQueue queue;
    EXPECT_FALSE (queue.isOnAudioThread());

    {
        const ScopedAudioThreadMark outer (queue);
        EXPECT_TRUE (queue.isOnAudioThread());

        {
            const ScopedAudioThreadMark inner (queue);
            EXPECT_TRUE (queue.isOnAudioThread());
        }

        // The end of the inner mark restores the earlier state instead of clearing it.
        EXPECT_TRUE (queue.isOnAudioThread());

        // Starts as true, so that a false result must come from the other thread: the mark holds
        // for the thread that set it, not for the whole queue.
        bool otherThreadSaw = true;
        std::thread ([&] { otherThreadSaw = queue.isOnAudioThread(); }).join();
        EXPECT_FALSE (otherThreadSaw);
    }

    EXPECT_FALSE (queue.isOnAudioThread());
}

// One producer (the audio thread) and the draining consumer at the same time.
TEST (MessageQueue, ProducerAndConsumerConcurrently)
{
    constexpr int jobs = 100000;
    MessageThreadQueue queue;
    std::atomic<int> nextExpected { 0 };
    std::atomic<bool> outOfOrder { false };
    std::atomic<bool> producing { true };

    std::thread producer ([&]
    {
        const ScopedAudioThreadMark mark (queue);

        // Job i expects to find i and leaves i + 1. If job 5 were lost, job 6 would find 5 and set
        // the flag; if job 5 ran twice, the second run would find 6.
        for (int i = 0; i < jobs; ++i)
            while (! queue.push ([&, i] { if (nextExpected.exchange (i + 1) != i) outOfOrder = true; }))
                std::this_thread::yield();

        producing = false;
    });

    while (producing || queue.getNumPending() > 0)
        queue.drain();

    producer.join();
    queue.drain();

    EXPECT_EQ (nextExpected, jobs);
    EXPECT_FALSE (outOfOrder);
}
