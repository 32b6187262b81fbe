#pragma once

#include <cstddef>

// Records the largest single heap allocation (malloc, calloc, realloc and operator new) made in the
// process while a watch is open. Under AddressSanitizer it listens through the sanitizer's
// allocation hooks; otherwise this executable's malloc family stands in front of the C library's.
namespace AllocationWatch
{
    void start();

    // The largest allocation since start, in bytes.
    size_t stop();
}
