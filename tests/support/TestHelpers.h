#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace sorvil::test
{
// How long a test waits for what a timer or the message thread does before it
// gives up: generous, as a loaded machine may take far longer than usual.
constexpr int waitTimeoutMs = 2000;

// Runs the message loop until the predicate holds or the time is up.
bool pumpMessagesUntil (const std::function<bool()>& predicate, int timeoutMs = waitTimeoutMs);

// A fresh, empty folder under the system's temporary folder, removed again on destruction.
struct TemporaryFolder
{
    TemporaryFolder();
    ~TemporaryFolder();
    juce::File folder;
};

bool allFinite (const juce::AudioBuffer<float>& buffer);
} // namespace sorvil::test
