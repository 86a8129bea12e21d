/*
 * Turns framework assertion reports into test results. The logger that watchAssertions installs
 * catches messages carrying the assertion prefix and passes the file:line after it to one routing
 * object. The routing first offers the report to the open ExpectAssertion scopes, innermost first,
 * and the matching scope counts it. Otherwise it prints the report, then adds a gtest failure
 * inside a test, flags it outside one, or exits the process once finishWatchingAssertions has run.
 * Scopes register and unregister under the routing's mutex, so reports from any thread see the
 * same list.
 */
#include "Assertions.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #include <sanitizer/common_interface_defs.h>
 #define SORVIL_PRINTS_STACKS 1
#else
 #define SORVIL_PRINTS_STACKS 0
#endif
#if defined(__SANITIZE_ADDRESS__)
 #include <sanitizer/lsan_interface.h>
#endif

namespace sorvil::test
{
namespace
{
// How the framework reports a failed jassert through juce::Logger: this, then "file:line".
constexpr const char* assertionPrefix = "JUCE Assertion failure in ";

// Drops the line number, so "juce_AudioProcessor.cpp:120" gives "juce_AudioProcessor.cpp". Without
// a colon, rfind returns npos and the whole string is kept.
std::string fileOf (const std::string& where) { return where.substr (0, where.rfind (':')); }

void printStack()
{
   #if SORVIL_PRINTS_STACKS
    __sanitizer_print_stack_trace();
   #endif
}
} // namespace

struct AssertionRouting
{
    // Never destroyed: the leak detector reports from static destructors.
    static AssertionRouting& get()
    {
        static auto* routing = new AssertionRouting();
        return *routing;
    }

    // Any thread. Counts the assertion for the innermost scope that expects it.
    bool takeExpected (const std::string& where)
    {
        std::lock_guard<std::mutex> hold (lock);
        // Walks from the back because scopes are pushed as they open, so the most recently opened
        // matching scope takes the report; an empty sourceFile accepts any file.
        for (auto it = expected.rbegin(); it != expected.rend(); ++it)
        {
            if ((*it)->sourceFile.empty() || (*it)->sourceFile == fileOf (where))
            {
                ++(*it)->taken;
                return true;
            }
        }
        return false;
    }

    // Any thread.
    void fired (const std::string& where)
    {
        if (takeExpected (where))
            return;

        std::fprintf (stderr, "JUCE assertion failed at %s\n", where.c_str());
        printStack(); // sanitizer builds only

        // Set by finishWatchingAssertions; from then on no test can record a failure, so the
        // process ends with a failure status instead.
        if (mainFinished)
        {
            std::fprintf (stderr, "after the tests ended, where the framework checks for leaks: its report is above\n");
           #if defined(__SANITIZE_ADDRESS__)
            __lsan_do_leak_check(); // where the leaked objects came from, before exiting skips it
           #endif
            std::_Exit (EXIT_FAILURE);
        }

        // Outside a running test the report is only flagged, and finishWatchingAssertions later
        // turns that flag into a failed run.
        if (::testing::UnitTest::GetInstance()->current_test_info() != nullptr)
            ADD_FAILURE() << "JUCE assertion failed at " << where
                          << " (a test that provokes it on purpose wraps it in sorvil::test::ExpectAssertion)";
        else
            firedOutsideTests = true;
    }

    std::mutex lock;
    std::vector<ExpectAssertion*> expected; // innermost last
    std::atomic<bool> firedOutsideTests { false };
    std::atomic<bool> mainFinished { false };
};

namespace
{
class AssertionLogger final : public juce::Logger
{
    void logMessage (const juce::String& message) override
    {
        // Messages without the prefix still reach the debug output, so ordinary logging is kept.
        if (message.startsWith (assertionPrefix))
            AssertionRouting::get().fired (message.substring ((int) std::strlen (assertionPrefix)).toStdString());
        else
            juce::Logger::outputDebugString (message);
    }
};
} // namespace

bool assertionsRun() { return JUCE_LOG_ASSERTIONS != 0; }

ExpectAssertion::ExpectAssertion (std::string file) : sourceFile (std::move (file))
{
    auto& routing = AssertionRouting::get();
    std::lock_guard<std::mutex> hold (routing.lock);
    routing.expected.push_back (this);
}

ExpectAssertion::~ExpectAssertion()
{
    auto& routing = AssertionRouting::get();
    {
        std::lock_guard<std::mutex> hold (routing.lock);
        // Erases this exact scope rather than the last one, so scopes that end out of order leave
        // the others registered. The constructor's push_back guarantees that find succeeds.
        routing.expected.erase (std::find (routing.expected.begin(), routing.expected.end(), this));
    }
    // A scope can fail for a missing assertion only where assertions run; in builds without them,
    // a scope that saw nothing passes.
    if (assertionsRun() && taken == 0)
        ADD_FAILURE() << "expected an assertion" << (sourceFile.empty() ? "" : " in " + sourceFile) << ", none fired";
}

int ExpectAssertion::count() const
{
    std::lock_guard<std::mutex> hold (AssertionRouting::get().lock);
    return taken;
}

void watchAssertions()
{
    // Stays the current logger for good: assertions still report while statics are destroyed.
    static auto* logger = new AssertionLogger();
    juce::Logger::setCurrentLogger (logger);
}

int finishWatchingAssertions (int testResult)
{
    auto& routing = AssertionRouting::get();
    routing.mainFinished = true;
    if (routing.firedOutsideTests)
    {
        std::fprintf (stderr, "a JUCE assertion fired outside any test (see above)\n");
        // Keeps a failing test result as it is and turns a passing one into EXIT_FAILURE.
        return testResult != 0 ? testResult : EXIT_FAILURE;
    }
    return testResult;
}
} // namespace sorvil::test
