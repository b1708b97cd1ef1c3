/*
 * Replaces the process's malloc family and its pthread mutex, read-write lock and semaphore-wait
 * entry points, counting each call on the calling thread while any ScopedRealTimeCallCounter is
 * alive there, then forwarding to glibc's internal allocators or to the next definition found
 * through dlsym. The counters are thread_local, so calls from other threads never reach a scope's
 * numbers. A scope snapshots the running totals when built and reports differences, so nested
 * scopes each see only the calls made since they began.
 */
#include "RealTimeCallCounter.h"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cstdlib>

// glibc's own entry points, which the replacements below forward to without going through the
// dynamic linker again.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
}

namespace
{
    // Number of live scopes on this thread; nesting keeps counting on until the outermost scope
    // ends.
    thread_local int armedScopes = 0;
    // Totals are never reset, only increased while armed, so differences from a scope's snapshot
    // stay valid.
    thread_local std::size_t allocations = 0;
    thread_local std::size_t locks = 0;

    void countAllocation() noexcept
    {
        if (armedScopes > 0)
            ++allocations;
    }

    void countLock() noexcept
    {
        if (armedScopes > 0)
            ++locks;
    }

    // RTLD_NEXT yields the definition after this object in lookup order, so the replacements below
    // reach the real function instead of calling themselves.
    template <typename Function>
    Function next (const char* name) noexcept
    {
        return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    }

    // Looked up on first use: a library's constructor may lock before this file's statics exist. Two
    // threads that race here store the same address.
#define LIVEMASTER_FORWARD(name, ...)                                                                                  \
    using Call = int (*) (__VA_ARGS__);                                                                                \
    static Call real = nullptr;                                                                                        \
    if (real == nullptr)                                                                                               \
        real = next<Call> (name);
} // namespace

// The snapshot is taken before arming, so building the scope itself is never counted.
ScopedRealTimeCallCounter::ScopedRealTimeCallCounter() noexcept
    : allocationsAtStart (allocations)
    , locksAtStart (locks)
{
    ++armedScopes;
}

ScopedRealTimeCallCounter::~ScopedRealTimeCallCounter()
{
    --armedScopes;
}

// Example: 5 allocations at the start and 7 now gives 2; the total cannot fall below the snapshot,
// so the unsigned subtraction does not wrap.
std::size_t ScopedRealTimeCallCounter::getAllocations() const noexcept
{
    return allocations - allocationsAtStart;
}

std::size_t ScopedRealTimeCallCounter::getLocks() const noexcept
{
    return locks - locksAtStart;
}

// These replace the C library's own functions for the whole process; their parameters keep readable
// names rather than the library headers' reserved ones.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C"
{
    void* malloc (std::size_t size)
    {
        countAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size)
    {
        countAllocation();
        return __libc_calloc (count, size);
    }

    // Counted on every call, including a null pointer or a shrink.
    void* realloc (void* p, std::size_t size)
    {
        countAllocation();
        return __libc_realloc (p, size);
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    // Served by the same glibc memalign entry as memalign.
    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        countAllocation();
        return __libc_memalign (alignment, size);
    }

    // The result is stored even when null, and the return value is 0 on success.
    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        countAllocation();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : 12; // ENOMEM
    }

    // Counted before forwarding, so a lock that blocks or fails still counts; the try variants
    // count even when the lock is busy.
    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        countLock();
        LIVEMASTER_FORWARD ("pthread_mutex_lock", pthread_mutex_t*)
        return real (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        countLock();
        LIVEMASTER_FORWARD ("pthread_mutex_trylock", pthread_mutex_t*)
        return real (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        countLock();
        LIVEMASTER_FORWARD ("pthread_rwlock_rdlock", pthread_rwlock_t*)
        return real (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        countLock();
        LIVEMASTER_FORWARD ("pthread_rwlock_wrlock", pthread_rwlock_t*)
        return real (lock);
    }

    int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock)
    {
        countLock();
        LIVEMASTER_FORWARD ("pthread_rwlock_tryrdlock", pthread_rwlock_t*)
        return real (lock);
    }

    int pthread_rwlock_trywrlock (pthread_rwlock_t* lock)
    {
        countLock();
        LIVEMASTER_FORWARD ("pthread_rwlock_trywrlock", pthread_rwlock_t*)
        return real (lock);
    }

    int sem_wait (sem_t* semaphore)
    {
        countLock();
        LIVEMASTER_FORWARD ("sem_wait", sem_t*)
        return real (semaphore);
    }

    int sem_trywait (sem_t* semaphore)
    {
        countLock();
        LIVEMASTER_FORWARD ("sem_trywait", sem_t*)
        return real (semaphore);
    }

    // The macro's type list carries both parameters here, so real has the two-argument signature.
    int sem_timedwait (sem_t* semaphore, const timespec* deadline)
    {
        countLock();
        LIVEMASTER_FORWARD ("sem_timedwait", sem_t*, const timespec*)
        return real (semaphore, deadline);
    }
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
