/*
 * Builds the fixed-length float WAV header and streams interleaved float frames through a
 * DescriptorOutputStream, whose errors land in systemError. The constructor writes a header that
 * counts zero frames. write() interleaves at most scratchFrames frames per pass into the scratch
 * buffer. finish() seeks back to byte 0 and writes the header again with the frames counted, which
 * works in place because both header forms have one length.
 */
#include "WavFileWriter.h"

#include <cerrno>
#include <cstring>

namespace sorvil::render
{
namespace
{
constexpr int bytesPerSample = 4;
constexpr int maxChannels = 2; // the render writes mono or stereo
constexpr int formatFloat = 3;
constexpr juce::uint32 sizesChunkBytes = 28; // RF64's: form, data and frame counts, no table
constexpr juce::uint32 formatChunkBytes = 18;
constexpr juce::uint32 factChunkBytes = 4; // and the JUNK in its place in RF64
constexpr juce::uint32 unknownIn32Bits = 0xffffffff; // RF64: the size is in the sizes chunk
// What the form's size counts besides the audio: everything after the size itself.
constexpr juce::uint64 formBytesBesideAudio = floatWavHeaderBytes - 8;

using FloatSamples = juce::AudioData::Format<juce::AudioData::Float32, juce::AudioData::NativeEndian>;
using WavSamples = juce::AudioData::Format<juce::AudioData::Float32, juce::AudioData::LittleEndian>;
} // namespace

std::array<char, floatWavHeaderBytes> floatWavHeader (double sampleRate, int numChannels, juce::uint64 frames)
{
    const auto blockAlign = (juce::uint32) (numChannels * bytesPerSample);
    const auto dataBytes = frames * blockAlign;
    const auto formBytes = formBytesBesideAudio + dataBytes;
    // Example: stereo gives 8 bytes per frame. 536,870,901 frames make a form of 4,294,967,294
    // bytes, still RIFF; one frame more passes 0xffffffff and switches to RF64.
    const bool rf64 = formBytes > 0xffffffffULL;

    std::array<char, floatWavHeaderBytes> header {};
    juce::MemoryOutputStream out (header.data(), header.size());
    const auto chunk = [&] (const char* id, juce::uint32 size)
    {
        out.write (id, 4);
        out.writeInt ((int) size);
    };

    chunk (rf64 ? "RF64" : "RIFF", rf64 ? unknownIn32Bits : (juce::uint32) formBytes);
    out.write ("WAVE", 4);
    // 28 bytes either way: ds64's three 64-bit sizes plus the table count, or zeros under JUNK, so
    // both forms stay 94 bytes.
    chunk (rf64 ? "ds64" : "JUNK", sizesChunkBytes);
    if (rf64)
    {
        out.writeInt64 ((juce::int64) formBytes);
        out.writeInt64 ((juce::int64) dataBytes);
        out.writeInt64 ((juce::int64) frames);
        out.writeInt (0); // no table
    }
    else
    {
        out.writeRepeatedByte (0, sizesChunkBytes);
    }

    chunk ("fmt ", formatChunkBytes);
    out.writeShort ((short) formatFloat);
    out.writeShort ((short) numChannels);
    out.writeInt ((int) sampleRate);
    // Byte rate: at 48000 Hz stereo this is 8 × 48000 = 384000.
    out.writeInt ((int) (blockAlign * (juce::uint32) sampleRate));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) (bytesPerSample * 8));
    out.writeShort (0); // no extension

    // RF64 counts the frames in its sizes chunk; libsndfile's RF64 reader knows no
    // fact chunk and marks one as unknown, so RF64 pads its place instead.
    chunk (rf64 ? "JUNK" : "fact", factChunkBytes);
    // In RIFF the frame count fits in 32 bits whenever the form size does.
    out.writeInt (rf64 ? 0 : (int) (juce::uint32) frames);
    chunk ("data", rf64 ? unknownIn32Bits : (juce::uint32) dataBytes);
    jassert (out.getPosition() == floatWavHeaderBytes);
    return header;
}

WavFileWriter::WavFileWriter (int descriptor, const juce::String& nameForMessages, double rate, int channels,
                              DescriptorOutputStream::WriteCall writeCall)
    : name (nameForMessages),
      sampleRate (rate),
      numChannels (channels),
      stream (descriptor, systemError, writeCall),
      interleaved ((size_t) (scratchFrames * channels))
{
    // If this write fails, it only sets systemError, which finish() later reports.
    const auto header = floatWavHeader (sampleRate, numChannels, 0);
    stream.write (header.data(), header.size());
}

bool WavFileWriter::failed (Failure& failure) const
{
    // Falls back to EIO when no system error code was stored.
    const int error = systemError != 0 ? systemError : EIO;
    failure.message = "could not write the output file (" + juce::String (std::strerror (error))
                      + "): " + name;
    return false;
}

bool WavFileWriter::write (const juce::AudioBuffer<float>& block, int start, int numSamples, Failure& failure)
{
    jassert (block.getNumChannels() == numChannels && numChannels <= maxChannels);
    for (int done = 0; done < numSamples;)
    {
        const int frames = juce::jmin (scratchFrames, numSamples - done);
        // For mono both entries point at channel 0, and only the first is read.
        const float* channels[maxChannels] = { block.getReadPointer (0, start + done),
                                               block.getReadPointer (numChannels - 1, start + done) };
        juce::AudioData::interleaveSamples (juce::AudioData::NonInterleavedSource<FloatSamples> { channels, numChannels },
                                            juce::AudioData::InterleavedDest<WavSamples> { interleaved.get(), numChannels },
                                            frames);
        // Example: 4096 stereo frames make 32768 bytes, small enough for the stream to buffer.
        if (! stream.write (interleaved.get(), (size_t) (frames * numChannels * bytesPerSample)))
            return failed (failure);
        done += frames;
    }
    // Frames are counted only once every pass has gone out.
    framesWritten += (juce::uint64) numSamples;
    return true;
}

bool WavFileWriter::finish (Failure& failure)
{
    const auto header = floatWavHeader (sampleRate, numChannels, framesWritten);
    // setPosition flushes first; a failed flush, seek or rewrite shows up in systemError, which is
    // checked below.
    stream.setPosition (0);
    stream.write (header.data(), header.size());
    stream.flush();
    // True when there is no error; otherwise failed() fills the message and returns false.
    return systemError == 0 || failed (failure);
}
} // namespace sorvil::render
