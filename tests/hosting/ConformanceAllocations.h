#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sorvil::conformance
{
// Counts the heap allocations the calling thread makes while the scope lives.
//
// The conformance executable replaces the C library's malloc family, which
// every loaded library resolves to (the executable comes first in the global
// lookup order). That covers the plug-in binary's own allocations: JUCE's
// containers call malloc directly and operator new ends in malloc too.
class AllocationScope
{
public:
    AllocationScope();
    ~AllocationScope();

    size_t count() const;

    // Allocations called directly from the watched library (see watchLibrary).
    size_t countFromWatchedLibrary() const;

    // The libraries (file paths) that made the first 64 allocations, as far as
    // the immediate callers of malloc tell.
    std::vector<std::string> callerLibraries() const;

    AllocationScope (const AllocationScope&) = delete;
    AllocationScope& operator= (const AllocationScope&) = delete;

private:
    size_t startCount, startWatched;
    bool wasArmed;
};

// Notes which allocations come straight from the loaded library whose path
// starts with this prefix. False when no such library is loaded.
bool watchLibrary (const std::string& pathPrefix);

// False in builds whose sanitizer owns malloc: then nothing is counted.
bool allocationCountingAvailable();
} // namespace sorvil::conformance
