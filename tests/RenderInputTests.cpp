// The render's audio inputs as files come: one walk over the chunks decides which
// format and which samples are read, whatever else a file holds or claims, and every
// sample format it takes decodes exactly.

#include <gtest/gtest.h>

#include "RenderTestHelpers.h"
#include "render/input/AudioFileInput.h"
#include "support/AllocationCounter.h"

#include <cstring>
#include <map>
#include <unistd.h>
#include <vector>

namespace
{
using namespace sorvil::render;
using sorvil::SystemPath;
using namespace sorvil::test;
using juce::uint32;
using Bytes = juce::MemoryBlock;

// The sample rate every helper writes unless told otherwise, and the rate aiffCommon encodes by
// default.
constexpr int rate = 48000;

// The chunks of a WAV (sizes little-endian) or AIFF (big-endian) file, each with its
// pad byte when its size is odd.
class ChunkedFile
{
public:
    // The flag sets only the byte order of the 32-bit sizes; the chunk ids and bodies are written
    // as given.
    explicit ChunkedFile (bool aiff) : bigEndian (aiff) {}

    // `claimedSize` goes into the header in place of the body's real size.
    ChunkedFile& add (const char* id, const Bytes& body, std::optional<uint32> claimedSize = {})
    {
        // The size in the header is the body's size without the pad byte, so the "odd " chunk of
        // wav() says 3 but takes 4 bytes after its 8-byte header.
        addUnpadded (id, body, claimedSize);
        if (body.getSize() % 2 != 0)
            chunks.writeByte (0);
        return *this;
    }

    // As a writer that forgets the pad byte after an odd-sized body.
    ChunkedFile& addUnpadded (const char* id, const Bytes& body, std::optional<uint32> claimedSize = {})
    {
        chunks.write (id, 4);
        // Each chunk is an 8-byte header (id, then size) before its body; a claimed size lets a
        // row write a placeholder such as 0xffffffff or 0 over a real body.
        writeSize (chunks, claimedSize.value_or ((uint32) body.getSize()));
        chunks << body;
        return *this;
    }

    // The form ("RIFF", "RF64" or "FORM") around the chunks; `claimedSize` in place
    // of the form's real size.
    Bytes form (const char* id, const char* type, std::optional<uint32> claimedSize = {}) const
    {
        juce::MemoryOutputStream out;
        out.write (id, 4);
        // The real form size counts the 4-byte type and every chunk, pads included: for wav() that
        // is 4 + 36 (JUNK) + 24 (fmt) + 12 (odd) + 8 + data + pad + 12 (LIST).
        writeSize (out, claimedSize.value_or ((uint32) (4 + chunks.getDataSize())));
        out.write (type, 4);
        out.write (chunks.getData(), chunks.getDataSize());
        return out.getMemoryBlock();
    }

private:
    // The cast to int keeps the bit pattern, so a claimed 0xffffffff comes out as four 0xff bytes
    // in either byte order.
    void writeSize (juce::MemoryOutputStream& out, uint32 size) const
    {
        if (bigEndian)
            out.writeIntBigEndian ((int) size);
        else
            out.writeInt ((int) size);
    }

    const bool bigEndian;
    // The chunks build up here. form() only copies them, so the same chunks can be wrapped more
    // than once.
    juce::MemoryOutputStream chunks;
};

// Runs a writer over a fresh stream and hands back what it wrote, so each helper below can build a
// body in one expression.
template <typename Write>
Bytes bytesOf (Write&& write)
{
    juce::MemoryOutputStream out;
    write (out);
    return out.getMemoryBlock();
}

// The 16-byte body of a WAV format chunk: tag, channels, rate, bytes per second and frame size
// (align), then bits. For 2 channels of 16 bits, align is 4 and the byte rate at 48000 Hz is
// 192000.
Bytes wavFormat (int tag, int channels, int bits, int sampleRate = rate)
{
    return bytesOf ([&] (juce::MemoryOutputStream& out)
    {
        const int align = channels * bits / 8;
        out.writeShort ((short) tag);
        out.writeShort ((short) channels);
        out.writeInt (sampleRate);
        out.writeInt ((int) ((juce::uint32) sampleRate * (juce::uint32) align)); // wraps as a 32-bit field would
        out.writeShort ((short) align);
        out.writeShort ((short) bits);
    });
}

// WAVE_FORMAT_EXTENSIBLE around a plain format code.
Bytes wavExtensibleFormat (int subFormat, int channels, int bits)
{
    return bytesOf ([&] (juce::MemoryOutputStream& out)
    {
        // The plain body comes first with tag 0xfffe, then 22 more bytes: 2 of valid bits, 4 of
        // channel mask, the 4-byte format code and the 12 bytes after it, which are the same in
        // every call.
        out << wavFormat (0xfffe, channels, bits);
        out.writeShort (22);
        out.writeShort ((short) bits);
        out.writeInt (channels == 1 ? 4 : 3);
        out.writeInt (subFormat);
        const unsigned char tail[] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };
        out.write (tail, sizeof (tail));
    });
}

// RF64's sizes: the form's (by default any large value: the file's end counts) and
// the data's.
Bytes rf64Sizes (juce::uint64 dataBytes, juce::uint64 formBytes = 1ull << 40)
{
    return bytesOf ([&] (juce::MemoryOutputStream& out)
    {
        out.writeInt64 ((juce::int64) formBytes);
        out.writeInt64 ((juce::int64) dataBytes);
        out.writeInt64 (0);
        out.writeInt (0);
    });
}

// An AIFF's 80-bit rate: sign and exponent (biased by 16383), then the mantissa,
// whose top bit is the one before the point.
Bytes extended (int signAndExponent, juce::uint64 mantissa)
{
    return bytesOf ([&] (juce::MemoryOutputStream& out)
    {
        out.writeShortBigEndian ((short) signAndExponent);
        out.writeInt64BigEndian ((juce::int64) mantissa);
    });
}

// Finds the highest set bit of hertz and shifts it up to bit 63, the bit before the point. For
// 48000 the highest bit is 15 (32768 <= 48000 < 65536), so the field is 16398 and the mantissa is
// 48000 << 48.
Bytes extendedHertz (int hertz)
{
    int exponent = 0;
    while ((hertz >> (exponent + 1)) != 0)
        ++exponent;
    return extended (16383 + exponent, (juce::uint64) hertz << (63 - exponent));
}

// A common chunk; with an encoding, the AIFF-C one (and an empty name).
Bytes aiffCommon (int channels, uint32 frames, int bits, const char* encoding = nullptr,
                  const Bytes& sampleRate = extendedHertz (rate))
{
    // An 18-byte body of channels, frames, bits and rate. With an encoding it grows to 24: the
    // 4-byte code, then a zero name length and the byte that keeps the name even.
    return bytesOf ([&] (juce::MemoryOutputStream& out)
    {
        out.writeShortBigEndian ((short) channels);
        out.writeIntBigEndian ((int) frames);
        out.writeShortBigEndian ((short) bits);
        out << sampleRate;
        if (encoding != nullptr)
        {
            out.write (encoding, 4);
            out.writeShort (0);
        }
    });
}

// The body of a sound data chunk: a big-endian offset and block size, then `offset` filler bytes,
// then the samples. Its size is 8 + offset + samples, so 4800 bytes of samples make a 4808-byte
// body.
Bytes soundData (const Bytes& samples, uint32 offset = 0)
{
    return bytesOf ([&] (juce::MemoryOutputStream& out)
    {
        out.writeIntBigEndian ((int) offset);
        out.writeIntBigEndian (0);
        out.writeRepeatedByte (0x5a, offset);
        out << samples;
    });
}

// Seeded, so the same count and seed give the same bytes each time. Rows that build a file and its
// reference from separate calls rely on this to hold identical samples.
Bytes randomBytes (size_t count, int seed)
{
    juce::Random random (seed);
    Bytes bytes (count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = (char) random.nextInt (256);
    return bytes;
}

// Fills a block with one byte value. 0x11 audio is what the expected messages show as an id of
// 0x11111111 when a reader lands inside the samples.
Bytes sameBytes (size_t count, char value)
{
    Bytes bytes (count);
    bytes.fillWith ((juce::uint8) value);
    return bytes;
}

// Around the format and the samples: a chunk before, an odd-sized one between (with
// its pad byte) and metadata after, none of which the render reads.
Bytes wav (const Bytes& format, const Bytes& samples)
{
    // Samples start at byte 92: the 12-byte form header, then JUNK at 12 (36 bytes), fmt at 48
    // (24), odd at 72 (12, pad included) and the data header at 84.
    return ChunkedFile (false)
        .add ("JUNK", sameBytes (28, 0))
        .add ("fmt ", format)
        .add ("odd ", sameBytes (3, 1))
        .add ("data", samples)
        .add ("LIST", Bytes ("INFO", 4))
        .form ("RIFF", "WAVE");
}

Bytes aiff (const Bytes& common, const Bytes& samples, const char* type = "AIFF")
{
    // The 3-byte ANNO body gets a pad byte, so a reader that skips by the size alone would land a
    // byte early at SSND.
    return ChunkedFile (true)
        .add ("COMM", common)
        .add ("ANNO", Bytes ("odd", 3))
        .add ("SSND", soundData (samples))
        .form ("FORM", type);
}

// An ASSERT inside a void helper returns from the helper only, not from the test; the failure is
// still recorded.
void write (const juce::File& file, const Bytes& bytes) { ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())); }

// The file read whole through the render's input, in blocks of an odd size.
juce::AudioBuffer<float> readThroughInput (const juce::File& file, double& sampleRate)
{
    // Opens the file in the "main audio" role. On a failure to open or read, it records the
    // failure's message and returns an empty buffer, which sameBits then fails to match.
    Failure failure;
    const auto input = AudioFileInput::open (SystemPath::of (file), "main audio", failure);
    if (input == nullptr)
    {
        ADD_FAILURE() << failure.message;
        return {};
    }
    sampleRate = input->getSampleRate();
    const auto length = (int) input->getLengthInSamples();
    // The 777-frame block makes reads straddle any internal buffer boundary. For 70001 frames that
    // is 90 full blocks (69930 frames) and a last one of 71.
    juce::AudioBuffer<float> all (input->getNumChannels(), length), block (input->getNumChannels(), 777);
    for (int start = 0; start < length; start += block.getNumSamples())
    {
        // The last block reads only what is left, so the input is never asked past its length.
        const int n = juce::jmin (block.getNumSamples(), length - start);
        if (! input->read (block, n, failure))
        {
            ADD_FAILURE() << failure.message;
            return {};
        }
        for (int ch = 0; ch < all.getNumChannels(); ++ch)
            all.copyFrom (ch, start, block, ch, 0, n);
    }
    return all;
}

// mantissa * 2^shift in decimal, by doubling in base 10^9: the test's own way to
// a number of thousands of digits.
juce::String decimalOf (juce::uint64 mantissa, int shift)
{
    // The number is kept in base-10^9 groups, least first. Three groups cover any 64-bit mantissa,
    // since 10^27 > 2^64.
    constexpr juce::uint64 group = 1000000000;
    std::vector<juce::uint64> groups { mantissa % group, mantissa / group % group, mantissa / group / group }; // least first
    for (int step; shift > 0; shift -= step)
    {
        // Each group is below 10^9 < 2^30, so a shift of at most 29 keeps (g << step) + carry
        // below 2^64. Larger shifts take several passes: a shift of 16320 takes 563.
        step = juce::jmin (shift, 29);
        juce::uint64 carry = 0;
        for (auto& g : groups)
        {
            const auto value = (g << step) + carry;
            g = value % group;
            carry = value / group;
        }
        // Carry left after the top group becomes new groups, so the number can grow to thousands
        // of digits.
        for (; carry != 0; carry /= group)
            groups.push_back (carry % group);
    }
    // Drops zero groups at the top but keeps one, so zero prints as "0"; for example, decimalOf
    // (1, 3) is "8".
    while (groups.size() > 1 && groups.back() == 0)
        groups.pop_back();
    auto text = juce::String (groups.back());
    // Every group below the top one is padded to 9 digits, so 1000000005 prints as "1" then
    // "000000005".
    for (auto g = groups.rbegin() + 1; g != groups.rend(); ++g)
        text << juce::String (*g).paddedLeft ('0', 9);
    return text;
}

// Buffers match only with the same channel and sample counts.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    // Compares bytes rather than float values, so a NaN matches only the same NaN, and -0 does not
    // match +0.
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

// Random sample bytes (every integer value, and floats that include NaNs and
// infinities), more than one read-ahead buffer of them, read back in odd blocks.
TEST (RenderInput, EveryAcceptedEncodingDecodesAsTheFrameworksReaderDoes)
{
    TemporaryFolder temp;
    constexpr int frames = 70001; // odd: 8-bit mono data gets a pad byte
    // The seed is bits + channels, so every call for one format gives the same bytes. A row's file
    // and reference therefore hold the same samples.
    const auto samples = [] (int channels, int bits) { return randomBytes ((size_t) (frames * channels * bits / 8), bits + channels); };
    const auto be = [] (int channels, int bits, const char* encoding = nullptr)
    { return aiffCommon (channels, frames, bits, encoding); };

    struct Row
    {
        const char* name;
        Bytes file;
        Bytes reference; // the same samples as the framework's reader takes them; empty: the file itself
    };
    // Four rows have a reference of their own. RF64 checks against plain WAV, in24 and in32
    // against plain AIFF of that size, and 'raw ' against WAV's 8-bit samples. The last row checks
    // a sound data chunk before the common chunk, with 6 filler bytes, against a plain AIFF.
    const Row rows[] = {
        { "WAV 8-bit mono", wav (wavFormat (1, 1, 8), samples (1, 8)), {} },
        { "WAV 16-bit", wav (wavFormat (1, 2, 16), samples (2, 16)), {} },
        { "WAV 24-bit", wav (wavFormat (1, 2, 24), samples (2, 24)), {} },
        { "WAV 32-bit integer", wav (wavFormat (1, 2, 32), samples (2, 32)), {} },
        { "WAV 32-bit float", wav (wavFormat (3, 2, 32), samples (2, 32)), {} },
        { "WAV extensible 24-bit", wav (wavExtensibleFormat (1, 2, 24), samples (2, 24)), {} },
        { "WAV extensible float", wav (wavExtensibleFormat (3, 1, 32), samples (1, 32)), {} },
        { "RF64 16-bit",
          ChunkedFile (false)
              .add ("ds64", rf64Sizes (samples (2, 16).getSize()))
              .add ("fmt ", wavFormat (1, 2, 16))
              .add ("data", samples (2, 16), 0xffffffffu)
              .form ("RF64", "WAVE"),
          wav (wavFormat (1, 2, 16), samples (2, 16)) },
        { "AIFF 8-bit", aiff (be (1, 8), samples (1, 8)), {} },
        { "AIFF 16-bit", aiff (be (2, 16), samples (2, 16)), {} },
        { "AIFF 24-bit", aiff (be (2, 24), samples (2, 24)), {} },
        { "AIFF 32-bit", aiff (be (2, 32), samples (2, 32)), {} },
        { "AIFF-C NONE", aiff (be (2, 24, "NONE"), samples (2, 24), "AIFC"), {} },
        { "AIFF-C twos", aiff (be (2, 16, "twos"), samples (2, 16), "AIFC"), {} },
        { "AIFF-C sowt 16-bit", aiff (be (2, 16, "sowt"), samples (2, 16), "AIFC"), {} },
        { "AIFF-C sowt 24-bit", aiff (be (1, 24, "sowt"), samples (1, 24), "AIFC"), {} },
        { "AIFF-C fl32", aiff (be (2, 32, "fl32"), samples (2, 32), "AIFC"), {} },
        { "AIFF-C in24", aiff (be (2, 24, "in24"), samples (2, 24), "AIFC"), aiff (be (2, 24), samples (2, 24)) },
        { "AIFF-C in32", aiff (be (1, 32, "in32"), samples (1, 32), "AIFC"), aiff (be (1, 32), samples (1, 32)) },
        { "AIFF-C raw", aiff (be (2, 8, "raw "), samples (2, 8), "AIFC"), wav (wavFormat (1, 2, 8), samples (2, 8)) },
        { "AIFF, sound data first and offset",
          ChunkedFile (true).add ("SSND", soundData (samples (2, 16), 6)).add ("COMM", be (2, 16)).form ("FORM", "AIFF"),
          aiff (be (2, 16), samples (2, 16)) },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The framework's reader goes by the file's extension.
        const auto& referenceBytes = row.reference.isEmpty() ? row.file : row.reference;
        // Only the first four bytes decide the reference's extension: "FORM" gives .aiff, anything
        // else .wav.
        const bool referenceIsAiff = std::memcmp (referenceBytes.getData(), "FORM", 4) == 0;
        // The input has no extension, so the render's input must tell the format from the bytes.
        const auto file = temp.folder.getChildFile ("input");
        const auto reference = temp.folder.getChildFile (referenceIsAiff ? "reference.aiff" : "reference.wav");
        write (file, row.file);
        write (reference, referenceBytes);

        double sampleRate = 0.0;
        const auto decoded = readThroughInput (file, sampleRate);
        const auto expected = readAudio (reference);
        // Without this check, a reference the framework rejects would yield an empty buffer, and a
        // decode that also failed would match it.
        ASSERT_EQ (expected.audio.getNumSamples(), frames) << "the framework's reader takes the reference";
        EXPECT_EQ (sampleRate, expected.rate);
        EXPECT_TRUE (sameBits (decoded, expected.audio)) << "bit for bit";
    }
}

// Each layout gets one reading: the frames the render reads, the same as MAIN and as
// KEY, or a refusal that says what is wrong. Sizes a writer could not go back to
// fill in are placeholders, and the render says what it read instead.
TEST_F (RenderFolder, LayoutsThatCouldBeReadTwoWaysAreReadOneWayOrRefused)
{
    // The shared layout of most rows: 16-bit stereo, 4 bytes a frame.
    const auto stereo16 = wavFormat (1, 2, 16);
    // 4800 bytes of 0x11 hold 1200 frames. A reader that takes part of them as a chunk header sees
    // the id 0x11111111.
    const auto audio = sameBytes (4800, 0x11);
    const auto wavOf = [] (ChunkedFile& chunks) { return chunks.form ("RIFF", "WAVE"); };
    const auto aiffOf = [] (ChunkedFile& chunks) { return chunks.form ("FORM", "AIFF"); };

    // 301 one-byte frames give an odd data size that needs a pad byte.
    const auto mono8 = wavFormat (1, 1, 8);
    const auto oddAudio = sameBytes (301, 0x11);
    const auto info = Bytes ("INFO", 4);
    // The length a sparse row is grown to, so that a claimed offset past 4 GiB lands inside the
    // file.
    constexpr juce::int64 fiveGiB = 5ll << 30;

    // Rows that render hold these 1200 frames and read as their finished files do.
    const auto music = randomBytes (4800, 11);
    // 4800 / 4 = 1200 frames, the count every placeholder note names.
    const auto musicFrames = juce::String (music.getSize() / 4);
    // The two well-formed files that every rendering row must match bit for bit, as MAIN and as
    // KEY.
    const auto finishedWav = wavOf (ChunkedFile (false).add ("fmt ", stereo16).add ("data", music));
    const auto finishedAiff = aiffOf (ChunkedFile (true).add ("COMM", aiffCommon (2, 1200, 16)).add ("SSND", soundData (music)));
    const auto zeros = sameBytes (512, 0);
    // 513 bytes, one more than the zeros, so they are no longer all padding.
    const auto withStrayByte = bytesOf ([&] (juce::MemoryOutputStream& out) { out << zeros << "\x01"; });
    // 4803 bytes: the 1200 frames and 3 bytes, one short of another frame.
    const auto musicAndPartOfAFrame = bytesOf ([&] (juce::MemoryOutputStream& out) { out << music << "\x7f\x01\x02"; });
    // Builds the note a rendering row prints: what its header promised and the 1200 frames read
    // instead.
    const auto placeholders = [&] (const char* promised, const char* data, const char* read = " up to the end of the file")
    {
        return "has sizes its writer left as placeholders, never filled in: its header promises " + juce::String (promised)
               + " frames; read the " + musicFrames + " frames its " + data + " data holds" + read;
    };
    // Keeps the first keptBytes bytes of a file, as a copy stopped part way.
    const auto cut = [] (const Bytes& file, size_t keptBytes) { return Bytes (file.getData(), keptBytes); };
    // An AIFF of the 0x11 audio whose 80-bit rate is given raw.
    const auto aiffAt = [&] (const Bytes& sampleRate)
    { return aiffOf (ChunkedFile (true).add ("COMM", aiffCommon (2, 1200, 16, nullptr, sampleRate)).add ("SSND", soundData (audio))); };
    const auto above = [] (const juce::String& words)
    { return "has a sample rate of " + words + ", above the highest the render takes (768000 Hz)"; };
    const auto unusable = [] (const char* words) { return "has a sample rate that cannot be used (" + juce::String (words) + ")"; };
    // bias is the exponent's offset, and negative is the sign bit of the 16-bit sign and exponent
    // field.
    constexpr int bias = 16383, negative = 0x8000;
    constexpr juce::uint64 one = 1ull << 63; // the mantissa's bit before the point

    struct Row
    {
        const char* name;
        Bytes file;
        juce::String message;          // the refusal; for a row that renders, its note (empty: none)
        const Bytes* readsAs = nullptr; // renders: the finished file it reads as
        juce::int64 sparseLength = 0;  // the file grown to this with a hole, as a big recording
    };
    // Rows with readsAs must render as that finished file and print their message as a note (no
    // note when it is empty); the rest must be refused with their message.
    const Row rows[] = {
        { "a second format chunk after the data",
          wavOf (ChunkedFile (false).add ("fmt ", stereo16).add ("data", audio).add ("fmt ", wavFormat (3, 1, 32))),
          "has a second format chunk after its audio data" },
        { "two format chunks", wavOf (ChunkedFile (false).add ("fmt ", stereo16).add ("fmt ", stereo16).add ("data", audio)),
          "has more than one format chunk" },
        { "two data chunks", wavOf (ChunkedFile (false).add ("fmt ", stereo16).add ("data", audio).add ("data", audio)),
          "has more than one audio data chunk" },
        { "data past the end by part of a frame", wavOf (ChunkedFile (false).add ("fmt ", stereo16).add ("data", audio, 4802)),
          "has an audio data chunk that runs past the end of the file" },
        { "RF64 whose sizes chunk understates its data",
          ChunkedFile (false).add ("ds64", rf64Sizes (1000)).add ("fmt ", stereo16).add ("data", audio, 0xffffffffu).form ("RF64", "WAVE"),
          "has a chunk with an unreadable id (0x11111111) at byte 1080, after a 'data' chunk at byte 72 that claims 1000 bytes" },
        { "two common chunks",
          aiffOf (ChunkedFile (true).add ("COMM", aiffCommon (2, 1200, 16)).add ("SSND", soundData (audio)).add ("COMM", aiffCommon (1, 9600, 16))),
          "has more than one common chunk" },
        { "two sound data chunks",
          aiffOf (ChunkedFile (true).add ("COMM", aiffCommon (2, 600, 16)).add ("SSND", soundData (audio)).add ("SSND", soundData (audio))),
          "has more than one sound data chunk" },
        { "sound data past the end, the frames within",
          aiffOf (ChunkedFile (true).add ("COMM", aiffCommon (2, 1200, 16)).add ("SSND", soundData (audio), 4808 + 1000000)),
          "has a sound data chunk that runs past the end of the file" },
        { "a compressed encoding",
          ChunkedFile (true).add ("COMM", aiffCommon (1, 2400, 16, "ulaw")).add ("SSND", soundData (audio)).form ("FORM", "AIFC"),
          "holds compressed samples ('ulaw'), which cannot be read exactly" },
        { "an encoding whose size disagrees",
          ChunkedFile (true).add ("COMM", aiffCommon (1, 2400, 16, "in24")).add ("SSND", soundData (audio)).form ("FORM", "AIFC"),
          "holds 'in24' samples described as 16-bit, which cannot be read exactly" },
        { "no sample rate", wavOf (ChunkedFile (false).add ("fmt ", wavFormat (1, 2, 16, 0)).add ("data", audio)),
          "has a sample rate that cannot be used (0 Hz)" },
        { "a rate beyond any host's", wavOf (ChunkedFile (false).add ("fmt ", wavFormat (1, 2, 16, 768001)).add ("data", audio)),
          "has a sample rate of 768001 Hz, above the highest the render takes (768000 Hz)" },
        { "the largest rate a header holds",
          wavOf (ChunkedFile (false).add ("fmt ", wavFormat (1, 2, 16, 0x7fffffff)).add ("data", audio)),
          "has a sample rate of 2147483647 Hz, above the highest" },
        { "RF64 whose sizes chunk claims 2^64 - 2 data bytes",
          ChunkedFile (false).add ("ds64", rf64Sizes (~1ull)).add ("fmt ", stereo16).add ("data", audio, 0xffffffffu)
              .add ("LIST", info).form ("RF64", "WAVE"),
          "ends early: its header promises 4611686018427387903 frames, the file holds 1203" },
        { "RF64 whose sizes chunk claims 4 GiB",
          ChunkedFile (false).add ("ds64", rf64Sizes (4800), 0xfffffff8u).add ("fmt ", stereo16).add ("data", audio, 0xffffffffu)
              .form ("RF64", "WAVE"),
          "has a chunk with an unreadable id (0x00000000) at byte 4294967308, after a 'ds64' chunk at byte 12 that claims "
          "4294967288 bytes",
          nullptr, fiveGiB },
        { "odd-sized data without its pad byte, then more",
          wavOf (ChunkedFile (false).add ("fmt ", mono8).addUnpadded ("data", oddAudio).add ("LIST", info)),
          "has a 'LIST' chunk at byte 345, a byte before its place: the odd-sized 'data' chunk before it lacks its pad byte" },

        // Sizes a writer on a pipe or a stopped recorder leaves.
        { "all ones, as a writer on a pipe leaves them",
          ChunkedFile (false).add ("fmt ", stereo16).add ("LIST", info).add ("data", music, 0xffffffffu).form ("RIFF", "WAVE", 0xffffffffu),
          placeholders ("1073741823", "audio"), &finishedWav },
        { "the largest sizes a writer on a pipe leaves",
          ChunkedFile (false).add ("fmt ", stereo16).add ("data", music, 0x7ffff000u).form ("RIFF", "WAVE", 0x7ffff024u),
          placeholders ("536869888", "audio"), &finishedWav },
        { "RIFF and data sizes 0, the last frame cut",
          ChunkedFile (false).add ("fmt ", stereo16).addUnpadded ("data", musicAndPartOfAFrame, 0u).form ("RIFF", "WAVE", 0u),
          placeholders ("0", "audio", " up to the end of the file (the last 3 bytes, short of a frame, left out)"), &finishedWav },
        { "RF64 sizes all ones",
          ChunkedFile (false).add ("ds64", rf64Sizes (~0ull, ~0ull)).add ("fmt ", stereo16).add ("data", music, 0xffffffffu)
              .form ("RF64", "WAVE"),
          placeholders ("4611686018427387903", "audio"), &finishedWav },
        { "RF64 sizes 0",
          ChunkedFile (false).add ("ds64", rf64Sizes (0, 0)).add ("fmt ", stereo16).add ("data", music, 0xffffffffu).form ("RF64", "WAVE"),
          placeholders ("0", "audio"), &finishedWav },
        { "AIFF sizes and frame count 0",
          ChunkedFile (true).add ("COMM", aiffCommon (2, 0, 16)).add ("SSND", soundData (music), 0u).form ("FORM", "AIFF", 0u),
          placeholders ("0", "sound"), &finishedAiff },
        { "AIFF sizes and frame count all ones",
          ChunkedFile (true).add ("COMM", aiffCommon (2, 0xffffffffu, 16)).add ("SSND", soundData (music), 0xffffffffu)
              .form ("FORM", "AIFF", 0xffffffffu),
          placeholders ("4294967295", "sound"), &finishedAiff },
        { "AIFF, the largest sizes a writer on a pipe leaves",
          ChunkedFile (true).add ("COMM", aiffCommon (2, 0x1fc00000u, 16)).add ("SSND", soundData (music), 0x7f000008u)
              .form ("FORM", "AIFF", 0x7f00002eu),
          placeholders ("532676608", "sound"), &finishedAiff },
        { "AIFF whose frame count was never filled in",
          aiffOf (ChunkedFile (true).add ("COMM", aiffCommon (2, 0, 16)).add ("SSND", soundData (music))),
          placeholders ("0", "sound", ""), &finishedAiff },
        { "RIFF size 0, a data size of its own, audio after it",
          ChunkedFile (false).add ("fmt ", stereo16).add ("data", audio, 2400).form ("RIFF", "WAVE", 0u),
          "has a chunk with an unreadable id (0x11111111) at byte 2444, after a 'data' chunk at byte 36 that claims 2400 bytes" },
        { "a copy cut short", cut (finishedWav, 44 + 2400), "ends early: its header promises 1200 frames, the file holds 600" },

        // A writer that pads its file to a block.
        { "zeros after the data", wavOf (ChunkedFile (false).add ("fmt ", stereo16).add ("data", music).add ("\0\0\0\0", zeros, 0u)),
          "", &finishedWav },
        { "AIFF, zeros after the sound data",
          aiffOf (ChunkedFile (true).add ("COMM", aiffCommon (2, 1200, 16)).add ("SSND", soundData (music)).add ("\0\0\0\0", zeros, 0u)),
          "", &finishedAiff },
        { "zeros after the data, then a byte",
          wavOf (ChunkedFile (false).add ("fmt ", stereo16).add ("data", audio).add ("\0\0\0\0", withStrayByte, 0u)),
          "has a chunk with an unreadable id (0x00000000) at byte 4844, after a 'data' chunk at byte 36 that claims 4800 bytes" },
        { "zeros before the data",
          wavOf (ChunkedFile (false).add ("fmt ", stereo16).add ("\0\0\0\0", zeros, 0u).add ("data", audio)),
          "has a chunk with an unreadable id (0x00000000) at byte 36, after a 'fmt ' chunk at byte 12 that claims 16 bytes" },

        // An AIFF's 80-bit rate, said as what it is.
        { "AIFF at 48000.5 Hz, truncated as AIFF readers do",
          aiffOf (ChunkedFile (true).add ("COMM", aiffCommon (2, 1200, 16, nullptr, extended (bias + 15, 96001ull << 47)))
                      .add ("SSND", soundData (music))),
          "", &finishedAiff },
        { "AIFF at 2^63 Hz", aiffAt (extended (bias + 63, one)), above ("9223372036854775808 Hz") },
        { "AIFF at 2^66 Hz", aiffAt (extended (bias + 66, one)), above ("73786976294838206464 Hz") },
        { "AIFF at 2^66 + 8 Hz, beyond a double's precision", aiffAt (extended (bias + 66, one | 1)), above ("73786976294838206472 Hz") },
        { "AIFF at the largest rate it holds", aiffAt (extended (0x7ffe, ~0ull)), above (decimalOf (~0ull, 0x7ffe - bias - 63) + " Hz") },
        { "AIFF at 2^31 + 0.5 Hz", aiffAt (extended (bias + 31, one | 1ull << 31)), above ("2147483648 Hz and a fraction") },
        { "AIFF at 1000000.5 Hz", aiffAt (extended (bias + 19, 2000001ull << 43)), above ("1000000 Hz and a fraction") },
        { "AIFF rate not a number", aiffAt (extended (0x7fff, one | 1ull << 62)), unusable ("not a number") },
        { "AIFF rate infinite", aiffAt (extended (0x7fff, one)), unusable ("infinite") },
        { "AIFF at -0.75 Hz", aiffAt (extended (negative | (bias - 1), 3ull << 62)), unusable ("negative") },
        { "AIFF at -0 Hz", aiffAt (extended (negative, 0)), unusable ("0 Hz") },
        { "AIFF at 0.5 Hz", aiffAt (extended (bias - 1, one)), unusable ("below 1 Hz") },
    };
    // Outside the folder whose every byte is compared, which it may be too large for.
    TemporaryFolder elsewhere;
    // The same path is rewritten for each row, so every render sees the same name in its messages.
    const auto hostile = elsewhere.folder.getChildFile ("hostile.wav");
    // As MAIN the file is the first argument. As KEY it follows --key, after bass.wav as the main
    // input.
    const auto argsFor = [&] (const juce::String& role)
    {
        return role == "main" ? juce::StringArray { hostile.getFullPathName(), "-o", path ("out.wav") }
                              : juce::StringArray { path ("bass.wav"), "--key", hostile.getFullPathName(), "-o", path ("out.wav") };
    };
    // What each finished file renders to, as MAIN and as KEY.
    std::map<std::pair<const Bytes*, juce::String>, juce::AudioBuffer<float>> rendered;
    // Renders each finished file once in each role, giving the outputs that rendering rows must
    // match.
    for (const auto* finished : { &finishedWav, &finishedAiff })
    {
        write (hostile, *finished);
        for (const auto* role : { "main", "key" })
        {
            ASSERT_EQ (runRender (folder, argsFor (role)).exitCode, exitOk);
            rendered[{ finished, role }] = readAudio (file ("out.wav")).audio;
        }
    }

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        write (hostile, row.file);
        // Extending with truncate leaves a hole that reads as zeros, so the file reaches 5 GiB
        // without writing it.
        if (row.sparseLength > 0)
            ASSERT_EQ (::truncate (hostile.getFullPathName().toRawUTF8(), (off_t) row.sparseLength), 0);
        // Taken before either role runs; a refused row must leave the folder as it was after both.
        const auto before = snapshot (folder);
        for (const auto* role : { "main", "key" })
        {
            const auto result = runRender (folder, argsFor (role));
            // Every message the render prints begins with the role, as "main audio file" or "key
            // audio file".
            const auto said = juce::String (role) + " audio file " + row.message;
            if (row.readsAs != nullptr)
            {
                EXPECT_EQ (result.exitCode, exitOk) << result.output;
                if (row.message.isNotEmpty())
                    EXPECT_TRUE (result.output.contains ("sorvil-render: note: " + said + ": " + hostile.getFullPathName() + "\n"))
                        << result.output;
                else
                    EXPECT_FALSE (result.output.contains ("note:")) << result.output;
                // Compared with the finished file's output in the same role, so any difference in
                // what was read shows in the rendered audio.
                EXPECT_TRUE (sameBits (readAudio (file ("out.wav")).audio, rendered[{ row.readsAs, role }])) << "as its finished file";
                continue;
            }
            // A refusal: exit code, the row's words, the file's path at the end of the output, and
            // no file written.
            EXPECT_EQ (result.exitCode, exitBadInput) << result.output;
            EXPECT_TRUE (result.output.contains (said)) << result.output;
            EXPECT_TRUE (result.output.trim().endsWith (": " + hostile.getFullPathName())) << result.output;
            EXPECT_TRUE (snapshot (folder) == before) << "nothing written";
        }
    }
}

// A recorder that never finished its header leaves the form's size at 0 or short
// of its chunks: the chunks are read up to the end of the file, as other readers
// do, and give every frame.
TEST (RenderInput, UnfinishedFormSizesAreReadByTheirChunks)
{
    TemporaryFolder temp;
    const auto samples = randomBytes (1200, 5);
    const auto wav = [&] (std::optional<uint32> formSize)
    {
        // The form size must cover 4 + 24 (fmt) + 8 + 1200 (data) + 12 (LIST). 20 ends inside the
        // format chunk, 8 bytes short of the chunk's end.
        return ChunkedFile (false).add ("fmt ", wavFormat (1, 2, 16)).add ("data", samples).add ("LIST", Bytes ("INFO", 4))
            .form ("RIFF", "WAVE", formSize);
    };
    const auto aiff = [&] (std::optional<uint32> formSize)
    { return ChunkedFile (true).add ("COMM", aiffCommon (2, 300, 16)).add ("SSND", soundData (samples)).form ("FORM", "AIFF", formSize); };

    struct Row
    {
        const char* name;
        Bytes file, plain;
    };
    const Row rows[] = {
        { "RIFF size 0", wav (0u), wav ({}) },
        { "RIFF size within the format chunk", wav (20u), wav ({}) },
        { "FORM size 0", aiff (0u), aiff ({}) },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        double rateRead = 0.0;
        const auto input = temp.folder.getChildFile ("input");
        // The expected audio is read first from the same chunks with the real form size.
        write (input, row.plain);
        const auto expected = readThroughInput (input, rateRead);
        write (input, row.file);
        const auto audio = readThroughInput (input, rateRead);
        // 1200 bytes of 16-bit stereo are 300 frames, every one of them, though the form's size
        // covers less.
        EXPECT_EQ (audio.getNumSamples(), 300);
        EXPECT_TRUE (sameBits (audio, expected));

        // The render must accept the same file too and write all 300 frames.
        const auto result = runRender (temp.folder, { "input", "-o", "out.wav" });
        EXPECT_EQ (result.exitCode, exitOk) << result.output;
        EXPECT_EQ (readAudio (temp.folder.getChildFile ("out.wav")).audio.getNumSamples(), 300);
    }
}

// Chunks a metadata parser would follow: each is a few bytes that claim gigabytes or
// tens of thousands of entries. Opening and reading such a file costs what the same
// audio costs without them.
TEST (RenderInput, MetadataIsSkippedUnreadWhateverItClaims)
{
    TemporaryFolder temp;
    // 192000 bytes are 48000 frames of 16-bit stereo, enough that the audio's own reading
    // dominates.
    const auto samples = randomBytes (4 * 48000, 3);
    // Counts the allocations made while opening and reading only; writing the file is outside the
    // count.
    const auto countedRead = [&] (const Bytes& bytes, juce::AudioBuffer<float>& audio)
    {
        const auto file = temp.folder.getChildFile ("input");
        write (file, bytes);
        double sampleRate = 0.0;
        AllocationCounter counter;
        audio = readThroughInput (file, sampleRate);
        return counter.count();
    };
    // An 8-byte sub-chunk header with a little-endian size and no body, so the claimed size points
    // far past the file's end.
    const auto claims = [] (const char* id, uint32 size) { return bytesOf ([&] (juce::MemoryOutputStream& out)
    {
        out.write (id, 4);
        out.writeInt ((int) size);
    }); };
    // Two bytes that, read as a big-endian count, claim 65535 entries.
    const auto markers = bytesOf ([] (juce::MemoryOutputStream& out) { out.writeShortBigEndian ((short) 0xffff); });

    struct Row
    {
        const char* name;
        Bytes plain, withMetadata;
    };
    const Row rows[] = {
        { "WAV, a 12-byte LIST/adtl with a label claiming 4 GiB", wav (wavFormat (1, 2, 16), samples),
          ChunkedFile (false)
              .add ("fmt ", wavFormat (1, 2, 16))
              .add ("LIST", bytesOf ([&] (juce::MemoryOutputStream& out) { out << "adtl" << claims ("labl", 0xffffffffu); }))
              .add ("data", samples)
              .form ("RIFF", "WAVE") },
        { "AIFF, 2-byte MARK and COMT chunks claiming 65535 entries each", aiff (aiffCommon (2, 48000, 16), samples),
          ChunkedFile (true)
              .add ("COMM", aiffCommon (2, 48000, 16))
              .add ("MARK", markers)
              .add ("COMT", markers)
              .add ("SSND", soundData (samples))
              .form ("FORM", "AIFF") },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        juce::AudioBuffer<float> plainAudio, audio;
        const auto plainAllocations = countedRead (row.plain, plainAudio);
        // The same allocation count as the plain file shows nothing was allocated for the claimed
        // sizes or entries.
        EXPECT_EQ (countedRead (row.withMetadata, audio), plainAllocations);
        EXPECT_TRUE (sameBits (audio, plainAudio));
    }
}

// The highest rate the render takes renders, lookahead and all, as any other.
TEST_F (RenderFolder, TheHighestRateRenders)
{
    // 4000 bytes of 16-bit stereo are 1000 frames at the highest rate the render takes.
    write (file ("768k.wav"), wav (wavFormat (1, 2, 16, (int) highestSampleRate), randomBytes (4000, 9)));
    const auto result = runRender (folder, { "768k.wav", "-o", "out.wav", "--set", "lookahead=10" });
    ASSERT_EQ (result.exitCode, exitOk) << result.output;
    // 10 ms of lookahead at 768000 Hz is 7680 samples.
    EXPECT_TRUE (result.output.contains ("latency: 7680 samples (10.00 ms)")) << result.output;
    EXPECT_TRUE (result.output.contains ("at 768000 Hz")) << result.output;
    const auto out = readAudio (file ("out.wav"));
    EXPECT_EQ (out.rate, highestSampleRate);
    EXPECT_EQ (out.audio.getNumSamples(), 1000);
}
