/*
 * Runs posted jobs from a ring of slots in posting order. A slot's job is run, its captured state
 * destroyed and only then the read index moved on, so the writer cannot refill a slot that is
 * still in use.
 */
#include "MessageThreadQueue.h"

MessageThreadQueue::~MessageThreadQueue()
{
    for (auto& slot : slots)
        clear (slot);
}

void MessageThreadQueue::clear (Slot& slot) noexcept
{
    if (slot.destroy != nullptr)
        slot.destroy (slot.storage);

    slot.run = nullptr;
    slot.destroy = nullptr;
}

int MessageThreadQueue::drain()
{
    int jobsRun = 0;

    for (;;)
    {
        const auto r = readIndex.load();
        const auto w = writeIndex.load();
        // A writer that has wrapped is behind the reader: r = 250 and w = 4 give 4 - 250 + 256 =
        // 10 jobs.
        const auto pending = w - r + (w < r ? capacity : 0);

        if (pending < 1 || r < 0 || r >= capacity)
            return jobsRun;

        auto& slot = slots[(size_t) r];

        try
        {
            if (slot.run != nullptr)
                slot.run (slot.storage);
        }
        catch (...)
        {
        }

        clear (slot);
        readIndex.store (r + 1 == capacity ? 0 : r + 1);
        ++jobsRun;
    }
}

int MessageThreadQueue::getNumPending() const noexcept
{
    const auto r = readIndex.load();
    const auto w = writeIndex.load();
    return w - r + (w < r ? capacity : 0);
}
