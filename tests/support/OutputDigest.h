#pragma once

#include <cstddef>
#include <cstdint>

namespace sorvil::test
{
// FNV-1a over bit patterns: equal digests mean equal bits, sample for sample.
struct Digest
{
    void add (const void* data, size_t bytes)
    {
        const auto* p = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < bytes; ++i)
            value = (value ^ p[i]) * 0x100000001b3ull;
    }

    uint64_t value = 0xcbf29ce484222325ull;
};

// Digests of output taken with one maths library: another one (or the same one
// choosing other code for another processor) may round some logarithms,
// exponentials or tangents differently, which could change output bits for
// reasons outside the code under test. This digest of its results tells a
// failure so.
uint64_t mathsLibraryFingerprint();
} // namespace sorvil::test
