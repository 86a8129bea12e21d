#include "AudioFileHeader.h"

#include "HeaderRate.h"

#include <algorithm>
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

constexpr int64 formHeaderBytes = 12; // form id, size and type
constexpr uint32 chunkHeaderBytes = 8;
constexpr uint32 wavFormatPcm = 1;
constexpr uint32 wavFormatFloat = 3;
constexpr uint32 wavFormatExtensible = 0xfffe;
constexpr uint32 wavFormatChunkBytes = 16;
constexpr uint32 wavExtensibleChunkBytes = 40;
constexpr uint32 rf64SizesBytes = 28;
constexpr uint32 aiffCommonChunkBytes = 18;
constexpr uint32 aifcCommonChunkBytes = 22; // with the encoding's id
constexpr uint32 aiffSoundHeaderBytes = 8;  // offset and block size before the samples
constexpr int aiffRateOffset = 8;           // in the common chunk
constexpr size_t paddingCheckBytes = 4096;  // read at a time

// Sizes a writer that could not go back leaves: all ones ("not known"), or the
// largest it would ever write, in whole frames (sox's, on a pipe, each form its own).
constexpr uint64 unknownSize32 = 0xffffffff;
constexpr uint64 unknownSize64 = ~0ull;
constexpr uint64 soxWavDataLimit = 0x7ffff000;
constexpr uint64 soxAiffDataLimit = 0x7f000000;

// The tail every standard extensible sub-format GUID shares; the first word is the
// plain format code.
constexpr unsigned char extensibleGuidTail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                   0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

// The AIFF-C encodings that are plain samples; any other is compressed. A size of 0
// is the common chunk's own.
struct AifcEncoding
{
    const char* id;
    uint32 bitsPerSample;
    bool floatingPoint, bigEndian, offsetBinary;
};
constexpr AifcEncoding aifcEncodings[] = {
    { "NONE", 0, false, true, false },  { "twos", 0, false, true, false }, { "sowt", 0, false, false, false },
    { "in24", 24, false, true, false }, { "in32", 32, false, true, false }, { "raw ", 8, false, true, true },
    { "fl32", 32, true, true, false },  { "FL32", 32, true, true, false },  { "fl64", 64, true, true, false },
    { "FL64", 64, true, true, false },
};

bool sameId (const char* bytes, const char* id) { return std::memcmp (bytes, id, 4) == 0; }

// Chunk ids are four printable characters; anything else is no chunk at all.
bool isText (const char* id)
{
    for (int i = 0; i < 4; ++i)
        if (id[i] < 32 || id[i] >= 127)
            return false;
    return true;
}

// An id as a user can read it: its four characters, or hex when they are not text
// (bytes that are no id at all, such as samples).
juce::String idName (const char* id)
{
    if (isText (id))
        return "'" + juce::String (id, 4) + "'";
    return "0x" + juce::String::toHexString ((juce::int64) ByteOrder::bigEndianInt (id)).paddedLeft ('0', 8).toUpperCase();
}

// Random access to the file's bytes; every read is checked against the file's end.
struct Bytes
{
    juce::InputStream& in;
    const int64 length = in.getTotalLength();

    bool read (int64 position, void* destination, size_t count)
    {
        return position >= 0 && position <= length - (int64) count && in.setPosition (position)
               && in.read (destination, (int) count) == (int) count;
    }
};

struct Chunk
{
    char id[4] {};
    int64 position = 0; // of its header
    int64 size = 0;     // as its header gives it

    int64 body() const { return position + chunkHeaderBytes; }
    juce::String describe() const { return "a " + idName (id) + " chunk at byte " + juce::String (position); }
};

// Steps from chunk to chunk of a form, in 64 bits whatever the sizes claim. The
// form's declared end counts only once the chunks the render needs are found, and
// only when it holds them: a recorder that never finished its header leaves a size
// of 0 or one smaller than its chunks, which are then read up to the end of the file.
class ChunkWalk
{
public:
    ChunkWalk (Bytes& b, bool bigEndianSizes, int64 start, int64 formEnd)
        : bytes (b), bigEndian (bigEndianSizes), position (start), declaredEnd (formEnd)
    {
    }

    // The next chunk; none at the end of the walk, or with `problem` set when the
    // bytes there are no chunk or cannot be read.
    std::optional<Chunk> next (bool foundAll, juce::String& problem)
    {
        if (foundAll && ! endSettled)
            settleEnd();
        if (position > bytes.length - (int64) chunkHeaderBytes || (foundAll && position >= declaredEnd))
            return std::nullopt;
        Chunk chunk;
        if (! readHeader (position, chunk))
        {
            problem = "could not be read";
            return std::nullopt;
        }
        if (! isText (chunk.id))
        {
            // A writer that pads its file to a block leaves zeros after the last chunk.
            if (! (foundAll && onlyZerosToTheEnd()))
                problem = lost (chunk);
            return std::nullopt;
        }
        return chunk;
    }

    // On past `chunk`, whose body holds `bodyBytes` (RF64's data: its sizes chunk's
    // count), and its pad byte; a body that runs past the end of the file ends the walk.
    void passOver (const Chunk& chunk, uint64 bodyBytes)
    {
        const auto remaining = bytesAfter (chunk);
        position = bodyBytes < remaining ? chunk.body() + (int64) (bodyBytes + (bodyBytes & 1)) : bytes.length;
        previousEnd = bodyBytes < remaining ? chunk.body() + (int64) bodyBytes : bytes.length;
        previous = chunk;
        previousBytes = bodyBytes;
    }

    // From the chunk's body to the end of the file.
    uint64 bytesAfter (const Chunk& chunk) const { return (uint64) (bytes.length - chunk.body()); }

    // RF64 gives the form's size in its sizes chunk.
    void endsAt (int64 formEnd) { declaredEnd = formEnd; }

    bool runsPastTheEnd (const Chunk& chunk) const { return chunk.size > bytes.length - chunk.body(); }

    // What is wrong with `chunk`, which runs past the end of the file.
    juce::String describeRunPastTheEnd (const Chunk& chunk) const
    {
        if (const auto early = startsAByteEarly (chunk))
            return *early;
        return "has a " + idName (chunk.id) + " chunk that runs past the end of the file";
    }

private:
    // Once the chunks the render needs are found: a declared end short of the last
    // of them is a size never filled in, and the form runs to the end of the file.
    void settleEnd()
    {
        if (previous && declaredEnd < previousEnd)
            declaredEnd = bytes.length;
        endSettled = true;
    }

    // Every byte from here to the end of the form is zero: read in bounded blocks,
    // as far as the file goes.
    bool onlyZerosToTheEnd() const
    {
        const auto end = juce::jmin (declaredEnd, bytes.length);
        char block[paddingCheckBytes];
        for (auto at = position; at < end;)
        {
            const auto count = (size_t) juce::jmin ((int64) sizeof (block), end - at);
            if (! bytes.read (at, block, count)
                || std::any_of (block, block + count, [] (char byte) { return byte != 0; }))
                return false;
            at += (int64) count;
        }
        return true;
    }

    bool readHeader (int64 at, Chunk& chunk) const
    {
        char header[chunkHeaderBytes];
        if (! bytes.read (at, header, sizeof (header)))
            return false;
        std::memcpy (chunk.id, header, 4);
        chunk.position = at;
        chunk.size = bigEndian ? ByteOrder::bigEndianInt (header + 4) : ByteOrder::littleEndianInt (header + 4);
        return true;
    }

    // Where a chunk should start there is none: the walk has lost its way, most
    // likely by the size of the chunk before.
    juce::String lost (const Chunk& chunk) const
    {
        if (const auto early = startsAByteEarly (chunk))
            return *early;
        auto text = "has a chunk with an unreadable id (" + idName (chunk.id) + ") at byte " + juce::String (chunk.position);
        if (previous)
            text << ", after " << previous->describe() << " that claims " << juce::String (previousBytes) << " bytes";
        return text;
    }

    // A writer that left out the pad byte after an odd-sized chunk puts the next
    // chunk a byte before where the walk looks.
    std::optional<juce::String> startsAByteEarly (const Chunk& chunk) const
    {
        if (! previous || (previousBytes & 1) == 0 || chunk.position != previous->body() + (int64) previousBytes + 1)
            return std::nullopt;
        Chunk early;
        if (! readHeader (chunk.position - 1, early) || ! isText (early.id) || runsPastTheEnd (early))
            return std::nullopt;
        return "has " + early.describe() + ", a byte before its place: the odd-sized " + idName (previous->id)
               + " chunk before it lacks its pad byte";
    }

    Bytes& bytes;
    const bool bigEndian;
    int64 position;
    int64 declaredEnd;
    bool endSettled = false;
    std::optional<Chunk> previous;
    uint64 previousBytes = 0;
    int64 previousEnd = 0; // of its body, within the file
};

juce::String describeSamples (uint32 bits, bool floatingPoint)
{
    return juce::String (bits) + "-bit " + (floatingPoint ? "floating-point" : "integer") + " samples";
}

// Empty when the samples decode exactly.
juce::String describeUndecodable (const SampleEncoding& e)
{
    return SampleDecoder::decodes (e) ? juce::String() : describeSamples (e.bitsPerSample, e.floatingPoint);
}

// The sample data as the walk found it: its size as the header gives it, and
// whether that size is a placeholder, so that the data runs to the end of the file.
struct SampleData
{
    uint64 claimedBytes = 0;
    bool toEnd = false;
};

// A data size that says nothing of the data: all ones, or 0 in a form whose size
// is 0 too (a recorder stopped before it filled in either).
bool isUnknownSize (uint64 dataBytes, uint64 allOnes, uint64 formBytes)
{
    return dataBytes == allOnes || (dataBytes == 0 && formBytes == 0);
}

// The frames the data's size promises and those the file holds. `writersLimit`: the
// largest data size a writer on a pipe leaves, a placeholder where the file holds
// less; a cut copy's own size keeps its promise.
void countFrames (AudioFileHeader& header, SampleData data, std::optional<uint64> writersLimit, int64 fileLength)
{
    const uint64 bytesPerFrame = (uint64) header.numChannels * (header.encoding.bitsPerSample / 8);
    if (bytesPerFrame == 0)
        return;
    const auto available = (uint64) juce::jmax ((int64) 0, fileLength - header.dataOffset);
    header.framesPromised = data.claimedBytes / bytesPerFrame;
    header.framesPresent = juce::jmin (data.claimedBytes, available) / bytesPerFrame;
    header.dataRunsPastEnd = data.claimedBytes > available;
    if (writersLimit && header.dataRunsPastEnd && data.claimedBytes == *writersLimit - *writersLimit % bytesPerFrame)
        data.toEnd = true;
    if (! data.toEnd)
        return;
    header.placeholderFrames = header.framesPromised;
    header.dataToEnd = true;
    header.framesPromised = header.framesPresent = available / bytesPerFrame;
    header.partialFrameBytes = (uint32) (available % bytesPerFrame);
    header.dataRunsPastEnd = false;
}

// After a walk: true when it ended without a problem and found both the chunk
// that describes the samples and the one that holds them; otherwise `problem` says
// what went wrong or which is missing.
bool walkFoundBoth (bool haveFormat, const char* noFormat, bool haveData, const char* noData, juce::String& problem)
{
    if (problem.isEmpty() && ! (haveFormat && haveData))
        problem = haveFormat ? noData : noFormat;
    return problem.isEmpty();
}

void setRate (AudioFileHeader& header, const HeaderRate& rate)
{
    header.sampleRate = rate.hertz;
    header.sampleRateInWords = rate.words;
}

void readWavFormat (const unsigned char* format, uint32 size, AudioFileHeader& header)
{
    auto tag = (uint32) ByteOrder::littleEndianShort (format);
    header.numChannels = ByteOrder::littleEndianShort (format + 2);
    setRate (header, wavRate (ByteOrder::littleEndianInt (format + 4)));
    const auto blockAlign = (uint32) ByteOrder::littleEndianShort (format + 12);
    const auto bits = (uint32) ByteOrder::littleEndianShort (format + 14);

    if (tag == wavFormatExtensible && size >= wavExtensibleChunkBytes
        && std::memcmp (format + 28, extensibleGuidTail, sizeof (extensibleGuidTail)) == 0)
        tag = ByteOrder::littleEndianInt (format + 24);

    const bool floatingPoint = tag == wavFormatFloat;
    header.encoding = { bits, floatingPoint, false, ! floatingPoint && bits == 8 };
    if (tag != wavFormatPcm && tag != wavFormatFloat)
        header.unsupportedFormat = "samples in an encoding other than integer or floating-point PCM (format "
                                   + juce::String (tag) + ")";
    else if (auto undecodable = describeUndecodable (header.encoding); undecodable.isNotEmpty())
        header.unsupportedFormat = undecodable;
    else if (blockAlign != header.numChannels * bits / 8)
        header.unsupportedFormat = describeSamples (bits, floatingPoint) + " in frames of " + juce::String (blockAlign) + " bytes";
}

std::optional<AudioFileHeader> readWav (Bytes& bytes, bool rf64, uint32 formBytes, juce::String& problem)
{
    AudioFileHeader header;
    header.kind = AudioFileHeader::Kind::wav;
    ChunkWalk walk (bytes, false, formHeaderBytes, 8 + (int64) formBytes);
    uint64 rf64FormBytes = 0, rf64DataBytes = 0;

    if (rf64)
    {
        const auto sizes = walk.next (false, problem);
        unsigned char fields[rf64SizesBytes];
        if (! sizes || ! sameId (sizes->id, "ds64") || sizes->size < rf64SizesBytes)
        {
            problem = "is an RF64 file without its sizes chunk";
            return std::nullopt;
        }
        if (walk.runsPastTheEnd (*sizes))
        {
            problem = walk.describeRunPastTheEnd (*sizes);
            return std::nullopt;
        }
        if (! bytes.read (sizes->body(), fields, sizeof (fields)))
        {
            problem = "could not be read";
            return std::nullopt;
        }
        rf64FormBytes = ByteOrder::littleEndianInt64 (fields);
        rf64DataBytes = ByteOrder::littleEndianInt64 (fields + 8);
        walk.endsAt (8 + (int64) juce::jmin (rf64FormBytes, (uint64) bytes.length));
        walk.passOver (*sizes, (uint64) sizes->size);
    }

    bool haveFormat = false, haveData = false;
    SampleData data;
    while (const auto chunk = walk.next (haveFormat && haveData, problem))
    {
        if (sameId (chunk->id, "data"))
        {
            if (haveData)
            {
                problem = "has more than one audio data chunk";
                return std::nullopt;
            }
            if (! haveFormat)
            {
                problem = "has its audio data before its format chunk";
                return std::nullopt;
            }
            haveData = true;
            header.dataOffset = chunk->body();
            data.claimedBytes = rf64 ? rf64DataBytes : (uint64) chunk->size;
            data.toEnd = rf64 ? isUnknownSize (data.claimedBytes, unknownSize64, rf64FormBytes)
                              : isUnknownSize (data.claimedBytes, unknownSize32, formBytes);
            walk.passOver (*chunk, data.toEnd ? walk.bytesAfter (*chunk) : data.claimedBytes);
            continue;
        }

        if (walk.runsPastTheEnd (*chunk))
        {
            problem = walk.describeRunPastTheEnd (*chunk);
            return std::nullopt;
        }

        if (sameId (chunk->id, "fmt "))
        {
            if (haveFormat)
            {
                problem = haveData ? "has a second format chunk after its audio data" : "has more than one format chunk";
                return std::nullopt;
            }
            unsigned char format[wavExtensibleChunkBytes] {};
            if (chunk->size < wavFormatChunkBytes
                || ! bytes.read (chunk->body(), format, (size_t) juce::jmin (chunk->size, (int64) wavExtensibleChunkBytes)))
            {
                problem = "has a format chunk that is too short";
                return std::nullopt;
            }
            haveFormat = true;
            readWavFormat (format, (uint32) chunk->size, header);
        }
        walk.passOver (*chunk, (uint64) chunk->size);
    }

    if (! walkFoundBoth (haveFormat, "has no format chunk", haveData, "has no audio data chunk", problem))
        return std::nullopt;
    if (header.unsupportedFormat.isEmpty())
        countFrames (header, data, rf64 ? std::nullopt : std::optional<uint64> (soxWavDataLimit), bytes.length);
    return header;
}

// The common chunk's fields; an AIFF-C one also names how its samples are stored.
void readAiffCommon (const char* common, uint32 size, bool aifc, AudioFileHeader& header, uint64& frames)
{
    header.numChannels = ByteOrder::bigEndianShort (common);
    frames = ByteOrder::bigEndianInt (common + 2);
    const auto bits = (uint32) ByteOrder::bigEndianShort (common + 6);
    setRate (header, aiffRate (reinterpret_cast<const unsigned char*> (common + aiffRateOffset)));
    header.encoding = { bits, false, true, false };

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
        if (known->bitsPerSample != 0 && known->bitsPerSample != bits)
        {
            header.unsupportedFormat = idName (id) + " samples described as " + juce::String (bits) + "-bit";
            return;
        }
        header.encoding = { known->bitsPerSample != 0 ? known->bitsPerSample : bits, known->floatingPoint,
                            known->bigEndian, known->offsetBinary };
    }
    header.unsupportedFormat = describeUndecodable (header.encoding);
}

std::optional<AudioFileHeader> readAiff (Bytes& bytes, bool aifc, uint32 formBytes, juce::String& problem)
{
    AudioFileHeader header;
    header.kind = AudioFileHeader::Kind::aiff;
    ChunkWalk walk (bytes, true, formHeaderBytes, 8 + (int64) formBytes);
    bool haveCommon = false, haveData = false;
    SampleData data;
    uint64 frames = 0;

    // The common and sound data chunks may come in either order.
    while (const auto chunk = walk.next (haveCommon && haveData, problem))
    {
        if (sameId (chunk->id, "SSND"))
        {
            char sound[aiffSoundHeaderBytes];
            if (haveData)
            {
                problem = "has more than one sound data chunk";
                return std::nullopt;
            }
            const auto size = (uint64) chunk->size;
            data.toEnd = isUnknownSize (size <= aiffSoundHeaderBytes ? 0 : size, unknownSize32, formBytes);
            if ((size < aiffSoundHeaderBytes && ! data.toEnd) || ! bytes.read (chunk->body(), sound, sizeof (sound)))
            {
                problem = "has a sound data chunk that is too short";
                return std::nullopt;
            }
            const auto offset = (uint64) ByteOrder::bigEndianInt (sound);
            haveData = true;
            header.dataOffset = chunk->body() + aiffSoundHeaderBytes + (int64) juce::jmin (offset, (uint64) bytes.length);
            data.claimedBytes = size >= aiffSoundHeaderBytes + offset ? size - aiffSoundHeaderBytes - offset : 0;
            if (data.toEnd)
            {
                walk.passOver (*chunk, walk.bytesAfter (*chunk));
                continue;
            }
        }
        else if (walk.runsPastTheEnd (*chunk))
        {
            problem = walk.describeRunPastTheEnd (*chunk);
            return std::nullopt;
        }
        else if (sameId (chunk->id, "COMM"))
        {
            char common[aifcCommonChunkBytes] {};
            if (haveCommon)
            {
                problem = "has more than one common chunk";
                return std::nullopt;
            }
            if (chunk->size < aiffCommonChunkBytes
                || ! bytes.read (chunk->body(), common, (size_t) juce::jmin (chunk->size, (int64) aifcCommonChunkBytes)))
            {
                problem = "has a common chunk that is too short";
                return std::nullopt;
            }
            haveCommon = true;
            readAiffCommon (common, (uint32) chunk->size, aifc, header, frames);
        }
        walk.passOver (*chunk, (uint64) chunk->size);
    }

    if (! walkFoundBoth (haveCommon, "has no common chunk", haveData, "has no sound data chunk", problem))
        return std::nullopt;
    if (header.unsupportedFormat.isEmpty())
    {
        // The common chunk's count is the promise, unless it or the sound data's size
        // is a placeholder: then the sound data gives the frames.
        countFrames (header, data, soxAiffDataLimit, bytes.length);
        if (header.placeholderFrames || frames == unknownSize32 || (frames == 0 && header.framesPromised > 0))
            header.placeholderFrames = frames;
        else
            header.framesPromised = frames;
    }
    return header;
}
} // namespace

std::optional<AudioFileHeader> readAudioFileHeader (juce::InputStream& in, juce::String& problem)
{
    Bytes bytes { in };
    char start[formHeaderBytes];
    if (! bytes.read (0, start, sizeof (start)))
    {
        problem = "is not a readable WAV or AIFF file";
        return std::nullopt;
    }

    if ((sameId (start, "RIFF") || sameId (start, "RF64")) && sameId (start + 8, "WAVE"))
        return readWav (bytes, sameId (start, "RF64"), ByteOrder::littleEndianInt (start + 4), problem);
    if (sameId (start, "FORM") && (sameId (start + 8, "AIFF") || sameId (start + 8, "AIFC")))
        return readAiff (bytes, sameId (start + 8, "AIFC"), ByteOrder::bigEndianInt (start + 4), problem);

    problem = "is not a readable WAV or AIFF file";
    return std::nullopt;
}
} // namespace sorvil::render
