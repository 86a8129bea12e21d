/*
 * Counts heap allocations per thread by replacing the C library's malloc family with wrappers that
 * forward to the __libc_ entry points after passing their immediate caller to noteAllocation.
 * Counting happens only while the thread is armed. An AllocationScope snapshots the thread's
 * counters, clears its caller list and arms the thread, and its destructor restores the earlier
 * armed state. Caller addresses are checked against two code ranges found with dl_iterate_phdr:
 * the dynamic loader's range, whose allocations are ignored, and an optional watched library's
 * range, set by watchLibrary. Under address or thread sanitizers the wrappers are compiled out and
 * nothing is counted.
 */
#include "ConformanceAllocations.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include <dlfcn.h>
#include <link.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 // Sanitizer runtimes supply their own malloc, so the replacements below are left out and every
 // count stays zero.
 #define SORVIL_COUNT_ALLOCATIONS 0
#else
 #define SORVIL_COUNT_ALLOCATIONS 1
#endif

namespace
{
// Caps the recorded caller list, not the count: allocations past the 64th are still counted but
// their callers are not kept.
constexpr int maxCallers = 64;

// Trivial thread-locals of the executable live in static TLS: touching them
// never allocates, which matters inside malloc.
thread_local bool armed = false;
thread_local size_t allocations = 0;
thread_local void* callers[maxCallers];
thread_local int numCallers = 0;
thread_local size_t watchedAllocations = 0;
// SORVIL_TRAP_ALLOCATION=1 stops the process at the first counted allocation:
// run the suite under a debugger to see who allocated.
const bool trapOnAllocation = std::getenv ("SORVIL_TRAP_ALLOCATION") != nullptr;
// Half-open ranges [start, end); both zero means unset, and then within never matches, since no
// address is both >= 0 and < 0.
std::atomic<std::uintptr_t> watchedStart { 0 }, watchedEnd { 0 };
std::atomic<std::uintptr_t> loaderStart { 0 }, loaderEnd { 0 };

inline bool within (std::uintptr_t address, const std::atomic<std::uintptr_t>& start,
                    const std::atomic<std::uintptr_t>& end) noexcept
{
    return address >= start.load (std::memory_order_relaxed) && address < end.load (std::memory_order_relaxed);
}

inline void noteAllocation (void* caller) noexcept
{
    if (! armed)
        return;
    const auto address = reinterpret_cast<std::uintptr_t> (caller);
    // The dynamic loader sets up a loaded library's thread-local storage on a
    // thread's first touch: once per thread, and no fault of the library's.
    if (within (address, loaderStart, loaderEnd))
        return;
    ++allocations;
    if (trapOnAllocation)
        __builtin_trap();
    // Only the first 64 callers since the scope began are kept, in allocation order.
    if (numCallers < maxCallers)
        callers[numCallers++] = caller;
    // Only the immediate caller is tested, so an allocation made through operator new or another
    // library's wrapper is credited to that wrapper's library, not the watched one.
    if (within (address, watchedStart, watchedEnd))
        ++watchedAllocations;
}
} // namespace

#if SORVIL_COUNT_ALLOCATIONS
// The replacements hand every request to the C library's own allocator, so
// memory from either side may be freed by the other.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void* __libc_valloc (size_t);
void* __libc_pvalloc (size_t);
void __libc_free (void*);

// __builtin_return_address (0) is the address this wrapper returns to, which lies in whatever
// function called malloc.
void* malloc (size_t size) noexcept
{
    noteAllocation (__builtin_return_address (0));
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size) noexcept
{
    noteAllocation (__builtin_return_address (0));
    return __libc_calloc (count, size);
}

void* realloc (void* p, size_t size) noexcept
{
    noteAllocation (__builtin_return_address (0));
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size) noexcept
{
    noteAllocation (__builtin_return_address (0));
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size) noexcept
{
    noteAllocation (__builtin_return_address (0));
    return __libc_memalign (alignment, size);
}

// The request is noted before validation, so rejected calls count too; a bad alignment gives
// EINVAL and a failed allocation ENOMEM, and *result is written only on success.
int posix_memalign (void** result, size_t alignment, size_t size) noexcept
{
    noteAllocation (__builtin_return_address (0));
    if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void* valloc (size_t size) noexcept
{
    noteAllocation (__builtin_return_address (0));
    return __libc_valloc (size);
}

void* pvalloc (size_t size) noexcept
{
    noteAllocation (__builtin_return_address (0));
    return __libc_pvalloc (size);
}

// Frees are not counted: only requests for memory are.
void free (void* p) noexcept { __libc_free (p); }
}
#endif

namespace sorvil::conformance
{
namespace
{
// The executable segments of the first loaded library whose path passes the test.
template <typename Matches>
std::pair<std::uintptr_t, std::uintptr_t> codeRangeOf (Matches matches)
{
    // Reaches the callback through its void* argument, because the callback lambda captures
    // nothing and must convert to a plain function pointer.
    struct Search
    {
        Matches& matches;
        std::uintptr_t start = 0, end = 0;
    } search { matches };

    dl_iterate_phdr (
        [] (dl_phdr_info* info, size_t, void* data) {
            auto& s = *static_cast<Search*> (data);
            // Returning 0 for unnamed or non-matching objects lets dl_iterate_phdr move on to the
            // next one.
            if (info->dlpi_name == nullptr || ! s.matches (std::string (info->dlpi_name)))
                return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const auto& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0)
                    continue;
                const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                // Zero marks an unset start, and the result spans every executable loaded segment:
                // segments at base+0x1000 of size 0x2000 and at base+0x5000 of size 0x800 give
                // [base+0x1000, base+0x5800).
                s.start = s.start == 0 ? start : std::min (s.start, start);
                s.end = std::max (s.end, (std::uintptr_t) (start + segment.p_memsz));
            }
            // A nonzero return stops the iteration at the first matching object.
            return 1;
        },
        &search);
    return { search.start, search.end };
}

void findLoader()
{
    // A found range is reused by later scopes; if no loader matched, loaderEnd stays 0 and the
    // search runs again next time.
    if (loaderEnd.load() != 0)
        return;
    const auto [start, end] = codeRangeOf ([] (const std::string& path) { return path.find ("/ld-linux") != std::string::npos; });
    loaderStart = start;
    loaderEnd = end;
}
} // namespace

AllocationScope::AllocationScope() : startCount (allocations), startWatched (watchedAllocations), wasArmed (armed)
{
    // Runs before arming, so the search's own string allocations are not counted.
    findLoader();
    // Starts a fresh caller list, which also clears the list of any enclosing scope on the same
    // thread.
    numCallers = 0;
    armed = true;
}

// Restores rather than clears, so a nested scope leaves an outer one armed.
AllocationScope::~AllocationScope() { armed = wasArmed; }

size_t AllocationScope::count() const { return allocations - startCount; }
size_t AllocationScope::countFromWatchedLibrary() const { return watchedAllocations - startWatched; }

std::vector<std::string> AllocationScope::callerLibraries() const
{
    // dladdr, std::string and the vector may allocate; disarming first keeps those allocations out
    // of the counts, and the previous state is restored before returning.
    const auto wasOn = armed;
    armed = false;
    const auto n = numCallers;
    void* seen[maxCallers];
    std::copy (callers, callers + n, seen);

    std::vector<std::string> result;
    for (int i = 0; i < n; ++i)
    {
        Dl_info info {};
        std::string name = dladdr (seen[i], &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "?";
        // Keeps each library once, in order of first allocation; every unresolvable address shares
        // the single name "?".
        if (std::find (result.begin(), result.end(), name) == result.end())
            result.push_back (name);
    }
    armed = wasOn;
    return result;
}


bool watchLibrary (const std::string& pathPrefix)
{
    // rfind from position 0 can only match at the start of the path, so this is a prefix test.
    const auto [start, end] = codeRangeOf ([&] (const std::string& path) { return path.rfind (pathPrefix, 0) == 0; });
    watchedStart = start;
    watchedEnd = end;
    // With no matching library the range stays (0, 0), so this returns false and the watched count
    // stays zero.
    return end > start;
}

bool allocationCountingAvailable() { return SORVIL_COUNT_ALLOCATIONS != 0; }
} // namespace sorvil::conformance
