#pragma once

#include "BlockIo.h"
#include "FileStreams.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace sorvil::render
{
// Writes a 32-bit float WAV file to a descriptor open at the start of an empty
// file: RIFF, or RF64 once the RIFF size passes 32 bits (the framework's writer,
// mended in cmake/SorvilWavWriterMend.cmake; the header is written again at the
// end, so the descriptor must allow seeking). Messages name `nameForMessages`.
class WavFileWriter : public AudioSink
{
public:
    WavFileWriter (int descriptor, const juce::File& nameForMessages, double sampleRate, int numChannels,
                   DescriptorOutputStream::WriteCall writeCall = nullptr);
    ~WavFileWriter() override;

    bool write (const juce::AudioBuffer<float>& block, int start, int numSamples, Failure& failure) override;

    // Completes the header and hands every byte to the system; false, with the
    // system's reason, when anything could not be written.
    bool finish (Failure& failure);

private:
    bool failed (Failure& failure) const;

    const juce::File name;
    int systemError = 0;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};
} // namespace sorvil::render
