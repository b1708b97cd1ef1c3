/*
 * Unless LIVEMASTER_NO_ALLOCATION_COUNTER is set, replaces the global operator new and delete so
 * that ScopedAllocationCounter can count heap allocations per thread. Each scope takes a snapshot
 * of its thread's running total and arms counting while it lives. Nested scopes share the same
 * total.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    // Counting runs while this is above zero, so nested scopes keep it armed until the outermost
    // one ends.
    thread_local int armedScopes = 0;
    thread_local std::size_t allocations = 0;
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter()
    : countAtStart (allocations)
{
    ++armedScopes;
}
ScopedAllocationCounter::~ScopedAllocationCounter()
{
    --armedScopes;
}
std::size_t ScopedAllocationCounter::getCount() const noexcept
{
    // Allocations on this thread since construction, including those made while nested scopes were
    // alive.
    return allocations - countAtStart;
}

#if LIVEMASTER_NO_ALLOCATION_COUNTER
bool ScopedAllocationCounter::isAvailable() noexcept
{
    return false;
}
#else
bool ScopedAllocationCounter::isAvailable() noexcept
{
    return true;
}

namespace
{
    void* allocate (std::size_t size)
    {
        if (armedScopes > 0)
            ++allocations;

        // A zero-byte request still takes one byte, so new returns a distinct non-null pointer.
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (armedScopes > 0)
            ++allocations;

        const auto align = static_cast<std::size_t> (alignment);
        // aligned_alloc wants a size that is a multiple of the alignment: 10 bytes at alignment 32
        // rounds up to 32, and a size of 0 takes one alignment's worth.
        const auto rounded = (size + align - 1) / align * align;

        if (auto* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
            return p;

        throw std::bad_alloc();
    }
} // namespace

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size)
{
    return allocate (size);
}
void* operator new (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
void* operator new[] (std::size_t size, std::align_val_t alignment)
{
    return allocateAligned (size, alignment);
}
// std::free releases memory from both malloc and aligned_alloc, so every form of delete uses it.
void operator delete (void* p) noexcept
{
    std::free (p);
}
void operator delete[] (void* p) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept
{
    std::free (p);
}
#endif
