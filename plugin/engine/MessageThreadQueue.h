#pragma once

#include <pthread.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

// Jobs from the audio thread to the message thread, without locking or allocating: each job's
// captured state is built in the inline storage of a slot, and a timer on the message thread runs
// the pending jobs.
//
// Writer: the one thread that holds the audio-thread mark (audioThreadId). Reader: the message
// thread's drainer. Both indices are published with sequentially consistent stores, after the slot
// was written or cleared.
class MessageThreadQueue
{
public:
    static constexpr int capacity = 256;
    static constexpr size_t storageBytes = 128;

    MessageThreadQueue() = default;
    ~MessageThreadQueue();   // pending jobs are destroyed without running

    // The thread inside the engine's audio entry points, or 0 when none is.
    std::atomic<pthread_t> audioThreadId { 0 };

    bool isOnAudioThread() const noexcept
    {
        const auto id = audioThreadId.load();
        return id != 0 && pthread_equal (id, pthread_self()) != 0;
    }

    // Audio thread. Moves the job into a free slot; false (the job stays with the caller) when only
    // one free entry is left, so at most 255 jobs wait.
    template <typename Job>
    bool push (Job&& job) noexcept
    {
        using Stored = std::decay_t<Job>;
        static_assert (sizeof (Stored) <= storageBytes, "a message-thread job must fit its slot's storage");
        static_assert (alignof (Stored) <= alignof (std::max_align_t), "a message-thread job must not be over-aligned");
        static_assert (std::is_nothrow_move_constructible_v<Stored>, "a message-thread job must move without throwing");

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

    // Message thread. Runs every pending job, including those posted while it runs; a job that
    // throws is abandoned (its state still destroyed) and the next one runs. Returns the jobs run.
    int drain();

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

    MessageThreadQueue (const MessageThreadQueue&) = delete;
    MessageThreadQueue& operator= (const MessageThreadQueue&) = delete;
};

// Marks the calling thread as the audio thread for its scope and restores the previous mark on
// every exit, so nested audio entry points (the callback calling the block entry) leave the outer
// mark in place.
class ScopedAudioThreadMark
{
public:
    explicit ScopedAudioThreadMark (MessageThreadQueue& queueToMark) noexcept
        : queue (queueToMark), previous (queue.audioThreadId.exchange (pthread_self())) {}

    ~ScopedAudioThreadMark() { queue.audioThreadId.store (previous); }

private:
    MessageThreadQueue& queue;
    const pthread_t previous;

    ScopedAudioThreadMark (const ScopedAudioThreadMark&) = delete;
    ScopedAudioThreadMark& operator= (const ScopedAudioThreadMark&) = delete;
};
