#pragma once

#include "DescriptorOutputStream.h"
#include "render/BlockIo.h"

#include <array>

namespace sorvil::render
{
// A 32-bit float WAV header in the form the RIFF rules give a format other than
// integer PCM: an 18-byte format chunk with no extension and a fact chunk with the
// frame count. RIFF while its sizes fit 32 bits; RF64 past that, its sizes chunk
// (which holds the frame count) standing where RIFF has a JUNK chunk, and a JUNK
// chunk where RIFF has the fact chunk, so that both forms have one length.
inline constexpr int floatWavHeaderBytes = 94;
std::array<char, floatWavHeaderBytes> floatWavHeader (double sampleRate, int numChannels, juce::uint64 frames);

// Writes a 32-bit float WAV file to a descriptor open at the start of an empty
// file. The header goes first with no frames and again at the end with the count,
// so the descriptor must allow seeking. Messages name `nameForMessages`.
class WavFileWriter : public AudioSink
{
public:
    WavFileWriter (int descriptor, const juce::String& nameForMessages, double sampleRate, int numChannels,
                   DescriptorOutputStream::WriteCall writeCall = nullptr);

    // Allocates nothing.
    bool write (const juce::AudioBuffer<float>& block, int start, int numSamples, Failure& failure) override;

    // Completes the header and hands every byte to the system; false, with the
    // system's reason, when anything could not be written.
    bool finish (Failure& failure);

private:
    bool failed (Failure& failure) const;

    static constexpr int scratchFrames = 4096;

    const juce::String name;
    const double sampleRate;
    const int numChannels;
    int systemError = 0;
    DescriptorOutputStream stream;
    juce::HeapBlock<float> interleaved;
    juce::uint64 framesWritten = 0;
};
} // namespace sorvil::render
