#pragma once

#include <cstdint>

// Counts heap allocations through the global operator new, which the test
// binary replaces (AllocationCounter.cpp). Counts are per thread, so work on
// other threads does not disturb a measurement.
class AllocationCounter
{
public:
    // Allocations made by the calling thread since it started.
    static std::int64_t allocationsOnThisThread() noexcept;

    // Measures the allocations of the calling thread from construction on.
    class Scope
    {
    public:
        Scope() noexcept : start(allocationsOnThisThread()) {}
        std::int64_t allocations() const noexcept { return allocationsOnThisThread() - start; }

    private:
        std::int64_t start;
    };
};
