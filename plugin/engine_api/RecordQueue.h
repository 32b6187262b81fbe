#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// A bounded queue of plain records that never locks or allocates: any number of threads push, one
// thread pops. Each cell carries a sequence number that says whether it is free for the producer
// of position p (sequence == p) or holds that producer's record (sequence == p + 1); a producer
// claims its position with one compare-and-swap, so a full queue refuses at once instead of
// waiting.
//
// Writers: any thread (push). Reader: one thread at a time (pop).
template <typename Record, size_t Capacity>
class RecordQueue
{
    static_assert (std::is_trivially_copyable_v<Record>, "records cross threads by copy");
    static_assert (Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "the capacity is a power of two");

public:
    static constexpr size_t capacity = Capacity;

    RecordQueue() noexcept
    {
        for (size_t i = 0; i < Capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    // Any thread. False when the queue is full: the record is dropped.
    bool push (const Record& record) noexcept
    {
        auto position = pushPosition.load (std::memory_order_relaxed);

        for (;;)
        {
            auto& cell = cells[position & mask];
            const auto sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = (std::intptr_t) sequence - (std::intptr_t) position;

            if (difference == 0)
            {
                if (pushPosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.record = record;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
            {
                return false;
            }
            else
            {
                position = pushPosition.load (std::memory_order_relaxed);
            }
        }
    }

    // The reading thread. False when no finished record waits.
    bool pop (Record& record) noexcept
    {
        const auto position = popPosition.load (std::memory_order_relaxed);
        auto& cell = cells[position & mask];

        if (cell.sequence.load (std::memory_order_acquire) != position + 1)
            return false;

        record = cell.record;
        popPosition.store (position + 1, std::memory_order_relaxed);
        cell.sequence.store (position + Capacity, std::memory_order_release);
        return true;
    }

private:
    static constexpr size_t mask = Capacity - 1;

    struct Cell
    {
        std::atomic<size_t> sequence { 0 };
        Record record {};
    };

    std::array<Cell, Capacity> cells;
    alignas (64) std::atomic<size_t> pushPosition { 0 };
    alignas (64) std::atomic<size_t> popPosition { 0 };

    RecordQueue (const RecordQueue&) = delete;
    RecordQueue& operator= (const RecordQueue&) = delete;
};
