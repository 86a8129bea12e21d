/*
 * Checks a WAV, RF64, AIFF or AIFF-C header against the file's real length before anything relies
 * on its sizes. readAudioFileHeader reads the 12-byte form header and hands off to readWav or
 * readAiff, which walk the chunk list through Bytes, a reader that refuses any range beyond the
 * stream's length. The format or common chunk fills channels, rate and SampleEncoding, and sets
 * unsupportedFormat when the samples cannot be decoded exactly; the data chunk gives an offset and
 * a byte count. countFrames then compares the frames the header promises with the frames the file
 * holds, but only for a supported format. A malformed layout gives an empty result and a phrase in
 * problem.
 */
#include "AudioFileHeader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace sorvil::render
{
namespace
{
using juce::ByteOrder;
using juce::int64;
using juce::uint32;
using juce::uint64;

// The size field at byte 4 counts from byte 8, which is why each form's declared end is computed
// as 8 plus that size.
constexpr int64 formHeaderBytes = 12; // form id, size and type
// A four-byte id and a four-byte size; the size excludes these eight bytes and any pad byte that
// follows an odd-sized body.
constexpr uint32 chunkHeaderBytes = 8;
constexpr uint32 wavFormatPcm = 1;
constexpr uint32 wavFormatFloat = 3;
constexpr uint32 wavFormatExtensible = 0xfffe;
// Smallest fmt body accepted; it holds the tag, channels, rate, block align and bits read by
// readWavFormat.
constexpr uint32 wavFormatChunkBytes = 16;
// The extensible sub-format word sits at body offset 24 and the compared tail at 28 to 39, so
// fewer than 40 bytes never swap the tag.
constexpr uint32 wavExtensibleChunkBytes = 40;
// Smallest ds64 body accepted; the form size is read from its first eight bytes and the data size
// from the next eight.
constexpr uint32 rf64SizesBytes = 28;
// Channels (2 bytes), frame count (4), bits (2) and the 10-byte extended sample rate.
constexpr uint32 aiffCommonChunkBytes = 18;
constexpr uint32 aifcCommonChunkBytes = 22; // with the encoding's id
constexpr uint32 aiffSoundHeaderBytes = 8;  // offset and block size before the samples
constexpr int aiffRateExponentBias = 16383;
// With an exponent up to 30 the integer part has at most 31 bits. For 44100 Hz the exponent is 15,
// so the mantissa shifted right by 48 gives 44100 exactly.
constexpr int largestWholeRateExponent = 30; // rates below 2^31

// The tail every standard extensible sub-format GUID shares; the first word is the
// plain format code.
constexpr unsigned char extensibleGuidTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                   0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

// The AIFF-C encodings that are plain samples; any other is compressed. A size of 0
// is the common chunk's own.
struct AifcEncoding
{
    const char* id;
    // Zero means the bit depth is taken from the common chunk; otherwise the id fixes it.
    uint32 bitsPerSample;
    bool floatingPoint, bigEndian, offsetBinary;
};
// Ids are compared byte for byte, so the lower- and upper-case float ids need their own entries;
// "sowt" is the one little-endian entry and "raw " the one offset-binary entry.
constexpr AifcEncoding aifcEncodings[] = {
    { "NONE", 0, false, true, false },  { "twos", 0, false, true, false }, { "sowt", 0, false, false, false },
    { "in24", 24, false, true, false }, { "in32", 32, false, true, false }, { "raw ", 8, false, true, true },
    { "fl32", 32, true, true, false },  { "FL32", 32, true, true, false },  { "fl64", 64, true, true, false },
    { "FL64", 64, true, true, false },
};

// Both pointers must have four readable bytes; no terminator is involved, so ids with trailing
// spaces compare as written.
bool sameId (const char* bytes, const char* id) { return std::memcmp (bytes, id, 4) == 0; }

// An id as a user can read it: its four characters, or hex when they are not text
// (bytes that are no id at all, such as samples).
juce::String idName (const char* id)
{
    // Only bytes 32 to 126 count as printable.
    bool printable = true;
    for (int i = 0; i < 4; ++i)
        printable = printable && id[i] >= 32 && id[i] < 127;
    if (printable)
        return "'" + juce::String (id, 4) + "'";
    // Read big-endian so the hex digits appear in file order, padded to eight: bytes 00 01 02 03
    // show as "0x00010203".
    return "0x" + juce::String::toHexString ((juce::int64) ByteOrder::bigEndianInt (id)).paddedLeft ('0', 8).toUpperCase();
}

juce::String runsPastTheEnd (const char* id, int64 position)
{
    const auto name = idName (id);
    // The position is given only for unreadable ids, where the name alone would not locate the
    // chunk.
    const auto chunk = name.startsWithChar ('\'') ? "a " + name + " chunk"
                                                  : "a chunk with an unreadable id (" + name + ") at byte " + juce::String (position);
    return "has " + chunk + " that runs past the end of the file";
}

// Random access to the file's bytes; every read is checked against the file's end.
struct Bytes
{
    juce::InputStream& in;
    // Captured once when the Bytes is made; it relies on `in` being declared first, and every read
    // and chunk check uses it.
    const int64 length = in.getTotalLength();

    bool read (int64 position, void* destination, size_t count)
    {
        // The range is checked before seeking, so no read reaches past the end; a short read is a
        // failure as well.
        return position >= 0 && position + (int64) count <= length && in.setPosition (position)
               && in.read (destination, (int) count) == (int) count;
    }
};

juce::String describeSamples (uint32 bits, bool floatingPoint)
{
    return juce::String (bits) + "-bit " + (floatingPoint ? "floating-point" : "integer") + " samples";
}

// Empty when the samples decode exactly.
juce::String describeUndecodable (const SampleEncoding& e)
{
    // The decoder's verdict becomes the refusal text: empty when decodable, otherwise bit depth
    // and kind.
    return SampleDecoder::decodes (e) ? juce::String() : describeSamples (e.bitsPerSample, e.floatingPoint);
}

void countFrames (AudioFileHeader& header, uint64 dataBytes, int64 fileLength, std::optional<uint64> promisedFrames)
{
    // Whole bytes per sample times channels, so 12-bit samples count as one byte. Zero channels or
    // fewer than 8 bits give zero, and the counts are left untouched.
    const uint64 bytesPerFrame = (uint64) header.numChannels * (header.encoding.bitsPerSample / 8);
    if (bytesPerFrame == 0)
        return;
    // Bytes from the data's start to the file's end, clamped at zero when the offset lies beyond
    // the end.
    const auto available = (uint64) juce::jmax ((int64) 0, fileLength - header.dataOffset);
    // AIFF passes its common chunk's frame count; WAV derives it from the data size. Stereo 16-bit
    // with 4000 declared bytes and 2000 present gives 1000 promised, 500 present and
    // dataRunsPastEnd set.
    header.framesPromised = promisedFrames ? *promisedFrames : dataBytes / bytesPerFrame;
    header.framesPresent = juce::jmin (dataBytes, available) / bytesPerFrame;
    header.dataRunsPastEnd = dataBytes > available;
}

// An 80-bit extended float, truncated to whole hertz as AIFF readers do; below 1 Hz or
// from 2^31 Hz on, the value itself, for the message that refuses it.
double aiffSampleRate (const unsigned char* extended)
{
    const bool negative = (extended[0] & 0x80) != 0;
    // Sign bit, then a 15-bit biased exponent; the next eight bytes are the mantissa with its
    // integer bit at the top.
    const int exponent = ((extended[0] & 0x7f) << 8 | extended[1]) - aiffRateExponentBias;
    const auto mantissa = ByteOrder::bigEndianInt64 (extended + 2);
    if (! negative && exponent >= 0 && exponent <= largestWholeRateExponent)
        return (double) (mantissa >> (63 - exponent));
    // Negative, below-1 Hz or huge rates come back as their value, mantissa over 2^63 times
    // 2^exponent, so the refusal can quote it.
    return (negative ? -1.0 : 1.0) * std::ldexp ((double) mantissa, exponent - 63);
}

void readWavFormat (const unsigned char* format, uint32 size, AudioFileHeader& header)
{
    // fmt fields are little-endian: tag at 0, channels at 2, rate at 4, block align at 12, bits at
    // 14.
    auto tag = (uint32) ByteOrder::littleEndianShort (format);
    header.numChannels = ByteOrder::littleEndianShort (format + 2);
    header.sampleRate = ByteOrder::littleEndianInt (format + 4);
    const auto blockAlign = (uint32) ByteOrder::littleEndianShort (format + 12);
    const auto bits = (uint32) ByteOrder::littleEndianShort (format + 14);

    // Only an extensible chunk long enough to hold the sub-format, and whose sub-format ends in
    // the shared tail, has its tag replaced by the sub-format's first word.
    if (tag == wavFormatExtensible && size >= wavExtensibleChunkBytes
        && std::memcmp (format + 28, extensibleGuidTail, sizeof (extensibleGuidTail)) == 0)
        tag = ByteOrder::littleEndianInt (format + 24);

    const bool floatingPoint = tag == wavFormatFloat;
    // WAV samples are little-endian; 8-bit integer samples are marked offset-binary, wider ones
    // are not.
    header.encoding = { bits, floatingPoint, false, ! floatingPoint && bits == 8 };
    // Checks run in order: foreign tag, then undecodable samples, then a block align that is not
    // channels times bytes per sample, so stereo 24-bit must declare 6, and 8 is refused.
    if (tag != wavFormatPcm && tag != wavFormatFloat)
        header.unsupportedFormat = "samples in an encoding other than integer or floating-point PCM (format "
                                   + juce::String (tag) + ")";
    else if (auto undecodable = describeUndecodable (header.encoding); undecodable.isNotEmpty())
        header.unsupportedFormat = undecodable;
    else if (blockAlign != header.numChannels * bits / 8)
        header.unsupportedFormat = describeSamples (bits, floatingPoint) + " in frames of " + juce::String (blockAlign) + " bytes";
}

std::optional<AudioFileHeader> readWav (Bytes& bytes, bool rf64, int64 declaredEnd, juce::String& problem)
{
    AudioFileHeader header;
    header.kind = AudioFileHeader::Kind::wav;
    // Chunks start right after the form header.
    int64 position = formHeaderBytes;
    uint64 rf64DataBytes = 0;

    if (rf64)
    {
        char ds64[chunkHeaderBytes + rf64SizesBytes];
        // The ds64 chunk must be the first chunk and carry at least the bytes read here.
        if (! bytes.read (position, ds64, sizeof (ds64)) || ! sameId (ds64, "ds64")
            || ByteOrder::littleEndianInt (ds64 + 4) < rf64SizesBytes)
        {
            problem = "is an RF64 file without its sizes chunk";
            return std::nullopt;
        }
        const auto size = ByteOrder::littleEndianInt (ds64 + 4);
        if (position + chunkHeaderBytes + size > bytes.length)
        {
            problem = runsPastTheEnd (ds64, position);
            return std::nullopt;
        }
        // The 64-bit form size is clamped to the file length before adding 8, so a huge value
        // cannot overflow the end position.
        declaredEnd = 8 + (int64) juce::jmin (ByteOrder::littleEndianInt64 (ds64 + 8), (uint64) bytes.length);
        // The data chunk's own 32-bit size is replaced by this one in RF64.
        rf64DataBytes = ByteOrder::littleEndianInt64 (ds64 + 16);
        position += chunkHeaderBytes + size + (size & 1);
    }

    bool haveFormat = false, haveData = false;
    uint64 dataBytes = 0;
    // The walk stops when a whole chunk header no longer fits in the file or the declared form
    // ends; a shorter tail is ignored, and this bound is why the next read needs no check.
    while (position + chunkHeaderBytes <= bytes.length && position < declaredEnd)
    {
        char chunk[chunkHeaderBytes];
        bytes.read (position, chunk, sizeof (chunk));
        const auto size = ByteOrder::littleEndianInt (chunk + 4);
        const auto body = position + chunkHeaderBytes;

        if (sameId (chunk, "data"))
        {
            if (haveData)
            {
                problem = "has more than one audio data chunk";
                return std::nullopt;
            }
            // The data chunk is accepted only after a format chunk.
            if (! haveFormat)
            {
                problem = "has its audio data before its format chunk";
                return std::nullopt;
            }
            haveData = true;
            header.dataOffset = body;
            dataBytes = rf64 ? rf64DataBytes : size;
            // The data chunk is not checked against the file's end; a shortfall is measured by
            // countFrames instead. The skip is clamped to the file length so a huge RF64 size
            // cannot overflow the position, and the walk then ends.
            position = body + (int64) juce::jmin (dataBytes + (dataBytes & 1), (uint64) bytes.length);
            continue;
        }

        // Every other chunk must lie wholly inside the file.
        if (body + (int64) size > bytes.length)
        {
            problem = runsPastTheEnd (chunk, position);
            return std::nullopt;
        }

        if (sameId (chunk, "fmt "))
        {
            if (haveFormat)
            {
                problem = haveData ? "has a second format chunk after its audio data" : "has more than one format chunk";
                return std::nullopt;
            }
            // Zeroed so a chunk shorter than 40 bytes leaves the unread fields at zero.
            unsigned char format[wavExtensibleChunkBytes] {};
            if (size < wavFormatChunkBytes || ! bytes.read (body, format, juce::jmin (size, wavExtensibleChunkBytes)))
            {
                problem = "has a format chunk that is too short";
                return std::nullopt;
            }
            haveFormat = true;
            readWavFormat (format, size, header);
        }
        // Odd sizes are followed by a pad byte: a 3-byte chunk at p moves the walk to p + 12.
        position = body + size + (size & 1);
    }

    if (! haveFormat || ! haveData)
    {
        problem = haveFormat ? "has no audio data chunk" : "has no format chunk";
        return std::nullopt;
    }
    // With an unsupported format the frame counts stay zero.
    if (header.unsupportedFormat.isEmpty())
        countFrames (header, dataBytes, bytes.length, std::nullopt);
    return header;
}

// The common chunk's fields; an AIFF-C one also names how its samples are stored.
void readAiffCommon (const char* common, uint32 size, bool aifc, AudioFileHeader& header, uint64& frames)
{
    // Common chunk fields are big-endian: channels at 0, frames at 2, bits at 6, rate from 8.
    header.numChannels = ByteOrder::bigEndianShort (common);
    frames = ByteOrder::bigEndianInt (common + 2);
    const auto bits = (uint32) ByteOrder::bigEndianShort (common + 6);
    header.sampleRate = aiffSampleRate (reinterpret_cast<const unsigned char*> (common + 8));
    // Plain AIFF means big-endian integer samples of the stated depth.
    header.encoding = { bits, false, true, false };

    // An AIFF-C common chunk shorter than 22 bytes has no encoding id and is read as plain AIFF.
    if (aifc && size >= aifcCommonChunkBytes)
    {
        const char* id = common + aiffCommonChunkBytes;
        const auto* known = std::find_if (std::begin (aifcEncodings), std::end (aifcEncodings),
                                          [id] (const AifcEncoding& e) { return sameId (id, e.id); });
        if (known == std::end (aifcEncodings))
        {
            header.unsupportedFormat = "compressed samples (" + idName (id) + ")";
            return;
        }
        // A fixed-width id must agree with the stated depth: "in24" with 16 bits is refused.
        if (known->bitsPerSample != 0 && known->bitsPerSample != bits)
        {
            header.unsupportedFormat = idName (id) + " samples described as " + juce::String (bits) + "-bit";
            return;
        }
        header.encoding = { known->bitsPerSample != 0 ? known->bitsPerSample : bits, known->floatingPoint,
                            known->bigEndian, known->offsetBinary };
    }
    // Reached only for a known encoding or plain AIFF, so the decoder's verdict decides.
    header.unsupportedFormat = describeUndecodable (header.encoding);
}

std::optional<AudioFileHeader> readAiff (Bytes& bytes, bool aifc, int64 declaredEnd, juce::String& problem)
{
    AudioFileHeader header;
    header.kind = AudioFileHeader::Kind::aiff;
    int64 position = formHeaderBytes;
    bool haveCommon = false, haveData = false;
    uint64 dataBytes = 0, frames = 0;

    // The common and sound data chunks may come in either order.
    while (position + chunkHeaderBytes <= bytes.length && position < declaredEnd)
    {
        char chunk[chunkHeaderBytes];
        bytes.read (position, chunk, sizeof (chunk));
        const auto size = ByteOrder::bigEndianInt (chunk + 4);
        const auto body = position + chunkHeaderBytes;

        if (sameId (chunk, "SSND"))
        {
            char sound[aiffSoundHeaderBytes];
            if (haveData)
            {
                problem = "has more than one sound data chunk";
                return std::nullopt;
            }
            if (size < aiffSoundHeaderBytes || ! bytes.read (body, sound, sizeof (sound)))
            {
                problem = "has a sound data chunk that is too short";
                return std::nullopt;
            }
            // The first word of the sound header is the offset to the first sample; the block size
            // after it is not used.
            const auto offset = (uint64) ByteOrder::bigEndianInt (sound);
            haveData = true;
            // Samples start after the eight-byte header plus the offset, which is clamped to the
            // file length.
            header.dataOffset = body + aiffSoundHeaderBytes + (int64) juce::jmin (offset, (uint64) bytes.length);
            // An offset larger than the chunk leaves no data bytes. A 1008-byte chunk with offset
            // 0 holds 1000 bytes.
            dataBytes = size >= aiffSoundHeaderBytes + offset ? size - aiffSoundHeaderBytes - offset : 0;
        }
        else if (body + (int64) size > bytes.length)
        {
            problem = runsPastTheEnd (chunk, position);
            return std::nullopt;
        }
        else if (sameId (chunk, "COMM"))
        {
            // Zeroed so a plain 18-byte chunk leaves the encoding id's bytes at zero.
            char common[aifcCommonChunkBytes] {};
            if (haveCommon)
            {
                problem = "has more than one common chunk";
                return std::nullopt;
            }
            if (size < aiffCommonChunkBytes || ! bytes.read (body, common, juce::jmin (size, aifcCommonChunkBytes)))
            {
                problem = "has a common chunk that is too short";
                return std::nullopt;
            }
            haveCommon = true;
            readAiffCommon (common, size, aifc, header, frames);
        }
        // Same pad-byte rule as WAV; a 32-bit size cannot overflow the 64-bit position.
        position = body + size + (size & 1);
    }

    if (! haveCommon || ! haveData)
    {
        problem = haveCommon ? "has no sound data chunk" : "has no common chunk";
        return std::nullopt;
    }
    if (header.unsupportedFormat.isEmpty())
        countFrames (header, dataBytes, bytes.length, frames);
    return header;
}
} // namespace

std::optional<AudioFileHeader> readAudioFileHeader (juce::InputStream& in, juce::String& problem)
{
    Bytes bytes { in };
    char start[formHeaderBytes];
    // A file shorter than the form header is refused here.
    if (! bytes.read (0, start, sizeof (start)))
    {
        problem = "is not a readable WAV or AIFF file";
        return std::nullopt;
    }

    // RIFF sizes are little-endian and AIFF sizes big-endian; for RF64 the value passed here is
    // replaced from the ds64 chunk.
    if ((sameId (start, "RIFF") || sameId (start, "RF64")) && sameId (start + 8, "WAVE"))
        return readWav (bytes, sameId (start, "RF64"), 8 + (int64) ByteOrder::littleEndianInt (start + 4), problem);
    if (sameId (start, "FORM") && (sameId (start + 8, "AIFF") || sameId (start + 8, "AIFC")))
        return readAiff (bytes, sameId (start + 8, "AIFC"), 8 + (int64) ByteOrder::bigEndianInt (start + 4), problem);

    problem = "is not a readable WAV or AIFF file";
    return std::nullopt;
}
} // namespace sorvil::render
