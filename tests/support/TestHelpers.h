#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <functional>

namespace sorvil::test
{
// Runs the message loop until the predicate holds or the time is up.
bool pumpMessagesUntil (const std::function<bool()>& predicate, int timeoutMs = 2000);

// A fresh, empty folder under the system's temporary folder, removed again on destruction.
struct TemporaryFolder
{
    TemporaryFolder();
    ~TemporaryFolder();
    juce::File folder;
};

bool allFinite (const juce::AudioBuffer<float>& buffer);
} // namespace sorvil::test
