#pragma once

#include <juce_events/juce_events.h>

#include <optional>

namespace sorvil
{
// The framework calls timers back on the message thread with its timer lock
// released, so stopping a timer from another thread does not wait for a callback
// in progress, and a host may destroy an instance on a thread of its own. An
// owner of timers holds one of these, declared before the timers so it outlives
// them, and calls hold() first in its destructor: the message thread then waits
// between two messages, where no timer callback runs, until the owner is gone.
class TimerTeardown
{
public:
    // The destroying thread. Does nothing on the message thread itself, or when no
    // message loop is there to answer.
    void hold();

private:
    std::optional<juce::MessageManagerLock> lock;
};
} // namespace sorvil
