#pragma once

#include <cstddef>

// Records the largest single heap allocation (malloc, calloc, realloc and operator new) made by the
// calling thread while a watch is open. Under AddressSanitizer or ThreadSanitizer it listens
// through the sanitizer's allocation hooks (and then sees every thread); otherwise through
// RealtimeAudit, whose allocator front the executable links.
namespace AllocationWatch
{
    void start();

    // The largest allocation since start, in bytes.
    size_t stop();
}
