#pragma once

#include "RegularFileInputStream.h"
#include "SampleDecoder.h"
#include "processor/RegularFile.h"
#include "render/BlockIo.h"

#include <memory>

namespace sorvil::render
{
// The highest sample rate an input may have: the highest hosts run plug-ins at.
// The pre-roll and the lookahead's delay grow with the rate, so a header's rate
// beyond it would decide the render's time and memory, not the audio.
inline constexpr double highestSampleRate = 768000.0;

// A sample rate the render takes, for messages, in whole hertz ("48000 Hz").
juce::String describeSampleRate (double hertz);

struct AudioFileHeader;

// One input of the render (main or key audio): checked when it is opened, then read
// block by block. It must be a regular file (or a link to one) holding WAV or AIFF
// audio, mono or stereo, in a sample format that decodes exactly, at a whole rate
// from 1 Hz to highestSampleRate, with every frame its header promises (where the
// header holds a writer's placeholders, the frames its data holds). Only its
// format and sample-data chunks are read.
class AudioFileInput : public AudioSource
{
public:
    // `role` names the input in messages, e.g. "main audio".
    static std::unique_ptr<AudioFileInput> open (const SystemPath& path, const juce::String& role, Failure& failure);

    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }
    juce::int64 getLengthInSamples() const noexcept { return length; }
    FileIdentity getIdentity() const noexcept { return source.getIdentity(); }
    // Empty, or one line that names the file and says how it was read where its
    // header could not say (sizes its writer never filled in).
    const juce::String& getNote() const noexcept { return note; }

    // `block` has getNumChannels() channels. Allocates nothing.
    bool read (juce::AudioBuffer<float>& block, int numSamples, Failure& failure) override;

private:
    AudioFileInput (const SystemPath& path, const juce::String& role);
    bool check (Failure& failure);
    bool fillBuffer (Failure& failure);
    juce::String describe (const juce::String& what) const;
    void fail (Failure& failure, const juce::String& what) const;
    juce::String describePlaceholders (const AudioFileHeader& header) const;

    const SystemPath path;
    const juce::String role;
    RegularFile source;
    RegularFileInputStream stream { source };
    SampleDecoder decoder;
    int numChannels = 0;
    double sampleRate = 0.0;
    juce::int64 dataOffset = 0; // of the first sample
    juce::int64 length = 0;     // in frames
    juce::int64 position = 0;   // the next frame to deliver
    juce::String note;

    // Sample bytes read ahead: frames [bufferStart, bufferStart + bufferedFrames).
    juce::HeapBlock<char> buffer;
    int bufferCapacity = 0; // in frames
    juce::int64 bufferStart = 0;
    int bufferedFrames = 0;
};
} // namespace sorvil::render
