#pragma once

#include <cstddef>

namespace sorvil::test
{
// Counts heap allocations made by the calling thread while a scope is alive:
// operator new, and the malloc family outside sanitizer builds (which bring their
// own allocator). Works through replaced allocation functions in the test executables.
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

// False in sanitizer builds, where only operator new is counted.
bool countsMalloc();
} // namespace sorvil::test
