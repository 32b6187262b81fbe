#pragma once

// Counts heap allocations, frees and mutex locks made by the calling thread while armed. Link
// RealtimeAudit.cpp into a test executable of its own: it replaces malloc and friends and
// pthread_mutex_lock for the whole process, counting only on threads that armed it.
#include <cstddef>

namespace RealtimeAudit
{
    struct Counts
    {
        long allocations = 0;
        long frees = 0;
        long locks = 0;
        long long bytesHeld = 0; // usable bytes allocated and not yet freed while armed
        size_t largestAllocation = 0; // the largest single request while armed, in bytes

        bool isClean() const noexcept { return allocations == 0 && frees == 0 && locks == 0; }
    };

    void arm() noexcept;
    Counts disarm() noexcept;

    // Counts what body() does on this thread.
    template <typename Body>
    Counts measure (Body&& body)
    {
        arm();
        body();
        return disarm();
    }
}
