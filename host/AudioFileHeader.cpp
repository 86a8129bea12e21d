#include "AudioFileHeader.h"

#include <cstring>

namespace sorvil::render
{
namespace
{
using juce::ByteOrder;
using juce::int64;
using juce::uint32;
using juce::uint64;

constexpr uint32 chunkHeaderBytes = 8;
constexpr uint32 wavFormatPcm = 1;
constexpr uint32 wavFormatFloat = 3;
constexpr uint32 wavFormatExtensible = 0xfffe;
constexpr uint32 wavFormatChunkBytes = 16;
constexpr uint32 wavExtensibleChunkBytes = 40;
constexpr uint32 rf64SizesBytes = 28;
constexpr uint32 aiffCommonChunkBytes = 18;
constexpr uint32 aiffSoundHeaderBytes = 8; // offset and block size before the samples

// The tail every standard extensible sub-format GUID shares; the first word is the
// plain format code.
constexpr unsigned char extensibleGuidTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                   0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

bool sameId (const char* bytes, const char* id) { return std::memcmp (bytes, id, 4) == 0; }

juce::String chunkName (const char* id)
{
    juce::String name;
    for (int i = 0; i < 4; ++i)
        name << (id[i] >= 32 && id[i] < 127 ? juce::String::charToString (id[i]) : "?");
    return "'" + name + "'";
}

// Random access to the header's bytes; every read is checked against the file's end.
struct Bytes
{
    juce::InputStream& in;
    const int64 length = in.getTotalLength();

    bool read (int64 position, void* destination, size_t count)
    {
        return position >= 0 && position + (int64) count <= length && in.setPosition (position)
               && in.read (destination, (int) count) == (int) count;
    }
};

bool isExactPcmSize (uint32 bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

juce::String describeSamples (uint32 bits, bool floatingPoint)
{
    return juce::String (bits) + "-bit " + (floatingPoint ? "floating-point" : "integer") + " samples";
}

// Empty when the framework's reader decodes such samples exactly.
juce::String checkSampleFormat (uint32 bits, bool floatingPoint)
{
    const bool exact = floatingPoint ? bits == 32 : isExactPcmSize (bits);
    return exact ? juce::String() : describeSamples (bits, floatingPoint);
}

void countFrames (AudioFileHeader& header, uint64 dataBytes, int64 fileLength, std::optional<uint64> promisedFrames)
{
    const uint64 bytesPerFrame = (uint64) header.numChannels * (header.bitsPerSample / 8);
    if (bytesPerFrame == 0)
        return;
    const auto available = (uint64) juce::jmax ((int64) 0, fileLength - header.dataOffset);
    header.framesPromised = promisedFrames ? *promisedFrames : dataBytes / bytesPerFrame;
    header.framesPresent = juce::jmin (dataBytes, available) / bytesPerFrame;
}

std::optional<AudioFileHeader> readWav (Bytes& bytes, bool rf64, int64 declaredEnd, juce::String& problem)
{
    AudioFileHeader header;
    header.kind = AudioFileHeader::Kind::wav;
    int64 position = 12;
    uint64 rf64DataBytes = 0;

    if (rf64)
    {
        char ds64[chunkHeaderBytes + rf64SizesBytes];
        if (! bytes.read (position, ds64, sizeof (ds64)) || ! sameId (ds64, "ds64")
            || ByteOrder::littleEndianInt (ds64 + 4) < rf64SizesBytes)
        {
            problem = "is an RF64 file without its sizes chunk";
            return std::nullopt;
        }
        const auto size = ByteOrder::littleEndianInt (ds64 + 4);
        declaredEnd = 8 + (int64) juce::jmin (ByteOrder::littleEndianInt64 (ds64 + 8), (uint64) bytes.length);
        rf64DataBytes = ByteOrder::littleEndianInt64 (ds64 + 16);
        position += chunkHeaderBytes + size + (size & 1);
    }

    bool haveFormat = false, haveData = false;
    uint64 dataBytes = 0;
    while (position + chunkHeaderBytes <= bytes.length && position < declaredEnd)
    {
        char chunk[chunkHeaderBytes];
        bytes.read (position, chunk, sizeof (chunk));
        const auto size = ByteOrder::littleEndianInt (chunk + 4);
        const auto body = position + chunkHeaderBytes;

        if (sameId (chunk, "data"))
        {
            if (! haveFormat)
            {
                problem = "has its audio data before its format chunk";
                return std::nullopt;
            }
            haveData = true;
            header.dataOffset = body;
            dataBytes = rf64 ? rf64DataBytes : size;
            position = body + (int64) juce::jmin (dataBytes + (dataBytes & 1), (uint64) bytes.length);
            continue;
        }

        if (body + (int64) size > bytes.length)
        {
            problem = "has a " + chunkName (chunk) + " chunk that runs past the end of the file";
            return std::nullopt;
        }

        if (sameId (chunk, "fmt "))
        {
            unsigned char format[wavExtensibleChunkBytes] {};
            if (size < wavFormatChunkBytes || ! bytes.read (body, format, juce::jmin (size, wavExtensibleChunkBytes)))
            {
                problem = "has a format chunk that is too short";
                return std::nullopt;
            }
            haveFormat = true;
            auto tag = (uint32) ByteOrder::littleEndianShort (format);
            header.numChannels = ByteOrder::littleEndianShort (format + 2);
            const auto blockAlign = (uint32) ByteOrder::littleEndianShort (format + 12);
            header.bitsPerSample = ByteOrder::littleEndianShort (format + 14);

            if (tag == wavFormatExtensible && size >= wavExtensibleChunkBytes
                && std::memcmp (format + 28, extensibleGuidTail, sizeof (extensibleGuidTail)) == 0)
                tag = ByteOrder::littleEndianInt (format + 24);

            header.floatingPoint = tag == wavFormatFloat;
            if (tag != wavFormatPcm && tag != wavFormatFloat)
                header.unsupportedFormat = "samples in an encoding other than integer or floating-point PCM (format "
                                           + juce::String (tag) + ")";
            else if (auto unsupported = checkSampleFormat (header.bitsPerSample, header.floatingPoint); unsupported.isNotEmpty())
                header.unsupportedFormat = unsupported;
            else if (blockAlign != header.numChannels * header.bitsPerSample / 8)
                header.unsupportedFormat = describeSamples (header.bitsPerSample, header.floatingPoint) + " in frames of "
                                           + juce::String (blockAlign) + " bytes";
        }
        position = body + size + (size & 1);
    }

    if (! haveFormat || ! haveData)
    {
        problem = haveFormat ? "has no audio data chunk" : "has no format chunk";
        return std::nullopt;
    }
    if (header.unsupportedFormat.isEmpty())
        countFrames (header, dataBytes, bytes.length, std::nullopt);
    return header;
}

std::optional<AudioFileHeader> readAiff (Bytes& bytes, int64 declaredEnd, juce::String& problem)
{
    AudioFileHeader header;
    header.kind = AudioFileHeader::Kind::aiff;
    int64 position = 12;
    bool haveCommon = false, haveData = false;
    uint64 dataBytes = 0, frames = 0;

    while (position + chunkHeaderBytes <= bytes.length && position < declaredEnd)
    {
        char chunk[chunkHeaderBytes];
        bytes.read (position, chunk, sizeof (chunk));
        const auto size = ByteOrder::bigEndianInt (chunk + 4);
        const auto body = position + chunkHeaderBytes;
        auto end = body + (int64) size;

        if (sameId (chunk, "SSND"))
        {
            char sound[aiffSoundHeaderBytes];
            if (size < aiffSoundHeaderBytes || ! bytes.read (body, sound, sizeof (sound)))
            {
                problem = "has a sound data chunk that is too short";
                return std::nullopt;
            }
            const auto offset = (uint64) ByteOrder::bigEndianInt (sound);
            haveData = true;
            header.dataOffset = body + aiffSoundHeaderBytes + (int64) juce::jmin (offset, (uint64) bytes.length);
            dataBytes = size >= aiffSoundHeaderBytes + offset ? size - aiffSoundHeaderBytes - offset : 0;
        }
        else if (end > bytes.length)
        {
            problem = "has a " + chunkName (chunk) + " chunk that runs past the end of the file";
            return std::nullopt;
        }
        else if (sameId (chunk, "COMM"))
        {
            char common[aiffCommonChunkBytes + 4] {};
            if (size < aiffCommonChunkBytes || ! bytes.read (body, common, juce::jmin (size, (uint32) sizeof (common))))
            {
                problem = "has a common chunk that is too short";
                return std::nullopt;
            }
            haveCommon = true;
            header.numChannels = ByteOrder::bigEndianShort (common);
            frames = ByteOrder::bigEndianInt (common + 2);
            header.bitsPerSample = ByteOrder::bigEndianShort (common + 6);

            // The framework reads these kinds of AIFF-C; anything else is compressed.
            const char* kind = common + aiffCommonChunkBytes;
            const bool plain = size <= aiffCommonChunkBytes || sameId (kind, "NONE") || sameId (kind, "twos")
                               || sameId (kind, "sowt");
            header.floatingPoint = size > aiffCommonChunkBytes && (sameId (kind, "fl32") || sameId (kind, "FL32"));
            if (! plain && ! header.floatingPoint)
                header.unsupportedFormat = "compressed samples (" + chunkName (kind) + ")";
            else
                header.unsupportedFormat = checkSampleFormat (header.bitsPerSample, header.floatingPoint);
        }
        end += end & 1;
        position = end;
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
    char start[12];
    if (! bytes.read (0, start, sizeof (start)))
    {
        problem = "is not a readable WAV or AIFF file";
        return std::nullopt;
    }

    if ((sameId (start, "RIFF") || sameId (start, "RF64")) && sameId (start + 8, "WAVE"))
        return readWav (bytes, sameId (start, "RF64"), 8 + (int64) ByteOrder::littleEndianInt (start + 4), problem);
    if (sameId (start, "FORM") && (sameId (start + 8, "AIFF") || sameId (start + 8, "AIFC")))
        return readAiff (bytes, 8 + (int64) ByteOrder::bigEndianInt (start + 4), problem);

    problem = "is not a readable WAV or AIFF file";
    return std::nullopt;
}
} // namespace sorvil::render
