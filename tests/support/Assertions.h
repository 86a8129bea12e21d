#pragma once

#include <string>

namespace sorvil::test
{
// True where the framework's assertions run (debug builds and the sanitizer builds).
// There an assertion that fires fails the test it fires in, on whatever thread.
bool assertionsRun();

// A scope in which the test provokes an assertion on purpose: assertions that fire
// meanwhile, on any thread, are counted instead of failing the test. Where
// assertions run, the scope fails the test if none fired. Give the source file
// the assertion sits in ("juce_AudioProcessor.cpp") to accept that file's only.
//
//     {
//         sorvil::test::ExpectAssertion expected ("juce_AudioProcessor.cpp");
//         processor.setPlayConfigDetails (...);
//     }
class ExpectAssertion
{
public:
    explicit ExpectAssertion (std::string sourceFile = {});
    ~ExpectAssertion();

    // Assertions this scope has taken so far.
    int count() const;

    ExpectAssertion (const ExpectAssertion&) = delete;
    ExpectAssertion& operator= (const ExpectAssertion&) = delete;

private:
    friend struct AssertionRouting;
    std::string sourceFile;
    int taken = 0;
};

// For the test main: watchAssertions() first, then finishWatchingAssertions() with
// the tests' result once the framework has shut down; it fails the run if an
// assertion fired outside any test. After that (the leak detector runs when
// main has returned) an assertion ends the process with a failure.
void watchAssertions();
int finishWatchingAssertions (int testResult);
} // namespace sorvil::test
