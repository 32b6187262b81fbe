// Replaces the allocator entry points and pthread_mutex_lock for the test executable it is linked
// into, counting the calls of armed threads (see RealtimeAudit.h).
#include "support/RealtimeAudit.h"

#include <dlfcn.h>
#include <errno.h>
#include <malloc.h>
#include <pthread.h>

#include <cstddef>

// The C library's own allocator functions under their internal names; calling malloc from its
// replacement below would recurse without end.
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void __libc_free (void*);
}

namespace
{
    // Kept per thread, so calls on other threads are not counted and the counters need no lock.
    thread_local bool armed = false;
    thread_local RealtimeAudit::Counts counts;

    using MutexLock = int (*) (pthread_mutex_t*);

    // RTLD_NEXT skips this executable's own pthread_mutex_lock and finds the next one, which does
    // the locking.
    MutexLock realMutexLock()
    {
        static const auto real = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        return real;
    }

    // Resolved before main, so that no lookup happens inside a measured region.
    const bool resolvedEarly = realMutexLock() != nullptr;

    // A failed allocation still counts, but holds no bytes. The usable size can exceed the
    // request; releases subtract the same measure, so an allocation and its free cancel out.
    void* countAllocation (void* pointer, size_t requested) noexcept
    {
        if (armed)
        {
            ++counts.allocations;
            counts.largestAllocation = requested > counts.largestAllocation ? requested : counts.largestAllocation;
            if (pointer != nullptr)
                counts.bytesHeld += (long long) malloc_usable_size (pointer);
        }

        return pointer;
    }

    // Must run before the block is freed, while its size can still be read. bytesHeld goes
    // negative when a region frees more than it allocated.
    void countRelease (void* pointer) noexcept
    {
        if (armed && pointer != nullptr)
        {
            ++counts.frees;
            counts.bytesHeld -= (long long) malloc_usable_size (pointer);
        }
    }
}

// Call on the thread to be measured, and disarm on that same thread: the flag and the counts are
// its own.
void RealtimeAudit::arm() noexcept
{
    counts = {};
    armed = true;
}

RealtimeAudit::Counts RealtimeAudit::disarm() noexcept
{
    armed = false;
    return counts;
}

extern "C"
{
    void* malloc (size_t size)                    { return countAllocation (__libc_malloc (size), size); }
    void* calloc (size_t count, size_t size)      { return countAllocation (__libc_calloc (count, size), count * size); }
    void* memalign (size_t alignment, size_t size) { return countAllocation (__libc_memalign (alignment, size), size); }
    void* aligned_alloc (size_t alignment, size_t size) { return countAllocation (__libc_memalign (alignment, size), size); }

    void* realloc (void* pointer, size_t size)
    {
        // The old size comes off before the call, which may free or move the block. Growing from
        // 104 to 312 usable bytes adds 208 in all, counted as one allocation and no free.
        if (armed && pointer != nullptr)
            counts.bytesHeld -= (long long) malloc_usable_size (pointer);

        return countAllocation (__libc_realloc (pointer, size), size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        *result = countAllocation (__libc_memalign (alignment, size), size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* pointer)
    {
        countRelease (pointer);
        __libc_free (pointer);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        // Counted before the lock is taken, so a call counts whether or not it has to wait.
        if (armed)
            ++counts.locks;

        return realMutexLock() (mutex);
    }
}
