#pragma once

#include <array>
#include <atomic>

namespace sorvil::ui
{
// Entries of the processor's gain-reduction ring, one per processed block.
inline constexpr int historySize = 600;

// Gain reductions in dB, oldest first.
using GainReductionHistory = std::array<float, historySize>;

// Copies the audio thread's ring, oldest entry first. Message thread; the write
// index is read once (acquire), so every entry it covers is complete. The audio
// thread may overwrite the oldest entry meanwhile: the copy need not be exact.
void copyGainReductionRing (const std::array<std::atomic<float>, historySize>& ring,
                            const std::atomic<int>& writeIndex,
                            GainReductionHistory& out) noexcept;
} // namespace sorvil::ui
