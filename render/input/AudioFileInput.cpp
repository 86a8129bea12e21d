/*
 * Opens one input of the render, refuses it with a message if its header does not suit, and
 * otherwise delivers its frames as floats, block by block. open builds the object and runs check,
 * which walks the chunks through a buffered view of the shared stream and records channels, rate,
 * data offset and frame count. It then sizes the read-ahead buffer. read takes frames from that
 * buffer, refills it through fillBuffer whenever position reaches its end, and zero-fills whatever
 * the block asks for past the last frame. Every message passes through describe, so it names the
 * role and the path.
 */
#include "AudioFileInput.h"

#include "AudioFileHeader.h"

namespace sorvil::render
{
namespace
{
// The read-ahead budget in bytes; its capacity in frames is this divided by the bytes per frame,
// e.g. 262144 / 4 = 65536 frames of 16-bit stereo.
constexpr int readBufferBytes = 256 * 1024;
constexpr int walkBufferBytes = 16 * 1024; // chunk headers, read while walking
constexpr int maxChannels = 2;
} // namespace

juce::String describeSampleRate (double hertz) { return juce::String ((juce::int64) hertz) + " Hz"; }

AudioFileInput::AudioFileInput (const SystemPath& p, const juce::String& r) : path (p), role (r), source (p) {}

std::unique_ptr<AudioFileInput> AudioFileInput::open (const SystemPath& path, const juce::String& role, Failure& failure)
{
    std::unique_ptr<AudioFileInput> input (new AudioFileInput (path, role));
    if (! input->check (failure))
        return nullptr;
    return input;
}

juce::String AudioFileInput::describe (const juce::String& what) const
{
    return role + " file " + what + ": " + path.describe();
}

void AudioFileInput::fail (Failure& failure, const juce::String& what) const { failure.message = describe (what); }

// What the render reads of a file whose header holds a writer's placeholders.
juce::String AudioFileInput::describePlaceholders (const AudioFileHeader& header) const
{
    auto text = "has sizes its writer left as placeholders, never filled in: its header promises "
                + juce::String (*header.placeholderFrames) + " frames; read the " + juce::String (header.framesPromised)
                + " frames its " + (header.kind == AudioFileHeader::Kind::wav ? "audio" : "sound") + " data holds";
    if (header.dataToEnd)
        text << " up to the end of the file";
    if (header.partialFrameBytes == 1)
        text << " (the last byte, short of a frame, left out)";
    else if (header.partialFrameBytes != 0)
        text << " (the last " << juce::String (header.partialFrameBytes) << " bytes, short of a frame, left out)";
    return describe (text);
}

bool AudioFileInput::check (Failure& failure)
{
    if (! source.isOpen())
    {
        fail (failure, source.describeProblem());
        return false;
    }

    juce::String problem;
    // The walk may leave the stream anywhere, which does no harm: fillBuffer sets the position
    // before every read.
    juce::BufferedInputStream walk (stream, walkBufferBytes);
    const auto header = readAudioFileHeader (walk, problem);
    // A read error makes a read return 0 bytes, which the walk could report as a malformed file,
    // so the stream's own reason is checked first and wins.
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
    // Runs after the channel and format checks, so framesPresent is counted in frames of a format
    // that decodes.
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
    // Catches the 0 that wavRate and aiffRate give for zero, negative, infinite, not-a-number or
    // sub-1 Hz rates; the words say which.
    if (header->sampleRate < 1.0)
    {
        fail (failure, "has a sample rate that cannot be used (" + header->sampleRateInWords + ")");
        return false;
    }
    if (header->sampleRate > highestSampleRate)
    {
        fail (failure, "has a sample rate of " + header->sampleRateInWords + ", above the highest the render takes ("
                           + describeSampleRate (highestSampleRate) + ")");
        return false;
    }

    numChannels = (int) header->numChannels;
    sampleRate = header->sampleRate;
    dataOffset = header->dataOffset;
    // Only the promised frames are ever delivered: bytes past them in the data chunk are never
    // read.
    length = (juce::int64) header->framesPromised;
    if (header->placeholderFrames)
        note = describePlaceholders (*header);
    decoder = SampleDecoder (header->encoding, numChannels);
    bufferCapacity = readBufferBytes / decoder.getBytesPerFrame();
    buffer.malloc ((size_t) bufferCapacity * (size_t) decoder.getBytesPerFrame());
    return true;
}

// Reads the next run of frames from the absolute file offset of position, at most bufferCapacity,
// fewer near the end: e.g. length 100000 and position 65536 with capacity 65536 gives 34464. A
// short read is a failure, with the stream's reason when it has one.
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
    // Frames still left in the file, up to numSamples: with 300 left and 512 asked, 300 are
    // decoded and 212 cleared; at the end it is 0 and the whole block is cleared.
    const int fromFile = (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples, length - position);
    for (int done = 0; done < fromFile;)
    {
        // Refills only once every buffered frame has been delivered; at first both bufferStart and
        // bufferedFrames are 0, so the first pass fills.
        if (position == bufferStart + bufferedFrames && ! fillBuffer (failure))
            return false;
        const auto offset = (int) (position - bufferStart);
        const int frames = juce::jmin (fromFile - done, bufferedFrames - offset);
        // Decodes from the frame at position within the buffer into the block, starting at sample
        // done.
        decoder.decode (buffer.get() + (size_t) offset * (size_t) decoder.getBytesPerFrame(), block, done, frames);
        done += frames;
        position += frames;
    }
    // Clears the tail past the file's end, which has no samples when fromFile equals numSamples.
    for (int ch = 0; ch < block.getNumChannels(); ++ch)
        block.clear (ch, fromFile, numSamples - fromFile);
    return true;
}
} // namespace sorvil::render
