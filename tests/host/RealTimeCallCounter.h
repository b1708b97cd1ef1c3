#pragma once

#include <cstddef>

// Counts heap allocations (the malloc family, which operator new also reaches) and lock calls
// (pthread mutex and read-write lock acquisitions and semaphore waits) made on the calling thread
// while a scope is armed. The test executable interposes those symbols for every library in the
// process, the loaded plug-in bundle included.
class ScopedRealTimeCallCounter
{
public:
    ScopedRealTimeCallCounter() noexcept;
    ~ScopedRealTimeCallCounter();

    std::size_t getAllocations() const noexcept;
    std::size_t getLocks() const noexcept;

    ScopedRealTimeCallCounter (const ScopedRealTimeCallCounter&) = delete;
    ScopedRealTimeCallCounter& operator= (const ScopedRealTimeCallCounter&) = delete;

private:
    std::size_t allocationsAtStart, locksAtStart;
};
