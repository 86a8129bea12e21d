#pragma once

#include "SampleDecoder.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace sorvil::render
{
// What one walk over the chunks of a WAV (RIFF or RF64) or AIFF (AIFF or AIFF-C) file
// finds: its single format chunk and its single sample-data chunk, which are all the
// render reads. Every other chunk is skipped unread.
struct AudioFileHeader
{
    enum class Kind
    {
        wav,
        aiff
    };

    Kind kind = Kind::wav;
    juce::uint32 numChannels = 0;
    // Whole hertz: WAV's as its field gives them, AIFF's 80-bit float truncated as
    // AIFF readers truncate it; 0 when the header holds no rate of 1 Hz or more.
    double sampleRate = 0.0;
    // What the header holds, exactly, for the message that refuses it.
    juce::String sampleRateInWords;
    SampleEncoding encoding;
    // Empty when the samples decode exactly; otherwise what they are.
    juce::String unsupportedFormat;
    juce::int64 dataOffset = 0;      // of the first sample
    juce::uint64 framesPromised = 0; // by the header: the frames the render reads
    juce::uint64 framesPresent = 0;  // in the bytes the file holds
    bool dataRunsPastEnd = false;    // the data chunk claims more bytes than the file holds

    // A writer that could not go back (one writing to a pipe, or a recorder stopped
    // before it finished) leaves placeholders where its sizes go: 0, all ones, or
    // the largest size it would ever write. Set when the header's counts are such:
    // the frames they promise. framesPromised is then the frames the data holds,
    // from its start to the end of the file when its own size is one (dataToEnd),
    // whole frames only: partialFrameBytes after them are left out.
    std::optional<juce::uint64> placeholderFrames;
    bool dataToEnd = false;
    juce::uint32 partialFrameBytes = 0;
};

// Walks the chunks from the start of `in`, whose total length is the file's. Nothing
// is allocated or read by what a header claims. Without a result, `problem` says what
// is wrong: not a WAV or AIFF file, a chunk that runs past the end of the file, bytes
// that are no chunk where one should start (zeros from there to the end of the form,
// once the chunks the render needs are found, are a writer's padding), no format or
// data chunk, or more than one of either.
std::optional<AudioFileHeader> readAudioFileHeader (juce::InputStream& in, juce::String& problem);
} // namespace sorvil::render
