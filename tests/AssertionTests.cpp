// The test support's assertion routing: where the framework's assertions run, one
// that fires fails its test unless the test expects it.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/Assertions.h"

#include <juce_core/juce_core.h>

#include <thread>

namespace
{
void fireOnAnotherThread()
{
    std::thread ([] { jassertfalse; }).join();
}
} // namespace

using sorvil::test::ExpectAssertion;

TEST (Assertions, OneThatFiresFailsTheTestOnAnyThread)
{
    if (! sorvil::test::assertionsRun())
        GTEST_SKIP() << "assertions are compiled out of this build";

    EXPECT_NONFATAL_FAILURE (jassertfalse, "JUCE assertion failed at AssertionTests.cpp:");
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS (fireOnAnotherThread(), "JUCE assertion failed at AssertionTests.cpp:");
}

TEST (Assertions, AnExpectedOneIsCountedInsteadOfFailing)
{
    if (! sorvil::test::assertionsRun())
        GTEST_SKIP() << "assertions are compiled out of this build";

    ExpectAssertion anyFile;
    {
        ExpectAssertion thisFile ("AssertionTests.cpp");
        jassertfalse;
        fireOnAnotherThread();
        EXPECT_EQ (thisFile.count(), 2);
    }
    jassertfalse;
    EXPECT_EQ (anyFile.count(), 1); // the inner scope took the first two
}

TEST (Assertions, AnExpectedOneThatNeverFiresFailsTheTest)
{
    if (! sorvil::test::assertionsRun())
        GTEST_SKIP() << "assertions are compiled out of this build";

    EXPECT_NONFATAL_FAILURE ({ ExpectAssertion none; }, "expected an assertion, none fired");

    // A scope that names a file lets others pass to the scope around it.
    ExpectAssertion thisFile ("AssertionTests.cpp");
    EXPECT_NONFATAL_FAILURE (
        {
            ExpectAssertion elsewhere ("juce_Component.cpp");
            jassertfalse;
        },
        "expected an assertion in juce_Component.cpp, none fired");
    EXPECT_EQ (thisFile.count(), 1);
}
