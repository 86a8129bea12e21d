#pragma once

#include <cstddef>

namespace sorvil::test
{
// Counts heap allocations made by the calling thread while a scope is alive.
// Works through the replaced global operator new of the test executables.
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    size_t count() const;

private:
    size_t startCount;
    bool wasArmed;
};

// Allocations of this thread since its counter was first armed.
size_t threadAllocations();
} // namespace sorvil::test
