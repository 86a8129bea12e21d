#pragma once

#include <array>
#include <vector>

// The benchmarks' material, without the framework, so a host with no JUCE in it
// (the LV2 benchmark) plays the same signal.
namespace sorvil::bench
{
constexpr double sampleRate = 48000.0;

// A few seconds of a stereo bass line (main) and a four-on-the-floor kick (key,
// its second channel a little quieter), so the ducker works about half of the time.
struct Material
{
    static constexpr int length = 192 * 1024; // about 4 s, a whole number of every benchmarked block

    Material();

    std::array<std::vector<float>, 2> bass;
    std::array<std::vector<float>, 2> kick;
};
} // namespace sorvil::bench
