#pragma once

#include "../../processor/PluginProcessor.h"

#include <array>
#include <atomic>

namespace sorvil::ui
{
inline constexpr int historySize = SorvilAudioProcessor::grRingSize;

// Gain reductions in dB, oldest first.
using GainReductionHistory = std::array<float, historySize>;

// Copies the audio thread's ring, oldest entry first. Message thread; the write
// index is read once (acquire), so every entry it covers is complete. The audio
// thread may overwrite the oldest entry meanwhile: the copy need not be exact.
void copyGainReductionRing (const std::array<std::atomic<float>, historySize>& ring,
                            const std::atomic<int>& writeIndex,
                            GainReductionHistory& out) noexcept;
} // namespace sorvil::ui
