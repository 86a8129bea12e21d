/*
 * Opens one render input and serves it block by block. open builds the object and keeps it only if
 * check passes: check reads the header through its own stream over the same RegularFile and
 * refuses bad channel counts, undecodable samples and early ends before the framework's reader is
 * built over a second, buffered stream. The reader's view must match the header's, or the input is
 * refused. read then copies frames from the current position and pads past the file's end with
 * silence.
 */
#include "AudioFileInput.h"

#include "AudioFileHeader.h"

#include <cmath>

namespace sorvil::render
{
namespace
{
constexpr int readBufferBytes = 256 * 1024;
constexpr int maxChannels = 2;

// The stream is handed over with ownership; on success the reader owns it.
juce::AudioFormatReader* createReader (AudioFileHeader::Kind kind, juce::InputStream* stream)
{
    if (kind == AudioFileHeader::Kind::aiff)
        return juce::AiffAudioFormat().createReaderFor (stream, true);
    return juce::WavAudioFormat().createReaderFor (stream, true);
}
} // namespace

AudioFileInput::AudioFileInput (const juce::File& f, const juce::String& r) : file (f), role (r), source (f) {}

std::unique_ptr<AudioFileInput> AudioFileInput::open (const juce::File& file, const juce::String& role, Failure& failure)
{
    // The constructor is private, so every object in use has passed check.
    std::unique_ptr<AudioFileInput> input (new AudioFileInput (file, role));
    if (! input->check (failure))
        return nullptr;
    return input;
}

void AudioFileInput::fail (Failure& failure, const juce::String& what) const
{
    // Reads as, for example, "main audio file ends early: ...: " followed by the path.
    failure.message = role + " file " + what + ": " + file.getFullPathName();
}

bool AudioFileInput::check (Failure& failure)
{
    if (! source.isOpen())
    {
        fail (failure, source.describeProblem());
        return false;
    }

    juce::String problem;
    RegularFileInputStream headerStream (source);
    const auto header = readAudioFileHeader (headerStream, problem);
    // A read error is reported before the parse result, since it would otherwise look like a short
    // or malformed file.
    if (headerStream.hasFailed())
    {
        fail (failure, headerStream.describeFailure());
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

    // Every size the framework's reader trusts has been checked against the file.
    auto* raw = new RegularFileInputStream (source);
    reader.reset (createReader (header->kind, new juce::BufferedInputStream (raw, readBufferBytes, true)));
    // Written as not-greater-than-zero so a NaN rate fails too.
    if (reader == nullptr || ! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate))
    {
        reader.reset();
        fail (failure, "is not a readable WAV or AIFF file (no sample rate, or a header it cannot take)");
        return false;
    }
    // Set only once a reader holds the stream, so read never sees one without the other.
    stream = raw;

    // Both readings of the header must agree, or the samples would not be the ones checked.
    if (reader->numChannels != header->numChannels || reader->bitsPerSample != header->bitsPerSample
        || reader->usesFloatingPointData != header->floatingPoint
        || reader->lengthInSamples != (juce::int64) header->framesPromised)
    {
        reader.reset();
        stream = nullptr;
        fail (failure, "is not a readable WAV or AIFF file (its header is laid out in an unusual way)");
        return false;
    }
    return true;
}

bool AudioFileInput::read (juce::AudioBuffer<float>& block, int numSamples, Failure& failure)
{
    jassert (block.getNumChannels() == getNumChannels() && numSamples <= block.getNumSamples());
    // Clamped to what is left: with 100 frames left and 512 asked, 100 come from the file and 412
    // are cleared.
    const int fromFile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, getLengthInSamples() - position);
    if (fromFile > 0 && ! reader->read (&block, 0, fromFile, position, true, true))
    {
        fail (failure, "could not be read");
        return false;
    }
    // The stream's own failure is checked after every block and its description reported.
    if (stream->hasFailed())
    {
        fail (failure, stream->describeFailure());
        return false;
    }
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        block.clear (ch, fromFile, numSamples - fromFile);
    // Only frames from the file advance the position, so every call after the end returns silence.
    position += fromFile;
    return true;
}
} // namespace sorvil::render
