/*
 * Unrolls the processor's gain-reduction ring into a linear history, oldest first, for the
 * duck-curve lane to draw.
 */
#include "GainReductionHistory.h"

#include "../../processor/PluginProcessor.h"

namespace sorvil::ui
{
static_assert (historySize == SorvilAudioProcessor::grRingSize, "one history entry per ring entry");

void copyGainReductionRing (const std::array<std::atomic<float>, historySize>& ring,
                            const std::atomic<int>& writeIndex,
                            GainReductionHistory& out) noexcept
{
    // The double modulo maps any index, even a negative one, into 0..historySize-1; the copy
    // starts at w, so for w = 598 it reads ring[598], ring[599], then ring[0] onward.
    const auto w = ((writeIndex.load (std::memory_order_acquire) % historySize) + historySize) % historySize;
    for (int k = 0; k < historySize; ++k)
        out[(size_t) k] = ring[(size_t) ((w + k) % historySize)].load (std::memory_order_relaxed);
}
} // namespace sorvil::ui
