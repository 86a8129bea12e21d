#pragma once

#include <algorithm>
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
    void push (float x) noexcept { pushEach (1, [x] (int) { return x; }); }
    // Audio thread: sampleAt (0) ... sampleAt (n - 1), a stretch at a time.
    template <typename SampleAt>
    void pushEach (int n, SampleAt sampleAt) noexcept
    {
        for (int i = 0; i < n;)
        {
            if (fifoIndex == size)
                publishAndShift();
            const int count = std::min (n - i, size - fifoIndex);
            float* const out = fifo.data() + fifoIndex;
            for (int j = 0; j < count; ++j)
                out[j] = sampleAt (i + j);
            fifoIndex += count;
            i += count;
        }
    }
    // Preparation: restarts collecting. A block the reader may be copying
    // (ready still true) is left alone so it is never seen half-cleared.
    void clear() noexcept;

private:
    // A full fifo: offers it to the reader if it took the last block, then keeps
    // the newer half.
    void publishAndShift() noexcept;
};
} // namespace sorvil
