#pragma once

#include "OutputDigest.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace sorvil::test
{
// Renders every case and expects its digest from the table, taken with the
// maths library digestsMathsLibrary names. With printVariable set in the
// environment it prints this build's digests to paste into the table instead,
// and the test is skipped.
template <typename Case, typename Render, typename Describe>
void expectDigests (const std::vector<Case>& cases, const std::vector<uint64_t>& digests, uint64_t digestsMathsLibrary,
                    const char* printVariable, Render render, Describe describe)
{
    if (std::getenv (printVariable) != nullptr)
    {
        std::printf ("maths library 0x%016llxull\n", (unsigned long long) mathsLibraryFingerprint());
        for (const auto& c : cases)
            std::printf ("        0x%016llxull, // %s\n", (unsigned long long) render (c), describe (c).c_str());
        GTEST_SKIP() << "printed the digests of this build";
    }

    ASSERT_EQ (cases.size(), digests.size());
    int differing = 0;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const bool same = render (cases[i]) == digests[i];
        EXPECT_TRUE (same) << describe (cases[i]);
        differing += same ? 0 : 1;
    }
    if (differing > 0 && mathsLibraryFingerprint() != digestsMathsLibrary)
        ADD_FAILURE() << "Note: this platform's maths library rounds differently from the one the digests were "
                         "taken with, which may account for the differences.";
}
} // namespace sorvil::test
