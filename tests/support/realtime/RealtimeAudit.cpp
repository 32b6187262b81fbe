// Replaces the allocator entry points and pthread_mutex_lock for the test executable it is linked
// into, counting the calls of armed threads (see RealtimeAudit.h).
#include "support/RealtimeAudit.h"

#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

#include <cstddef>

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
    thread_local bool armed = false;
    thread_local RealtimeAudit::Counts counts;

    using MutexLock = int (*) (pthread_mutex_t*);

    MutexLock realMutexLock()
    {
        static const auto real = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        return real;
    }

    // Resolved before main, so that no lookup happens inside a measured region.
    const bool resolvedEarly = realMutexLock() != nullptr;

    void countAllocation() noexcept { if (armed) ++counts.allocations; }
}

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
    void* malloc (size_t size)                    { countAllocation(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size)      { countAllocation(); return __libc_calloc (count, size); }
    void* realloc (void* pointer, size_t size)    { countAllocation(); return __libc_realloc (pointer, size); }
    void* memalign (size_t alignment, size_t size) { countAllocation(); return __libc_memalign (alignment, size); }
    void* aligned_alloc (size_t alignment, size_t size) { countAllocation(); return __libc_memalign (alignment, size); }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        countAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }

    void free (void* pointer)
    {
        if (armed && pointer != nullptr)
            ++counts.frees;

        __libc_free (pointer);
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        if (armed)
            ++counts.locks;

        return realMutexLock() (mutex);
    }
}
