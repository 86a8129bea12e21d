#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace sorvil::render
{
// What the header of a WAV (RIFF or RF64) or AIFF (AIFF or AIFF-C) file says, read
// before the framework's reader sees the file: its reader trusts the sizes a header
// gives, for the audio data and for the metadata chunks it loads.
struct AudioFileHeader
{
    enum class Kind
    {
        wav,
        aiff
    };

    Kind kind = Kind::wav;
    juce::uint32 numChannels = 0;
    juce::uint32 bitsPerSample = 0;
    bool floatingPoint = false;
    // Empty when the reader decodes the samples exactly; otherwise what they are.
    juce::String unsupportedFormat;
    juce::int64 dataOffset = 0;
    juce::uint64 framesPromised = 0; // by the header
    juce::uint64 framesPresent = 0;  // in the bytes the file holds
};

// Reads the header from the start of `in`, whose total length is the file's. Nothing
// is allocated by what the header claims. Without a result, `problem` says what is
// wrong: not a WAV or AIFF file, a chunk that runs past the end of the file, or no
// format or data chunk.
std::optional<AudioFileHeader> readAudioFileHeader (juce::InputStream& in, juce::String& problem);
} // namespace sorvil::render
