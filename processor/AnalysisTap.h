#pragma once

#include <array>
#include <atomic>

namespace sorvil
{
// Hands one mono signal from the audio thread to the visualizer in 4096-sample
// blocks with a hop of 2048. The audio thread writes `block` only while `ready`
// is false; the reader copies `block`, then stores ready = false.
struct AnalysisTap
{
    static constexpr int size = 4096;
    static constexpr int hop = 2048;

    std::array<float, size> fifo {};
    int fifoIndex = 0;
    std::array<float, size> block {};
    std::atomic<bool> ready { false };

    // Audio thread.
    void push (float x) noexcept;
    // Preparation: restarts collecting. A block the reader may be copying
    // (ready still true) is left alone so it is never seen half-cleared.
    void clear() noexcept;
};
} // namespace sorvil
