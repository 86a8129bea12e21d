/*
 * Replaces the global allocation functions so that each thread can count its own heap allocations
 * while an AllocationCounter is alive. Every operator new form ends in malloc or aligned_alloc,
 * and every delete form ends in free. The counting itself is a thread-local flag and a
 * thread-local tally. Outside sanitizer builds the count is taken in malloc, calloc and realloc,
 * which forward to glibc's internal entry points, so each operator new is counted once there; in
 * sanitizer builds allocate counts it instead.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// The framework's buffers take their memory from malloc, not operator new, so the
// malloc family is counted too (glibc's own entry points do the work) and operator
// new goes through it. Sanitizer builds bring their own allocator: there only
// operator new is counted.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
 #define SORVIL_COUNTS_MALLOC 1
#else
 #define SORVIL_COUNTS_MALLOC 0
#endif

namespace
{
// Per thread, so another thread's allocations never add to this thread's count; armed stays false
// until a counter is made on the thread.
thread_local bool armed = false;
thread_local size_t allocations = 0;

inline void countAllocation() noexcept
{
    if (armed)
        ++allocations;
}

void* allocate (std::size_t size)
{
   #if ! SORVIL_COUNTS_MALLOC
    countAllocation();
   #endif
    // operator new must return a distinct non-null pointer even for zero bytes, and malloc(0) may
    // return null, which would throw here; asking for one byte avoids that.
    if (size == 0)
        size = 1;
    if (void* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t align)
{
    countAllocation(); // aligned_alloc does not go through malloc
    auto alignment = static_cast<std::size_t> (align);
    // Rounds the size up to a multiple of the alignment: 10 bytes at alignment 16 becomes 16. A
    // size of 0 stays 0 and is then requested as one whole alignment.
    size = (size + alignment - 1) / alignment * alignment;
    if (void* p = std::aligned_alloc (alignment, size == 0 ? alignment : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

#if SORVIL_COUNTS_MALLOC
extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);

extern "C" void* malloc (size_t size) noexcept
{
    countAllocation();
    // Forwarding to __libc_malloc instead of malloc keeps this replacement from calling itself.
    return __libc_malloc (size);
}

extern "C" void* calloc (size_t count, size_t size) noexcept
{
    countAllocation();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, size_t size) noexcept
{
    countAllocation();
    return __libc_realloc (p, size);
}
#endif

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace sorvil::test
{
// Saves any enclosing counter's arming so that the destructor restores it. count is a difference
// from the running tally, so an outer counter also includes what an inner one saw.
AllocationCounter::AllocationCounter() : startCount (allocations), wasArmed (armed) { armed = true; }
AllocationCounter::~AllocationCounter() { armed = wasArmed; }
size_t AllocationCounter::count() const { return allocations - startCount; }
size_t threadAllocations() { return allocations; }
bool countsMalloc() { return SORVIL_COUNTS_MALLOC != 0; }
} // namespace sorvil::test
