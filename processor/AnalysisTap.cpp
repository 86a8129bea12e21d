#include "AnalysisTap.h"

#include <algorithm>

namespace sorvil
{
void AnalysisTap::publishAndShift() noexcept
{
    if (! ready.load (std::memory_order_acquire))
    {
        block = fifo;
        ready.store (true, std::memory_order_release);
    }
    std::copy (fifo.begin() + hop, fifo.end(), fifo.begin());
    fifoIndex = size - hop;
}

void AnalysisTap::clear() noexcept
{
    fifo.fill (0.0f);
    fifoIndex = 0;
    // A published block may be in the reader's hands: leave it whole. The reader
    // takes it and clears `ready`; collecting starts from zero either way.
    if (! ready.load (std::memory_order_acquire))
        block.fill (0.0f);
}
} // namespace sorvil
