/*
 * Streams float audio blocks into a WAV file on an open descriptor through the framework's writer,
 * whose stream is handed `systemError`. `write` may be called repeatedly, then `finish` once to
 * complete the header. Any failure becomes one message naming the file and the system's reason.
 */
#include "WavFileWriter.h"

#include <cerrno>
#include <cstring>

namespace sorvil::render
{
namespace
{
constexpr int outputBitDepth = 32; // float
} // namespace

WavFileWriter::WavFileWriter (int descriptor, const juce::File& nameForMessages, double sampleRate, int numChannels,
                              DescriptorOutputStream::WriteCall writeCall)
    : name (nameForMessages)
{
    auto stream = std::make_unique<DescriptorOutputStream> (descriptor, systemError, writeCall);
    writer.reset (juce::WavAudioFormat().createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                          outputBitDepth, {}, 0));
    // Without a writer, the stream is destroyed when the constructor ends, and EINVAL makes every
    // later `write` and `finish` fail.
    if (writer != nullptr)
        stream.release(); // the writer owns it now
    else
        systemError = EINVAL;
}

WavFileWriter::~WavFileWriter() = default;

bool WavFileWriter::failed (Failure& failure) const
{
    // A write may fail with no system error recorded; EIO is then reported.
    const int error = systemError != 0 ? systemError : EIO;
    failure.message = "could not write the output file (" + juce::String (std::strerror (error))
                      + "): " + name.getFullPathName();
    return false;
}

bool WavFileWriter::write (const juce::AudioBuffer<float>& block, int start, int numSamples, Failure& failure)
{
    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (block, start, numSamples))
        return failed (failure);
    return true;
}

bool WavFileWriter::finish (Failure& failure)
{
    writer.reset(); // writes the final header and flushes the stream
    // Checked after the reset, so a failure while writing the final header is reported too.
    return systemError == 0 || failed (failure);
}
} // namespace sorvil::render
