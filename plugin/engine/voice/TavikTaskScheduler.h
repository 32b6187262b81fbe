#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>

// The task ring: any thread hands a command to the audio thread, which runs every pending command
// in posting order at the start of its next block.
//
// Writers: any thread but the audio thread, serialised by producerMutex (the engine sends what the
// audio thread posts into its own lock-free ring instead). Reader: the audio thread only, without a
// lock. The drain destroys no task: a producer destroys the old function object when it reuses the
// slot.
class TavikTaskScheduler
{
public:
    static constexpr size_t numSlots = 128;   // one slot stays free: at most 127 tasks wait

    TavikTaskScheduler() = default;

    // Any thread. Returns false when the ring is full: the task is then dropped and destroyed on the
    // calling thread, after the lock is released.
    bool addTask (std::function<void()> task);

    // Audio thread only. Runs the tasks that were pending when it began; a task posted meanwhile
    // (also by a running task) waits for the next call. A task that throws is abandoned and the
    // next one runs: nothing escapes into the host.
    void runPendingTasks() noexcept;

    size_t getNumPending() const noexcept;

private:
    static constexpr size_t mask = numSlots - 1;

    std::array<std::function<void()>, numSlots> slots;
    alignas (64) std::atomic<size_t> writeIndex { 0 };   // written only under producerMutex
    alignas (64) std::atomic<size_t> readIndex { 0 };    // written only by the audio thread
    std::mutex producerMutex;

    TavikTaskScheduler (const TavikTaskScheduler&) = delete;
    TavikTaskScheduler& operator= (const TavikTaskScheduler&) = delete;
};
