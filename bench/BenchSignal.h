#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace sorvil::bench
{
constexpr double sampleRate = 48000.0;

// A few seconds of a stereo bass line (main) and a mono four-on-the-floor kick
// (key), so the ducker works about half of the time.
struct MixedSignal
{
    MixedSignal();

    // Copies the next block of the bass into main (2 channels) and points key at
    // the matching block of the kick, wrapping around at the end.
    void nextBlock (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& keyView);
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
