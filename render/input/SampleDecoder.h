#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace sorvil::render
{
// How an audio file stores one sample: the file's own description, before any
// decision on whether it can be read.
struct SampleEncoding
{
    juce::uint32 bitsPerSample = 0;
    bool floatingPoint = false;
    bool bigEndian = false;
    bool offsetBinary = false; // unsigned samples with silence half-way (8-bit WAV)
};

// Turns interleaved sample bytes into float channels, exactly: integers become
// value / 2^(bits - 1) (32-bit ones rounded once to the nearest float), floats are
// copied bit for bit. Any thread; decoding never allocates.
class SampleDecoder
{
public:
    // 8, 16, 24 or 32-bit integers (offset binary only at 8 bits) and 32-bit floats.
    static bool decodes (const SampleEncoding& encoding) noexcept;

    SampleDecoder() = default;
    // `encoding` must be one that decodes().
    SampleDecoder (const SampleEncoding& encoding, int numChannels);

    int getBytesPerFrame() const noexcept { return bytesPerFrame; }

    // numFrames frames from `source` into every channel of `destination`, from destStart.
    void decode (const void* source, juce::AudioBuffer<float>& destination, int destStart, int numFrames) const noexcept;

private:
    using ChannelConverter = void (*) (const char* source, int numChannels, float* destination, int numFrames);

    ChannelConverter convert = nullptr;
    int numChannels = 0;
    int bytesPerSample = 0;
    int bytesPerFrame = 0;
};
} // namespace sorvil::render
