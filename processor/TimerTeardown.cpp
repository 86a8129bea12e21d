#include "TimerTeardown.h"

namespace sorvil
{
void TimerTeardown::hold()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    // Without a manager no timer runs; once its loop was told to stop, nothing
    // would answer the lock, so waiting would never end.
    if (messageManager == nullptr || messageManager->hasStopMessageBeenSent()
        || messageManager->currentThreadHasLockedMessageManager() || lock.has_value())
        return;
    lock.emplace();
}
} // namespace sorvil
