/*
 * Passes tasks through a ring whose indices wrap by mask. The release store of writeIndex
 * publishes a filled slot, and that of readIndex hands run slots back to producers.
 */
#include "TavikTaskScheduler.h"

bool TavikTaskScheduler::addTask (std::function<void()> task)
{
    {
        const std::lock_guard<std::mutex> lock (producerMutex);
        const auto w = writeIndex.load (std::memory_order_relaxed);

        if (((w + 1) & mask) != readIndex.load (std::memory_order_acquire))
        {
            slots[w] = std::move (task);   // destroys the spent task that held the slot
            writeIndex.store ((w + 1) & mask, std::memory_order_release);
            return true;
        }
    }

    return false;   // the dropped task is destroyed with the argument, outside the lock
}

void TavikTaskScheduler::runPendingTasks() noexcept
{
    const auto end = writeIndex.load (std::memory_order_acquire);

    for (auto r = readIndex.load (std::memory_order_relaxed); r != end; r = (r + 1) & mask)
    {
        try
        {
            if (slots[r])
                slots[r]();
        }
        catch (...)
        {
        }
    }

    // Stored only after the loop, so no producer can overwrite a task that is still running.
    readIndex.store (end, std::memory_order_release);
}

size_t TavikTaskScheduler::getNumPending() const noexcept
{
    // The mask undoes unsigned wraparound: write 2 and read 126 give 4.
    return (writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire)) & mask;
}
