#include "TestHelpers.h"

#include "host/MessageLoop.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace sorvil::test
{
bool pumpMessagesUntil (const std::function<bool()>& predicate, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! predicate())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        host::runMessageLoopFor (5);
    }
    return true;
}

// mkdtemp picks and creates the name in one step: test processes running side by
// side (ctest -j, several checkouts) can never share, and then delete, a folder.
TemporaryFolder::TemporaryFolder()
{
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("sorvil-test-XXXXXX")
                       .getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) != nullptr)
        folder = juce::File (pattern);
}

TemporaryFolder::~TemporaryFolder() { folder.deleteRecursively(); }

bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (ch, i)))
                return false;
    return true;
}
} // namespace sorvil::test
