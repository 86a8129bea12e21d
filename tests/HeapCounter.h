#pragma once

// Heap allocations of the calling thread: operator new through the support
// library's counter, and malloc, calloc and realloc, which the framework's own
// buffers use (a juce::MidiMessage copy of a long event, for one). Include this
// in exactly one source file of a test executable: it replaces the C allocation
// functions. Sanitizer builds bring their own allocator; there only operator new
// is counted (countsMalloc is false). Zero means none; other counts are not exact
// (an operator new that takes its memory from malloc counts twice).

#include "support/AllocationCounter.h"

#include <cstddef>

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #define SORVIL_HEAP_COUNTER_SEES_MALLOC 1
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

namespace sorvil::test::heap
{
inline thread_local bool armed = false;
inline thread_local size_t calls = 0;
} // namespace sorvil::test::heap

extern "C" void* malloc (size_t size) noexcept
{
    sorvil::test::heap::calls += sorvil::test::heap::armed ? 1 : 0;
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size) noexcept
{
    sorvil::test::heap::calls += sorvil::test::heap::armed ? 1 : 0;
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, size_t size) noexcept
{
    sorvil::test::heap::calls += sorvil::test::heap::armed ? 1 : 0;
    return __libc_realloc (p, size);
}
#else
 #define SORVIL_HEAP_COUNTER_SEES_MALLOC 0
#endif

namespace sorvil::test
{
class HeapCounter
{
public:
    static constexpr bool countsMalloc = SORVIL_HEAP_COUNTER_SEES_MALLOC != 0;

    HeapCounter()
    {
       #if SORVIL_HEAP_COUNTER_SEES_MALLOC
        wasArmed = heap::armed;
        startCalls = heap::calls;
        heap::armed = true;
       #endif
    }

    ~HeapCounter()
    {
       #if SORVIL_HEAP_COUNTER_SEES_MALLOC
        heap::armed = wasArmed;
       #endif
    }

    size_t count() const
    {
       #if SORVIL_HEAP_COUNTER_SEES_MALLOC
        return newCounter.count() + (heap::calls - startCalls);
       #else
        return newCounter.count();
       #endif
    }

private:
    AllocationCounter newCounter;
    size_t startCalls = 0;
    bool wasArmed = false;
};
} // namespace sorvil::test
