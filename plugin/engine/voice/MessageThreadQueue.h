#pragma once

#include "InlineJobRing.h"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <limits>

// Jobs from the audio thread to the message thread, without locking or allocating (see
// InlineJobRing); a timer on the message thread runs the pending jobs. It also keeps the mark of
// which thread is the audio thread.
//
// Writer: the one thread that holds the audio-thread mark (audioThreadId). Reader: the message
// thread's drainer.
class MessageThreadQueue : public InlineJobRing
{
public:
    // The thread inside the engine's audio entry points, or 0 when none is.
    std::atomic<pthread_t> audioThreadId { 0 };

    bool isOnAudioThread() const noexcept
    {
        const auto id = audioThreadId.load();
        return id != 0 && pthread_equal (id, pthread_self()) != 0;
    }

    // Runs the pending jobs and counts the drain, by which the audio thread tells whether the
    // message thread is serving it (a modal loop or a busy host can stall it for long).
    int drain (int maxJobs = std::numeric_limits<int>::max()) noexcept
    {
        drains.fetch_add (1, std::memory_order_relaxed);
        return InlineJobRing::drain (maxJobs);
    }

    std::atomic<uint32_t> drains { 0 };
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
