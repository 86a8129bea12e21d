#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace sorvil::render
{
// A short bass line (stereo) and the kick that keys it (mono, four on the floor),
// synthesised at the given rate.
struct DemoSignal
{
    juce::AudioBuffer<float> bass;
    juce::AudioBuffer<float> kick;
};

inline constexpr double demoSampleRate = 48000.0;
inline constexpr double demoTempoBpm = 120.0;
inline constexpr int demoBars = 4;

DemoSignal makeDemoSignal (double sampleRate = demoSampleRate);
} // namespace sorvil::render
