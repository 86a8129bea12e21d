#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// What the render's parts hand each other: audio block by block, and failures.
namespace sorvil::render
{
// The outcome of a step that can fail on bad input or a failing system: an empty
// message is success. Messages name the file and say what is wrong with it.
struct Failure
{
    juce::String message;
};

// Where the render pulls audio from, one block after the other.
class AudioSource
{
public:
    virtual ~AudioSource() = default;
    // The next numSamples frames into every channel of `block`; silence past the end.
    virtual bool read (juce::AudioBuffer<float>& block, int numSamples, Failure& failure) = 0;
};

// Where the render pushes its result, one block after the other.
class AudioSink
{
public:
    virtual ~AudioSink() = default;
    virtual bool write (const juce::AudioBuffer<float>& block, int start, int numSamples, Failure& failure) = 0;
};
} // namespace sorvil::render
