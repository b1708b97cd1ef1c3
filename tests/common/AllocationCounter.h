#pragma once

#include <cstddef>

// Counts heap allocations made on the calling thread while a scope is armed. The test binary
// replaces the global operator new to feed it.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();

    std::size_t getCount() const noexcept;

    // False in the sanitizer build, whose allocator is left in place.
    static bool isAvailable() noexcept;

private:
    std::size_t countAtStart;
};
