#pragma once

#include "BlockIo.h"
#include "FileStreams.h"
#include "processor/RegularFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace sorvil::render
{
// One input of the render (main or key audio): checked when it is opened, then read
// block by block. It must be a regular file (or a link to one) holding WAV or AIFF
// audio, mono or stereo, in a sample format the reader decodes exactly, with every
// frame its header promises.
class AudioFileInput : public AudioSource
{
public:
    // `role` names the input in messages, e.g. "main audio".
    static std::unique_ptr<AudioFileInput> open (const juce::File& file, const juce::String& role, Failure& failure);

    int getNumChannels() const noexcept { return (int) reader->numChannels; }
    double getSampleRate() const noexcept { return reader->sampleRate; }
    juce::int64 getLengthInSamples() const noexcept { return reader->lengthInSamples; }
    FileIdentity getIdentity() const noexcept { return source.getIdentity(); }

    // `block` has getNumChannels() channels.
    bool read (juce::AudioBuffer<float>& block, int numSamples, Failure& failure) override;

private:
    AudioFileInput (const juce::File& file, const juce::String& role);
    bool check (Failure& failure);
    void fail (Failure& failure, const juce::String& what) const;

    const juce::File file;
    const juce::String role;
    RegularFile source;
    RegularFileInputStream* stream = nullptr; // owned by the reader, under its buffer
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::int64 position = 0;
};
} // namespace sorvil::render
