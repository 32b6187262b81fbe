/*
 * Runs and destroys the jobs that push built inside the slots. The read index moves on only after
 * a slot is cleared, so the producer can't build over a live job.
 */
#include "InlineJobRing.h"

InlineJobRing::~InlineJobRing()
{
    for (auto& slot : slots)
        clear (slot);
}

void InlineJobRing::clear (Slot& slot) noexcept
{
    if (slot.destroy != nullptr)
        slot.destroy (slot.storage);

    // Makes clearing an already drained slot harmless, as the destructor does.
    slot.run = nullptr;
    slot.destroy = nullptr;
}

int InlineJobRing::drain (int maxJobs) noexcept
{
    int jobsRun = 0;

    while (jobsRun < maxJobs)
    {
        const auto r = readIndex.load();
        const auto w = writeIndex.load();
        // A smaller write index has wrapped: r 250 and w 4 give 4 - 250 + 256 = 10.
        const auto pending = w - r + (w < r ? capacity : 0);

        if (pending < 1 || r < 0 || r >= capacity)
            break;

        auto& slot = slots[(size_t) r];

        // An exception leaving this noexcept function would end the program.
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

    return jobsRun;
}

int InlineJobRing::getNumPending() const noexcept
{
    const auto r = readIndex.load();
    const auto w = writeIndex.load();
    return w - r + (w < r ? capacity : 0);
}
