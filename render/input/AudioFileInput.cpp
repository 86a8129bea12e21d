#include "AudioFileInput.h"

#include "AudioFileHeader.h"

#include <cmath>
#include <cstdio>

namespace sorvil::render
{
namespace
{
constexpr int readBufferBytes = 256 * 1024;
constexpr int walkBufferBytes = 16 * 1024; // chunk headers, read while walking
constexpr int maxChannels = 2;

bool isUsableRate (double rate) { return rate >= 1.0 && rate == std::floor (rate); }
} // namespace

juce::String describeSampleRate (double hertz)
{
    // Whole hertz as any real file gives them; an AIFF exponent far out of range
    // (up to infinity) compactly.
    char text[32];
    if (std::abs (hertz) < 1.0e18)
        std::snprintf (text, sizeof (text), "%.0f", std::trunc (hertz));
    else
        std::snprintf (text, sizeof (text), "%.3g", hertz);
    return juce::String (text) + " Hz";
}

AudioFileInput::AudioFileInput (const SystemPath& p, const juce::String& r) : path (p), role (r), source (p) {}

std::unique_ptr<AudioFileInput> AudioFileInput::open (const SystemPath& path, const juce::String& role, Failure& failure)
{
    std::unique_ptr<AudioFileInput> input (new AudioFileInput (path, role));
    if (! input->check (failure))
        return nullptr;
    return input;
}

void AudioFileInput::fail (Failure& failure, const juce::String& what) const
{
    failure.message = role + " file " + what + ": " + path.describe();
}

bool AudioFileInput::check (Failure& failure)
{
    if (! source.isOpen())
    {
        fail (failure, source.describeProblem());
        return false;
    }

    juce::String problem;
    juce::BufferedInputStream walk (stream, walkBufferBytes);
    const auto header = readAudioFileHeader (walk, problem);
    if (stream.hasFailed())
    {
        fail (failure, stream.describeFailure());
        return false;
    }
    if (! header)
    {
        fail (failure, problem);
        return false;
    }
    if (header->numChannels < 1 || header->numChannels > maxChannels)
    {
        fail (failure, "has " + juce::String (header->numChannels) + " channels; mono or stereo is needed");
        return false;
    }
    if (header->unsupportedFormat.isNotEmpty())
    {
        fail (failure, "holds " + header->unsupportedFormat
                           + ", which cannot be read exactly; 8, 16, 24 or 32-bit integer or 32-bit floating-point"
                             " samples can");
        return false;
    }
    if (header->framesPresent < header->framesPromised)
    {
        fail (failure, "ends early: its header promises " + juce::String (header->framesPromised) + " frames, the file holds "
                           + juce::String (header->framesPresent));
        return false;
    }
    if (header->dataRunsPastEnd)
    {
        const auto chunk = header->kind == AudioFileHeader::Kind::wav ? "an audio data chunk" : "a sound data chunk";
        fail (failure, juce::String ("has ") + chunk + " that runs past the end of the file");
        return false;
    }
    if (! isUsableRate (header->sampleRate))
    {
        fail (failure, "has a sample rate that cannot be used (" + describeSampleRate (header->sampleRate) + ")");
        return false;
    }
    if (header->sampleRate > highestSampleRate)
    {
        fail (failure, "has a sample rate of " + describeSampleRate (header->sampleRate) + ", above the highest the render takes ("
                           + describeSampleRate (highestSampleRate) + ")");
        return false;
    }

    numChannels = (int) header->numChannels;
    sampleRate = header->sampleRate;
    dataOffset = header->dataOffset;
    length = (juce::int64) header->framesPromised;
    decoder = SampleDecoder (header->encoding, numChannels);
    bufferCapacity = readBufferBytes / decoder.getBytesPerFrame();
    buffer.malloc ((size_t) bufferCapacity * (size_t) decoder.getBytesPerFrame());
    return true;
}

bool AudioFileInput::fillBuffer (Failure& failure)
{
    const auto frames = (int) juce::jmin ((juce::int64) bufferCapacity, length - position);
    const auto bytes = frames * decoder.getBytesPerFrame();
    stream.setPosition (dataOffset + position * decoder.getBytesPerFrame());
    if (stream.read (buffer.get(), bytes) != bytes)
    {
        fail (failure, stream.hasFailed() ? stream.describeFailure() : juce::String ("could not be read"));
        return false;
    }
    bufferStart = position;
    bufferedFrames = frames;
    return true;
}

bool AudioFileInput::read (juce::AudioBuffer<float>& block, int numSamples, Failure& failure)
{
    jassert (block.getNumChannels() == getNumChannels() && numSamples <= block.getNumSamples());
    const int fromFile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, length - position);
    for (int done = 0; done < fromFile;)
    {
        if (position == bufferStart + bufferedFrames && ! fillBuffer (failure))
            return false;
        const auto offset = (int) (position - bufferStart);
        const int frames = juce::jmin (fromFile - done, bufferedFrames - offset);
        decoder.decode (buffer.get() + (size_t) offset * (size_t) decoder.getBytesPerFrame(), block, done, frames);
        done += frames;
        position += frames;
    }
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        block.clear (ch, fromFile, numSamples - fromFile);
    return true;
}
} // namespace sorvil::render
