#include "engine_api/RecordQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// Plain C++ (no framework): these also run under ThreadSanitizer.

namespace
{
// A record whose check field must always agree with the two others: a torn copy shows.
struct Record
{
    std::int32_t producer = -1;
    std::int64_t sequence = -1;
    std::int64_t check = 0;

    static Record make (int producer, std::int64_t sequence) { return { producer, sequence, sequence * 7919 + producer }; }
    bool isWhole() const { return check == sequence * 7919 + producer; }
};
}

TEST (RecordQueue, HoldsItsCapacityInOrderAndRefusesWhenFull)
{
    RecordQueue<Record, 8> queue;
    Record out;

    EXPECT_FALSE (queue.pop (out)) << "empty";
    EXPECT_EQ (out.sequence, -1) << "a failed pop leaves the record alone";

    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE (queue.push (Record::make (0, i))) << i;

    EXPECT_FALSE (queue.push (Record::make (0, 8))) << "full: refused at once";

    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE (queue.pop (out)) << i;
        EXPECT_EQ (out.sequence, i);
        EXPECT_TRUE (out.isWhole());
    }

    EXPECT_FALSE (queue.pop (out)) << "the refused record never arrives";
    EXPECT_TRUE (queue.push (Record::make (0, 9))) << "room again once popped";
}

// Filled to the brim, then emptied down to between zero and three records, round after round: the
// read and write positions drift across the cells and pass every one of them many times.
TEST (RecordQueue, WrapsAroundManyTimesWithoutLosingOrder)
{
    RecordQueue<Record, 4> queue;
    std::int64_t pushed = 0, popped = 0;
    Record out;

    for (int round = 0; round < 20000; ++round)
    {
        while (pushed - popped < 4)
            ASSERT_TRUE (queue.push (Record::make (0, pushed++))) << "round " << round;

        ASSERT_FALSE (queue.push (Record::make (0, -2))) << "round " << round;

        for (const auto leave = round % 4; pushed - popped > leave;)
        {
            ASSERT_TRUE (queue.pop (out)) << "round " << round;
            ASSERT_EQ (out.sequence, popped++) << "round " << round;
        }
    }

    while (queue.pop (out))
        ASSERT_EQ (out.sequence, popped++);

    EXPECT_EQ (popped, pushed);
}

// Several producers push while one consumer pops, through a small queue that is often full: every
// record arrives exactly once and whole, and each producer's records arrive in its own order.
TEST (RecordQueue, ConcurrentProducersAndOneConsumer)
{
    constexpr int producers = 4;
    constexpr std::int64_t recordsEach = 40000;

    RecordQueue<Record, 16> queue;
    std::atomic<int> producersDone { 0 };
    std::vector<std::thread> threads;

    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&, p]
        {
            for (std::int64_t i = 0; i < recordsEach; ++i)
                while (! queue.push (Record::make (p, i)))
                    std::this_thread::yield();

            ++producersDone;
        });

    std::vector<std::int64_t> nextExpected (producers, 0);
    std::int64_t received = 0;
    bool allWhole = true, allInOrder = true;
    Record out;

    auto take = [&]
    {
        while (queue.pop (out))
        {
            allWhole = allWhole && out.isWhole() && out.producer >= 0 && out.producer < producers;

            if (! allWhole)
                return;

            allInOrder = allInOrder && out.sequence == nextExpected[(size_t) out.producer];
            nextExpected[(size_t) out.producer] = out.sequence + 1;
            ++received;
        }
    };

    while (producersDone < producers)
        take();

    for (auto& t : threads)
        t.join();

    take();

    EXPECT_TRUE (allWhole);
    EXPECT_TRUE (allInOrder);
    EXPECT_EQ (received, producers * recordsEach);

    for (int p = 0; p < producers; ++p)
        EXPECT_EQ (nextExpected[(size_t) p], recordsEach) << "producer " << p;

    EXPECT_FALSE (queue.pop (out));
}
