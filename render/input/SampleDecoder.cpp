/*
 * Decodes interleaved sample bytes into float channels through one conversion function, chosen at
 * construction from the encoding's sample format and byte order. decode() runs that function once
 * per channel, each time starting one sample further into the first frame, and the converter
 * strides by the channel count. decodes() is the check the constructor asserts.
 */
#include "SampleDecoder.h"

namespace sorvil::render
{
namespace
{
using juce::AudioData;

// One channel of interleaved samples, every numChannels-th one from `source`.
template <typename SampleFormat, typename Endianness>
void convertChannel (const char* source, int numChannels, float* destination, int numFrames)
{
    using Source = AudioData::InterleavedSource<AudioData::Format<SampleFormat, Endianness>>;
    using Destination = AudioData::NonInterleavedDest<AudioData::Format<AudioData::Float32, AudioData::NativeEndian>>;
    // The source steps numChannels samples per frame, so one call gathers a single channel's
    // sample from every frame.
    AudioData::deinterleaveSamples (Source { reinterpret_cast<decltype (Source::data)> (source), numChannels },
                                    Destination { &destination, 1 }, numFrames);
}

template <typename Endianness>
auto converterFor (const SampleEncoding& e) -> void (*) (const char*, int, float*, int)
{
    if (e.floatingPoint)
        return &convertChannel<AudioData::Float32, Endianness>;
    switch (e.bitsPerSample)
    {
        case 8:
            // Offset binary means unsigned 8-bit samples, so UInt8; otherwise signed Int8.
            return e.offsetBinary ? &convertChannel<AudioData::UInt8, Endianness> : &convertChannel<AudioData::Int8, Endianness>;
        case 16: return &convertChannel<AudioData::Int16, Endianness>;
        case 24: return &convertChannel<AudioData::Int24, Endianness>;
        // Among encodings that decodes() accepts, only 32 bits reaches here.
        default: return &convertChannel<AudioData::Int32, Endianness>;
    }
}
} // namespace

bool SampleDecoder::decodes (const SampleEncoding& e) noexcept
{
    const auto bits = e.bitsPerSample;
    if (e.offsetBinary)
        return bits == 8 && ! e.floatingPoint;
    if (e.floatingPoint)
        return bits == 32;
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Example: 24-bit stereo gives 3 bytes per sample and 6 per frame.
SampleDecoder::SampleDecoder (const SampleEncoding& e, int channels)
    : convert (e.bigEndian ? converterFor<AudioData::BigEndian> (e) : converterFor<AudioData::LittleEndian> (e)),
      numChannels (channels),
      bytesPerSample ((int) e.bitsPerSample / 8),
      bytesPerFrame (channels * bytesPerSample)
{
    jassert (decodes (e) && channels > 0);
}

void SampleDecoder::decode (const void* source, juce::AudioBuffer<float>& destination, int destStart, int numFrames) const noexcept
{
    jassert (destination.getNumChannels() == numChannels && destStart + numFrames <= destination.getNumSamples());
    const auto* bytes = static_cast<const char*> (source);
    // Channel ch starts ch × bytesPerSample bytes into the frame; in 24-bit stereo, channel 1
    // starts at byte 3.
    for (int ch = 0; ch < numChannels; ++ch)
        convert (bytes + ch * bytesPerSample, numChannels, destination.getWritePointer (ch, destStart), numFrames);
}
} // namespace sorvil::render
