#pragma once

#include "BenchMaterial.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace sorvil::bench
{
// The material in the framework's buffers, played block by block.
struct MixedSignal
{
    MixedSignal();

    // Copies the next block of the bass into main (2 channels) and points key at
    // the matching block of the kick (1 or 2 channels), wrapping around at the end.
    void nextBlock (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& keyView, int keyChannels = 1);
    // Copies bass and kick into one buffer laid out as a host hands it over:
    // main channels 0 and 1, the key in channel 2.
    void nextHostBlock (juce::AudioBuffer<float>& buffer);

    juce::AudioBuffer<float> bass;
    juce::AudioBuffer<float> kick;
    int position = 0;

private:
    int advance (int numSamples);
};
} // namespace sorvil::bench
