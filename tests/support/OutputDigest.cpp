/*
 * Feeds the bit patterns of many exp, log, pow, tan and log10 results, in double and float, into
 * one digest, so any change in library rounding changes the value.
 */
#include "OutputDigest.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace sorvil::test
{
uint64_t mathsLibraryFingerprint()
{
    constexpr double pi = juce::MathConstants<double>::pi;
    Digest digest;
    constexpr int points = 200000;
    for (int i = 0; i < points; ++i)
    {
        // Cell midpoints: u runs from 0.0000025 to 0.9999975 and never reaches 0, so log10 (u)
        // stays finite.
        const double u = (i + 0.5) / points;
        const double doubles[] = { std::exp (-40.0 + 45.0 * u), std::log (std::pow (10.0, -15.0 + 45.0 * u)),
                                   std::pow (0.01, 100.0 * u), std::tan (pi * 0.45 * u) };
        const float floats[] = { std::pow (10.0f, (float) (-100.0 + 112.0 * u) / 20.0f), std::log10 ((float) u) };
        digest.add (doubles, sizeof (doubles));
        digest.add (floats, sizeof (floats));
    }
    return digest.value;
}
} // namespace sorvil::test
