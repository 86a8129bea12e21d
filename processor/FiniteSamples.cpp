#include "FiniteSamples.h"

#include <cmath>
#include <limits>

namespace sorvil
{
namespace
{
// False for NaN and for either infinity.
bool isFinite (float x) noexcept { return std::abs (x) <= std::numeric_limits<float>::max(); }

bool hasNonFinite (const float* data, int n) noexcept
{
    // A fixed number of independent lanes, which the compiler turns into vector
    // operations without a chain from one sample to the next.
    constexpr int lanes = 8;
    int found[lanes] {};
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        for (int k = 0; k < lanes; ++k)
            found[k] |= isFinite (data[i + k]) ? 0 : 1;

    int any = 0;
    for (int k = 0; k < lanes; ++k)
        any |= found[k];
    for (; i < n; ++i)
        any |= isFinite (data[i]) ? 0 : 1;
    return any != 0;
}
} // namespace

bool silenceNonFinite (juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
{
    // Read first: the common case writes nothing.
    bool found = false;
    for (int ch = 0; ch < channels && ! found; ++ch)
        found = hasNonFinite (buffer.getReadPointer (ch), n);
    if (! found)
        return false;

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            if (! isFinite (data[i]))
                data[i] = 0.0f;
    }
    return true;
}
} // namespace sorvil
