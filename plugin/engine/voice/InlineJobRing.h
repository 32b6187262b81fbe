#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

// A ring of jobs from one producing thread to one consuming thread that neither locks nor
// allocates: each job's captured state is built in the inline storage of its slot.
//
// Writer: one thread at a time (push). Reader: one thread at a time (drain). Both indices are
// published with sequentially consistent stores, after the slot was written or cleared.
class InlineJobRing
{
public:
    static constexpr int capacity = 256;
    static constexpr size_t storageBytes = 128;

    InlineJobRing() = default;
    ~InlineJobRing();   // pending jobs are destroyed without running

    // Producer. Moves the job into a free slot; false (the job stays with the caller) when only
    // one free entry is left, so at most 255 jobs wait.
    template <typename Job>
    bool push (Job&& job) noexcept
    {
        using Stored = std::decay_t<Job>;
        static_assert (sizeof (Stored) <= storageBytes, "a job must fit its slot's storage");
        static_assert (alignof (Stored) <= alignof (std::max_align_t), "a job must not be over-aligned");
        static_assert (std::is_nothrow_move_constructible_v<Stored>, "a job must move without throwing");

        const auto w = writeIndex.load();
        auto free = readIndex.load() - w;

        if (free <= 0)
            free += capacity;

        if (free < 2 || w < 0 || w >= capacity)
            return false;

        auto& slot = slots[(size_t) w];
        new (slot.storage) Stored (std::forward<Job> (job));
        slot.run = [] (void* storage) { (*static_cast<Stored*> (storage))(); };
        slot.destroy = [] (void* storage) { static_cast<Stored*> (storage)->~Stored(); };
        writeIndex.store (w + 1 == capacity ? 0 : w + 1);
        return true;
    }

    // Consumer. Runs at most maxJobs jobs in push order (by default until the ring is empty,
    // including jobs pushed while it runs); a job that throws is abandoned (its state still
    // destroyed) and the next one runs. Returns the jobs run.
    int drain (int maxJobs = std::numeric_limits<int>::max()) noexcept;

    int getNumPending() const noexcept;

private:
    struct Slot
    {
        alignas (std::max_align_t) std::byte storage[storageBytes];
        void (*run) (void*) = nullptr;
        void (*destroy) (void*) = nullptr;
    };

    static void clear (Slot& slot) noexcept;

    std::atomic<int> readIndex { 0 };
    std::atomic<int> writeIndex { 0 };
    std::array<Slot, capacity> slots {};

    InlineJobRing (const InlineJobRing&) = delete;
    InlineJobRing& operator= (const InlineJobRing&) = delete;
};
