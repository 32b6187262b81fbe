/*
 * Keeps the largest allocation size seen between start and stop, by one of two routes chosen at
 * compile time. In sanitizer builds, hooks update a shared maximum while a flag is set; otherwise
 * RealtimeAudit does the measuring. The state is global, so watches can't be nested or overlap.
 */
#include "AllocationWatch.h"

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define TAVIK_WATCH_THROUGH_SANITIZER 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TAVIK_WATCH_THROUGH_SANITIZER 1
#endif

#if TAVIK_WATCH_THROUGH_SANITIZER
#include <atomic>
#include <cstddef>

// The sanitizer runtime's hook installer (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, size_t),
                                                          void (*) (const volatile void*));

namespace
{
    // Constant-initialised, so allocations before static construction find them ready.
    std::atomic<bool> watching { false };
    std::atomic<size_t> largest { 0 };

    void onAllocation (const volatile void*, size_t size)
    {
        if (! watching.load (std::memory_order_relaxed))
            return;

        auto current = largest.load (std::memory_order_relaxed);

        // A failed exchange reloads current, so the loop ends once this size is stored or another
        // thread has stored one at least as large.
        while (size > current && ! largest.compare_exchange_weak (current, size, std::memory_order_relaxed))
        {
        }
    }

    void onRelease (const volatile void*) {}

    // The constant exists so that its initialiser installs the hooks during static construction.
    [[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (onAllocation, onRelease);
}

namespace AllocationWatch
{
void start()
{
    // Cleared before the flag opens, or the reset could wipe out an allocation already counted.
    largest.store (0, std::memory_order_relaxed);
    watching.store (true, std::memory_order_seq_cst);
}

size_t stop()
{
    watching.store (false, std::memory_order_seq_cst);
    return largest.load (std::memory_order_relaxed);
}
}
#else
#include "support/RealtimeAudit.h"

namespace AllocationWatch
{
void start() { RealtimeAudit::arm(); }
size_t stop() { return RealtimeAudit::disarm().largestAllocation; }
}
#endif
