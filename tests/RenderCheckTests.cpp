// The render's checks, tried as a hostile or careless user would: inputs and
// outputs it must refuse without touching anything, and a writer that must finish
// or say why it could not.

#include <gtest/gtest.h>

#include "RenderTestHelpers.h"
#include "render/input/AudioFileHeader.h"
#include "render/input/AudioFileInput.h"
#include "render/output/WavFileWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using namespace sorvil::render;
using namespace sorvil::test;

// Every crafted header below writes this rate, and the writer tests pass it too, so the crafted
// files agree in rate with the audio the shared helpers write.
constexpr double rate = testRate;

// WAV bytes with whatever a header may claim: PCM unless `format` says otherwise,
// the data size field the real size unless given.
struct WavFields
{
    int format = 1;
    int channels = 2;
    int bits = 16;
    int blockAlign = -1; // -1: channels * bits / 8
    // Left empty, craftWav writes the true byte count; a value set here lets the header claim more
    // data than follows it, as the 0x7FFFFFF0 and 0xFFFFFFFE rows do.
    std::optional<juce::uint32> dataSizeField;
    // Placed between the fmt chunk and the data chunk, and counted into the RIFF size, so a
    // malformed chunk can sit where a reader must pass it on its way to the data.
    juce::MemoryBlock chunkBeforeData;
};

// Writes a little-endian RIFF/WAVE file with a 16-byte fmt chunk, the optional extra chunk, and a
// data chunk of `dataBytes` copies of 0x11. The fmt chunk has no extension field even when
// `format` is 3. Fields are cast to short or int as written, so (short) 65535 keeps the bit
// pattern 0xFFFF, which a reader takes back as 65535.
juce::MemoryBlock craftWav (const WavFields& f, size_t dataBytes)
{
    // For stereo at 16 bits this gives 2 * 16 / 8 = 4. The 7-bit, 12-bit and 65535-channel rows
    // pass their own align because the formula gives nothing sensible for them.
    const int align = f.blockAlign >= 0 ? f.blockAlign : f.channels * f.bits / 8;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // 36 is "WAVE" (4), the fmt chunk with its 8-byte head (24), and the data chunk's head (8).
    // The extra chunk and the data bytes are added on top.
    out.writeInt ((int) (36 + f.chunkBeforeData.getSize() + dataBytes));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort ((short) f.format);
    out.writeShort ((short) f.channels);
    out.writeInt ((int) rate);
    // The cast binds to `rate` before the multiply, so the byte rate is the whole-number rate
    // times the block size.
    out.writeInt ((int) rate * align);
    out.writeShort ((short) align);
    out.writeShort ((short) f.bits);
    out << f.chunkBeforeData;
    out.write ("data", 4);
    out.writeInt ((int) f.dataSizeField.value_or ((juce::uint32) dataBytes));
    out.writeRepeatedByte (0x11, dataBytes);
    return out.getMemoryBlock();
}

// The size field is written as given and only `bytes` zeros follow. The big-bext row claims
// 0xFFFFFFF0 bytes but holds 64, so the chunk runs past the end of the file.
juce::MemoryBlock chunk (const char* id, juce::uint32 sizeField, size_t bytes)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    out.writeInt ((int) sizeField);
    out.writeRepeatedByte (0, bytes);
    return out.getMemoryBlock();
}

// A socket in the file system, as a server leaves it.
void bindSocket (const juce::String& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // Checked before strcpy so that the path and its terminating NUL fit sun_path. A failed ASSERT
    // returns from this helper only.
    ASSERT_LT ((size_t) path.getNumBytesAsUTF8(), sizeof (address.sun_path));
    std::strcpy (address.sun_path, path.toRawUTF8());
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE (fd, 0);
    // bind creates the socket node at `path`. Closing the descriptor leaves that node in place,
    // and it is what the render must refuse.
    EXPECT_EQ (::bind (fd, (const sockaddr*) &address, sizeof (address)), 0);
    ::close (fd);
}

// A failed ASSERT here ends only this helper; the calling test goes on and fails later on what is
// missing.
void write (const juce::File& file, const juce::MemoryBlock& bytes) { ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())); }

// A file written whole, then cut so that it holds only `keptFrames` of its frames.
void writeCut (const juce::File& file, bool aiff, int frames, int keptFrames, int channels, int bits)
{
    writeAudio (file, tone (channels, frames), rate, aiff, bits);
    // Widened to 64 bits before multiplying. cut.wav drops (48000 − 23994) × 2 × 2 = 96024 bytes,
    // and cut.aiff drops 24006 × 1 × 3 = 72018 bytes, while each header still promises 48000
    // frames.
    const auto cutBytes = (juce::int64) (frames - keptFrames) * channels * bits / 8;
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) (file.getSize() - cutBytes)), 0);
}

} // namespace

// Each row runs the render in process with one bad argument set. It must exit with exitBadInput,
// say the row's message on stderr, and leave the folder exactly as it was set up.
TEST_F (RenderFolder, HostileInputsAndOutputsGetExitTwoAndTouchNothing)
{
    writeCut (file ("cut.wav"), false, 48000, 23994, 2, 16);
    writeCut (file ("cut.aiff"), true, 48000, 23994, 1, 24);
    // 384000 bytes of stereo 16-bit audio are 96000 frames. The claimed 0x7FFFFFF0 bytes divided
    // by 4 gives 536870908, the count the matching row expects.
    write (file ("promises-2G.wav"), craftWav ({ 1, 2, 16, -1, 0x7FFFFFF0u, {} }, 384000));
    // 0xFFFFFFFE divided by 4 is 1073741823.5; the expected message says 1073741823, so the count
    // is whole frames only.
    write (file ("promises-4G.wav"), craftWav ({ 1, 2, 16, -1, 0xFFFFFFFEu, {} }, 384000));
    write (file ("7-bit.wav"), craftWav ({ 1, 1, 7, 1, {}, {} }, 4800));
    // Stereo with a block of 4 gives each 12-bit sample a 16-bit container, a layout the render
    // must refuse rather than read.
    write (file ("12-in-16.wav"), craftWav ({ 1, 2, 12, 4, {}, {} }, 4800));
    // Format tag 3 marks IEEE float, yet the header claims 16 bits per sample.
    write (file ("float-16.wav"), craftWav ({ 3, 2, 16, -1, {}, {} }, 4800));
    write (file ("65535-channels.wav"), craftWav ({ 1, 65535, 16, 2, {}, {} }, 4800));
    write (file ("big-bext.wav"), craftWav ({ 1, 2, 16, -1, {}, chunk ("bext", 0xFFFFFFF0u, 64) }, 4800));
    // "<!-- -->" is 8 characters, repeated 131073 times: 1048584 bytes, just 8 past 1 MiB.
    ASSERT_TRUE (file ("huge.sorvil").replaceWithText (juce::String::repeatedString ("<!-- -->", (1 << 17) + 1)));
    ASSERT_EQ (::mkfifo (path ("fifo").toRawUTF8(), 0644), 0);
    bindSocket (path ("socket"));
    writeAudio (file ("kick-44k.wav"), tone (1, 4410), 44100.0, false, 16);
    ASSERT_TRUE (file ("folder").createDirectory());
    ASSERT_TRUE (file ("out-folder").createDirectory());
    // The mode is set after the text is written, so "keep" is there to check that a refused render
    // leaves the file unchanged.
    ASSERT_TRUE (file ("read-only.wav").replaceWithText ("keep"));
    ASSERT_EQ (::chmod (path ("read-only.wav").toRawUTF8(), 0444), 0);
    // Creates link-to-bass.wav pointing at bass.wav, so the output path differs in name only.
    ASSERT_TRUE (file ("bass.wav").createSymbolicLink (file ("link-to-bass.wav"), false));
    // A hard link shares the inode with kick.wav, so only a check of file identity, not of path
    // text, can match it to the key.
    ASSERT_EQ (::link (path ("kick.wav").toRawUTF8(), path ("hard-kick.wav").toRawUTF8()), 0);
    // Taken after all setup, so each row's comparison sees only what the render did.
    const auto before = snapshot (folder);

    struct Row
    {
        const char* name;
        juce::StringArray args;
        juce::String message;
    };
    const auto bass = path ("bass.wav"), out = path ("out.wav");
    // Messages are matched with contains, so several rows give only the stable part and leave out
    // the path.
    const Row rows[] = {
        { "OUT names the preset file", { bass, "--preset-file", path ("mine.sorvil"), "-o", path ("mine.sorvil") },
          "output path is the same as an input (the preset file)" },
        { "OUT links to MAIN", { bass, "-o", path ("link-to-bass.wav") }, "same as an input (the main audio file)" },
        { "OUT is a hard link to KEY", { bass, "--key", path ("kick.wav"), "-o", path ("hard-kick.wav") },
          "same as an input (the key audio file)" },
        { "OUT through ..", { bass, "-o", path ("folder") + "/../bass.wav" }, "same as an input" },
        { "OUT is a FIFO", { bass, "-o", path ("fifo") }, "output path is not a regular file" },
        { "OUT is a folder", { bass, "-o", path ("out-folder") }, "output path is a folder" },
        { "OUT is read-only", { bass, "-o", path ("read-only.wav") }, "output file is read-only" },
        { "OUT ends in / (nothing there)", { bass, "-o", path ("new-folder") + "/" },
          "output path names a folder, not a file: " + path ("new-folder") + "/" },
        { "OUT ends in / (a file there)", { bass, "-o", out + "/" }, "output path names a folder" },
        { "OUT ends in /.", { bass, "-o", path ("new-folder") + "/." }, "output path names a folder" },
        { "cut WAV", { path ("cut.wav"), "-o", out }, "ends early: its header promises 48000 frames, the file holds 23994" },
        { "cut AIFF", { path ("cut.aiff"), "-o", out }, "ends early: its header promises 48000 frames, the file holds 23994" },
        { "data size 0x7FFFFFF0", { path ("promises-2G.wav"), "-o", out },
          "its header promises 536870908 frames, the file holds 96000" },
        { "data size 0xFFFFFFFE", { path ("promises-4G.wav"), "-o", out },
          "its header promises 1073741823 frames, the file holds 96000" },
        { "cut KEY", { bass, "--key", path ("cut.aiff"), "-o", out }, "key audio file ends early" },
        { "7-bit samples", { path ("7-bit.wav"), "-o", out }, "holds 7-bit integer samples, which cannot be read exactly" },
        { "12 bits in 16", { path ("12-in-16.wav"), "-o", out }, "holds 12-bit integer samples" },
        { "float claiming 16 bits", { path ("float-16.wav"), "-o", out }, "holds 16-bit floating-point samples" },
        { "65535 channels", { path ("65535-channels.wav"), "-o", out }, "has 65535 channels; mono or stereo is needed" },
        { "metadata past the end", { path ("big-bext.wav"), "-o", out }, "has a 'bext' chunk that runs past the end" },
        { "FIFO as MAIN", { path ("fifo"), "-o", out }, "main audio file is not a regular file" },
        { "FIFO as KEY", { bass, "--key", path ("fifo"), "-o", out }, "key audio file is not a regular file" },
        { "socket as MAIN", { path ("socket"), "-o", out }, "main audio file is not a regular file" },
        { "rates differ", { bass, "--key", path ("kick-44k.wav"), "-o", out },
          "sample rates differ: main 48000 Hz (" + bass + "), key 44100 Hz (" + path ("kick-44k.wav") + ")" },
        { "folder as MAIN", { path ("folder"), "-o", out }, "main audio file is a folder" },
        { "FIFO as preset", { bass, "--preset-file", path ("fifo"), "-o", out }, "preset file is not a regular file" },
        { "/dev/zero as preset", { bass, "--preset-file", "/dev/zero", "-o", out }, "preset file is not a regular file" },
        { "/dev/urandom as preset", { bass, "--preset-file", "/dev/urandom", "-o", out }, "preset file is not a regular file" },
        { "oversized preset", { bass, "--preset-file", path ("huge.sorvil"), "-o", out }, "preset file is larger than 1 MiB" },
        { "-o twice", { bass, "-o", out, "-o", path ("other.wav") }, "-o given twice" },
        { "--key twice", { bass, "--key", path ("kick.wav"), "--key", path ("kick.wav"), "-o", out }, "--key given twice" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto result = runInProcess (row.args);
        EXPECT_EQ (result.exitCode, exitBadInput) << result.out;
        EXPECT_TRUE (result.err.contains (row.message)) << result.err;
        // Compared after every row: a stray file from one row would fail that row and every later
        // one, so the trace points at the first.
        EXPECT_TRUE (snapshot (folder) == before) << "nothing written, nothing replaced, no temporary file left";
    }
}

// An option always takes the next argument as its value, even one that looks like a flag. So "-o
// -h" writes a file named -h, while a trailing -h, with nothing before it waiting for a value,
// asks for usage.
TEST_F (RenderFolder, AnOptionsValueIsAlwaysTheArgumentAfterIt)
{
    const auto before = snapshot (folder);
    struct Row
    {
        juce::StringArray args;
        int exitCode;
        juce::String message;
    };
    const Row rows[] = {
        { { "bass.wav", "-o", "-h" }, exitOk, "wrote " + path ("-h") },
        { { "bass.wav", "--key", "--help", "-o", "out.wav" }, exitBadInput, "key audio file not found" },
        { { "bass.wav", "--preset", "-h", "-o", "out.wav" }, exitBadInput, "unknown factory preset '-h'" },
        { { "bass.wav", "--preset-file", "-h", "-o", "out.wav" }, exitBadInput, "preset file not found" },
        { { "bass.wav", "--set", "--help", "-o", "out.wav" }, exitBadInput, "--set needs id=value, got '--help'" },
        { { "bass.wav", "--block", "-h", "-o", "out.wav" }, exitBadInput, "--block needs a whole number" },
        { { "bass.wav", "-o", "out.wav", "-h" }, exitOk, "usage: sorvil-render" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.args.joinIntoString (" "));
        // The arguments are relative, so they resolve inside `folder`, where bass.wav lives.
        const auto result = runRender (folder, row.args);
        EXPECT_EQ (result.exitCode, row.exitCode) << result.output;
        EXPECT_TRUE (result.output.contains (row.message)) << result.output;
        if (file ("-h").exists())
        {
            // 24000 stereo frames of 4-byte floats come to 192000 bytes, the floor the written
            // file must pass.
            EXPECT_GT (file ("-h").getSize(), 24000 * 2 * (int) sizeof (float)); // no extension tells the reader it is WAV
            // Removed before the snapshot check below, so only a write other than the expected one
            // fails it.
            file ("-h").deleteFile();
        }
        EXPECT_TRUE (snapshot (folder) == before) << "nothing else written";
    }
}

// /dev/stdout leads to whatever standard output is: a pipe there is no file to
// replace, and is refused as such.
TEST_F (RenderFolder, AnOutputThatLeadsToAPipeIsRefused)
{
    const auto before = snapshot (folder);
    TemporaryFolder logs;
    const auto log = logs.folder.getChildFile ("err.log"), status = logs.folder.getChildFile ("status");
    // The render's stdout goes into a pipe read by cat; stderr goes to the log, and its exit
    // status is echoed into a file.
    const auto command = "cd " + quoted (folder.getFullPathName()) + " && { " + quoted (SORVIL_RENDER_BINARY)
                         + " bass.wav -o /dev/stdout 2> " + quoted (log.getFullPathName()) + "; echo $? > "
                         + quoted (status.getFullPathName()) + "; } | cat > /dev/null";
    // The pipeline's status is cat's, so this is 0 whatever the render did; the render's own code
    // is read from `status` below.
    ASSERT_EQ (std::system (command.c_str()), 0);
    EXPECT_EQ (status.loadFileAsString().trim(), "2");
    const auto said = log.loadFileAsString();
    EXPECT_TRUE (said.contains ("output path is not a regular file (a FIFO, a device or a socket): /dev/stdout")) << said;
    EXPECT_TRUE (snapshot (folder) == before);
}

TEST (RenderWavWriter, FinishesShortWritesAndSaysWhyAWriteFailed)
{
    TemporaryFolder temp;
    // A fixed seed makes the reference and every try write the same samples.
    juce::Random random (7);
    juce::AudioBuffer<float> audio (2, 10000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    // Writes the audio in odd blocks through `call`; the file's bytes, or the failure.
    const auto render = [&] (const char* name, DescriptorOutputStream::WriteCall call, juce::String& message)
    {
        const auto f = temp.folder.getChildFile (name);
        // O_TRUNC lets every try reuse "try.wav" from an empty file.
        const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE (fd, 0);
        WavFileWriter writer (fd, f.getFullPathName(), rate, 2, call);
        Failure failure;
        bool ok = true;
        // 10000 frames in blocks of 333 are 30 full blocks and a last one of 10. Writing stops at
        // the first failure.
        for (int start = 0; ok && start < audio.getNumSamples(); start += 333)
            ok = writer.write (audio, start, juce::jmin (333, audio.getNumSamples() - start), failure);
        // finish is the left operand, so it runs even after a failed write. The first failure's
        // message is kept in `failure` either way.
        ok = writer.finish (failure) && ok;
        ::close (fd);
        message = ok ? juce::String() : failure.message;
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        return bytes;
    };

    juce::String message;
    // A null WriteCall gives the bytes that the flaky row must match exactly.
    const auto reference = render ("reference.wav", nullptr, message);
    ASSERT_TRUE (message.isEmpty()) << message;
    EXPECT_EQ (readAudio (temp.folder.getChildFile ("reference.wav")).audio.getNumSamples(), audio.getNumSamples());

    struct Row
    {
        const char* name;
        DescriptorOutputStream::WriteCall call;
        const char* message; // empty: the file is the reference, byte for byte
    };
    // Static, so that lambdas without captures can still count calls across the writer's writes.
    static int calls = 0;
    const Row rows[] = {
        { "a few bytes per call, interrupted now and then",
          [] (int fd, const void* data, size_t n) -> ssize_t
          {
              // Every third call fails with EINTR, and the others take at most 7 bytes. The result
              // still matches the reference only if the writer retries interrupted calls and loops
              // on short writes.
              if (++calls % 3 == 0)
              {
                  errno = EINTR;
                  return -1;
              }
              return ::write (fd, data, std::min<size_t> (n, 7));
          },
          "" },
        { "disk full", [] (int, const void*, size_t) -> ssize_t { errno = ENOSPC; return -1; }, "No space left on device" },
        { "nothing taken", [] (int, const void*, size_t) -> ssize_t { return 0; }, "Input/output error" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto bytes = render ("try.wav", row.call, message);
        if (juce::String (row.message).isEmpty())
        {
            EXPECT_TRUE (message.isEmpty()) << message;
            EXPECT_TRUE (bytes == reference);
        }
        else
        {
            // The reason comes from errno's text, and the path from the file name given to the
            // writer.
            EXPECT_TRUE (message.contains ("could not write the output file (" + juce::String (row.message) + ")")) << message;
            EXPECT_TRUE (message.contains ("try.wav")) << message;
        }
    }
}

namespace
{
// The fields a WAV header gives, read as the format defines them.
struct HeaderFields
{
    std::string form;
    juce::uint32 riffField = 0, dataField = 0;
    // Each is empty unless its chunk was seen, which lets the test tell an RF64 header from a
    // plain one.
    std::optional<juce::uint64> ds64Riff, ds64Data, ds64Frames;
    // extensionBytes stays −1 when the fmt chunk is shorter than 18 bytes and has no extension
    // size.
    int formatTag = 0, formatBytes = 0, extensionBytes = -1;
    std::optional<juce::uint32> factFrames;
    juce::int64 dataOffset = 0;
};

// Walks the chunks after "WAVE" and stops at the data chunk's head. On the way it picks up the
// ds64 sizes, the fmt tag and extension size, and the fact frame count.
HeaderFields readFields (const juce::MemoryBlock& header)
{
    juce::MemoryInputStream in (header, false);
    HeaderFields f;
    char id[5] = {};
    in.read (id, 4);
    f.form = id;
    f.riffField = (juce::uint32) in.readInt();
    in.read (id, 4); // WAVE
    while (in.read (id, 4) == 4)
    {
        const auto size = (juce::uint32) in.readInt();
        // Taken before reading the chunk's contents, so the setPosition at the end skips whatever
        // the branch below left unread.
        const auto next = in.getPosition() + size;
        const std::string name (id);
        if (name == "data")
        {
            f.dataField = size;
            f.dataOffset = in.getPosition();
            // Stops here because the data size may be the 0xFFFFFFFF of RF64, and no chunk after
            // the data is looked at.
            break;
        }
        if (name == "ds64")
        {
            // ds64 holds, in this order, the 64-bit RIFF size, data size and frame count.
            f.ds64Riff = (juce::uint64) in.readInt64();
            f.ds64Data = (juce::uint64) in.readInt64();
            f.ds64Frames = (juce::uint64) in.readInt64();
        }
        else if (name == "fmt ")
        {
            f.formatTag = in.readShort();
            f.formatBytes = (int) size;
            if (size >= 18)
            {
                // 14 bytes skip channels (2), rate (4), byte rate (4), block align (2) and bits
                // (2), landing on the extension size.
                in.setPosition (in.getPosition() + 14);
                f.extensionBytes = in.readShort();
            }
        }
        else if (name == "fact")
        {
            f.factFrames = (juce::uint32) in.readInt();
        }
        in.setPosition (next);
    }
    return f;
}
} // namespace

// Lengths up to and past 4 GiB of audio, each header read back by the rules of its
// form, by the framework's reader and by the render's own input check.
TEST (RenderWavWriter, EveryLengthGetsAHeaderThatHoldsItsSizes)
{
    constexpr juce::uint64 fourGiB = 1ull << 32;
    constexpr juce::uint64 largest32 = fourGiB - 1;
    // The RIFF size counts everything after itself: the header's rest and the data.
    constexpr juce::uint64 afterRiffSize = floatWavHeaderBytes - 8;

    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (channels) + " channel(s)");
        const auto frameBytes = (juce::uint64) channels * 4;
        // The largest data size whose RIFF size still fits in 32 bits, rounded down to whole
        // frames: for stereo, (largest32 − afterRiffSize) / 8 × 8.
        const auto lastRiffData = (largest32 - afterRiffSize) / frameBytes * frameBytes;

        struct Row
        {
            const char* name;
            juce::uint64 dataBytes;
            bool rf64;
        };
        const Row rows[] = {
            { "no frames", 0, false },
            { "one frame", frameBytes, false },
            { "the longest plain RIFF", lastRiffData, false },
            { "one frame more: the RIFF size passes 32 bits", lastRiffData + frameBytes, true },
            { "the last frame below 4 GiB", fourGiB - frameBytes, true },
            { "4 GiB of data", fourGiB, true },
            { "more frames than 32 bits count", 5 * fourGiB * frameBytes, true },
        };
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.name);
            const auto frames = row.dataBytes / frameBytes;
            // Only the header is built, with no data after it. Each reader below therefore checks
            // what the header claims, not what follows.
            const auto bytes = floatWavHeader (rate, channels, frames);
            const juce::MemoryBlock header (bytes.data(), bytes.size());
            const auto f = readFields (header);
            const auto riffSize = afterRiffSize + row.dataBytes;
            EXPECT_EQ ((juce::uint64) f.dataOffset, (juce::uint64) floatWavHeaderBytes) << "one length for both forms";
            EXPECT_EQ (f.formatTag, 3) << "IEEE float";
            EXPECT_EQ (f.formatBytes, 18) << "a format other than PCM has the extension size";
            EXPECT_EQ (f.extensionBytes, 0);
            if (row.rf64)
            {
                EXPECT_EQ (f.form, "RF64");
                // RF64 puts 0xFFFFFFFF in the 32-bit fields and leaves the true sizes to ds64.
                EXPECT_EQ (f.riffField, 0xffffffffu);
                EXPECT_EQ (f.dataField, 0xffffffffu);
                EXPECT_FALSE (f.factFrames.has_value()) << "libsndfile's RF64 reader knows none";
                EXPECT_EQ (f.ds64Riff, riffSize);
                EXPECT_EQ (f.ds64Data, row.dataBytes);
                EXPECT_EQ (f.ds64Frames, frames);
            }
            else
            {
                EXPECT_EQ (f.form, "RIFF");
                EXPECT_EQ (f.riffField, riffSize);
                EXPECT_EQ (f.dataField, row.dataBytes);
                EXPECT_EQ (f.factFrames, frames);
                EXPECT_FALSE (f.ds64Riff.has_value());
            }

            std::unique_ptr<juce::AudioFormatReader> reader (
                juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (header, true), true));
            ASSERT_NE (reader, nullptr) << "the framework's reader takes the header";
            EXPECT_EQ ((juce::uint64) reader->lengthInSamples, frames);
            EXPECT_EQ ((int) reader->numChannels, channels);
            EXPECT_TRUE (reader->usesFloatingPointData);

            juce::MemoryInputStream in (header, false);
            juce::String problem;
            // framesPromised is the count the header claims; the cut-file rows in the first test
            // compare it with what the file holds.
            const auto parsed = readAudioFileHeader (in, problem);
            ASSERT_TRUE (parsed.has_value()) << problem << " (the render's own input check)";
            EXPECT_EQ (parsed->framesPromised, frames);
        }
    }
}

// An RF64 header in a file of the length it claims (sparse: nothing near 4 GiB is
// written), as other programs read it: sox without a warning, libsndfile without
// its mark for what it finds wrong, and the render's own input, each with every
// frame. The data stays just below 4 GiB: sox reads a file whose data passes 4 GiB
// to its end, which takes about a minute.
TEST (RenderWavWriter, AnRf64OutputIsReadWithoutAWarning)
{
    constexpr int channels = 2;
    // 2^32 / 8 − 1 = 536870911 frames, or 4294967288 data bytes, 8 below 4 GiB. With the header's
    // rest added, the RIFF size passes 32 bits, so the header is RF64.
    constexpr juce::uint64 frames = (1ull << 32) / (channels * 4) - 1;
    const auto header = floatWavHeader (rate, channels, frames);
    ASSERT_EQ (juce::String (header.data(), 4), "RF64");

    TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("long.wav");
    ASSERT_TRUE (file.replaceWithData (header.data(), header.size()));
    const auto length = (juce::int64) (floatWavHeaderBytes + frames * channels * 4);
    // Extending with truncate grows the file to its full length without writing, and the gap reads
    // back as zeros.
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) length), 0) << std::strerror (errno);

    const auto path = quoted (file.getFullPathName());
    const auto sox = toolSays ("soxi", path);
    const auto sndfile = toolSays ("sndfile-info", path);
    // Either tool giving no output is taken as that tool being absent, so the test skips rather
    // than fails.
    if (sox.isEmpty() || sndfile.isEmpty())
        GTEST_SKIP() << "needs sox and sndfile-programs (tools/install-deps.sh installs them)";
    const auto count = juce::String (frames);
    EXPECT_FALSE (sox.contains ("WARN")) << sox;
    EXPECT_TRUE (sox.contains (count + " samples") && sox.contains ("32-bit Floating Point PCM")) << sox;
    EXPECT_FALSE (sndfile.contains ("***")) << sndfile;
    EXPECT_TRUE (sndfile.contains ("Frames      : " + count)) << sndfile;

    Failure failure;
    // Opened through the render's own input path, which must report the same frame count as the
    // two tools.
    const auto input = AudioFileInput::open (sorvil::SystemPath::of (file), "main audio", failure);
    ASSERT_NE (input, nullptr) << failure.message;
    EXPECT_EQ ((juce::uint64) input->getLengthInSamples(), frames);
    EXPECT_EQ (input->getNumChannels(), channels);
}
