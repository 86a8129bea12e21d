#include "MessageLoop.h"

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include <poll.h>

#include <vector>

namespace sorvil::host
{
void runMessageLoopFor (int milliseconds)
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());

    // The same calls a VST3 host's run loop makes: wait on every descriptor the
    // framework registered (its message queue, the X connection), then dispatch.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, milliseconds);
    std::vector<pollfd> descriptors;
    for (;;)
    {
        descriptors.clear();
        for (auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            descriptors.push_back ({ fd, POLLIN, 0 });

        const auto now = juce::Time::getMillisecondCounter();
        const auto wait = now < end ? (int) (end - now) : 0;
        if (poll (descriptors.data(), descriptors.size(), wait) > 0)
            for (const auto& d : descriptors)
                if (d.revents != 0)
                    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (d.fd);

        if (juce::Time::getMillisecondCounter() >= end)
            return;
    }
}
} // namespace sorvil::host
