// The render's file handling, tried as a hostile or careless user would: inputs it
// must refuse, outputs that must land where the user pointed or not at all, writes
// that must finish, and memory that must not grow with the length.

#include <gtest/gtest.h>

#include "RenderTestHelpers.h"
#include "host/Render.h"
#include "host/WavFileWriter.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace sorvil::render;
using sorvil::test::readAudio;
using sorvil::test::runRender;
using sorvil::test::snapshot;
using sorvil::test::TemporaryFolder;
using sorvil::test::writeAudio;

constexpr double rate = 48000.0;

juce::AudioBuffer<float> tone (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, 0.5f * std::sin (0.01f * (float) i * (float) (ch + 1)));
    return b;
}

// WAV bytes with whatever a header may claim: PCM unless `format` says otherwise,
// the data size field the real size unless given.
struct WavFields
{
    int format = 1;
    int channels = 2;
    int bits = 16;
    int blockAlign = -1; // -1: channels * bits / 8
    std::optional<juce::uint32> dataSizeField;
    juce::MemoryBlock chunkBeforeData;
};

juce::MemoryBlock craftWav (const WavFields& f, size_t dataBytes)
{
    const int align = f.blockAlign >= 0 ? f.blockAlign : f.channels * f.bits / 8;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt ((int) (36 + f.chunkBeforeData.getSize() + dataBytes));
    out.write ("WAVE", 4);
    out.write ("fmt ", 4);
    out.writeInt (16);
    out.writeShort ((short) f.format);
    out.writeShort ((short) f.channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) rate * align);
    out.writeShort ((short) align);
    out.writeShort ((short) f.bits);
    out << f.chunkBeforeData;
    out.write ("data", 4);
    out.writeInt ((int) f.dataSizeField.value_or ((juce::uint32) dataBytes));
    out.writeRepeatedByte (0x11, dataBytes);
    return out.getMemoryBlock();
}

juce::MemoryBlock chunk (const char* id, juce::uint32 sizeField, size_t bytes)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    out.writeInt ((int) sizeField);
    out.writeRepeatedByte (0, bytes);
    return out.getMemoryBlock();
}

void write (const juce::File& file, const juce::MemoryBlock& bytes) { ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize())); }

// A file written whole, then cut so that it holds only `keptFrames` of its frames.
void writeCut (const juce::File& file, bool aiff, int frames, int keptFrames, int channels, int bits)
{
    writeAudio (file, tone (channels, frames), rate, aiff, bits);
    const auto cutBytes = (juce::int64) (frames - keptFrames) * channels * bits / 8;
    ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) (file.getSize() - cutBytes)), 0);
}

struct RunResult
{
    int exitCode = -1;
    juce::String out, err;
};

RunResult runInProcess (const juce::StringArray& args)
{
    std::ostringstream out, err;
    RunResult r;
    r.exitCode = run (args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

struct RenderFileFixture : ::testing::Test
{
    TemporaryFolder temp;
    juce::File folder = temp.folder;

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }

    void SetUp() override
    {
        writeAudio (file ("bass.wav"), tone (2, 24000), rate, false, 16);
        writeAudio (file ("kick.wav"), tone (1, 24000), rate, false, 16);
        ASSERT_TRUE (file ("mine.sorvil").replaceWithText ("<PARAMS><PARAM id=\"lookahead\" value=\"2\"/></PARAMS>"));
        ASSERT_TRUE (file ("out.wav").replaceWithText ("an earlier render"));
    }
};
} // namespace

TEST_F (RenderFileFixture, HostileInputsAndOutputsGetExitTwoAndTouchNothing)
{
    writeCut (file ("cut.wav"), false, 48000, 23994, 2, 16);
    writeCut (file ("cut.aiff"), true, 48000, 23994, 1, 24);
    write (file ("promises-2G.wav"), craftWav ({ 1, 2, 16, -1, 0x7FFFFFF0u, {} }, 384000));
    write (file ("promises-4G.wav"), craftWav ({ 1, 2, 16, -1, 0xFFFFFFFFu, {} }, 384000));
    write (file ("7-bit.wav"), craftWav ({ 1, 1, 7, 1, {}, {} }, 4800));
    write (file ("12-in-16.wav"), craftWav ({ 1, 2, 12, 4, {}, {} }, 4800));
    write (file ("float-16.wav"), craftWav ({ 3, 2, 16, -1, {}, {} }, 4800));
    write (file ("65535-channels.wav"), craftWav ({ 1, 65535, 16, 2, {}, {} }, 4800));
    write (file ("big-bext.wav"), craftWav ({ 1, 2, 16, -1, {}, chunk ("bext", 0xFFFFFFF0u, 64) }, 4800));
    ASSERT_TRUE (file ("huge.sorvil").replaceWithText (juce::String::repeatedString ("<!-- -->", (1 << 17) + 1)));
    ASSERT_EQ (::mkfifo (path ("fifo").toRawUTF8(), 0644), 0);
    ASSERT_TRUE (file ("folder").createDirectory());
    ASSERT_TRUE (file ("out-folder").createDirectory());
    ASSERT_TRUE (file ("read-only.wav").replaceWithText ("keep"));
    ASSERT_EQ (::chmod (path ("read-only.wav").toRawUTF8(), 0444), 0);
    ASSERT_TRUE (file ("bass.wav").createSymbolicLink (file ("link-to-bass.wav"), false));
    ASSERT_EQ (::link (path ("kick.wav").toRawUTF8(), path ("hard-kick.wav").toRawUTF8()), 0);
    const auto before = snapshot (folder);

    struct Row
    {
        const char* name;
        juce::StringArray args;
        const char* message;
    };
    const auto bass = path ("bass.wav"), out = path ("out.wav");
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
        { "cut WAV", { path ("cut.wav"), "-o", out }, "ends early: its header promises 48000 frames, the file holds 23994" },
        { "cut AIFF", { path ("cut.aiff"), "-o", out }, "ends early: its header promises 48000 frames, the file holds 23994" },
        { "data size 0x7FFFFFF0", { path ("promises-2G.wav"), "-o", out },
          "its header promises 536870908 frames, the file holds 96000" },
        { "data size 0xFFFFFFFF", { path ("promises-4G.wav"), "-o", out },
          "its header promises 1073741823 frames, the file holds 96000" },
        { "cut KEY", { bass, "--key", path ("cut.aiff"), "-o", out }, "key audio file ends early" },
        { "7-bit samples", { path ("7-bit.wav"), "-o", out }, "holds 7-bit integer samples, which cannot be read exactly" },
        { "12 bits in 16", { path ("12-in-16.wav"), "-o", out }, "holds 12-bit integer samples" },
        { "float claiming 16 bits", { path ("float-16.wav"), "-o", out }, "holds 16-bit floating-point samples" },
        { "65535 channels", { path ("65535-channels.wav"), "-o", out }, "has 65535 channels; mono or stereo is needed" },
        { "metadata past the end", { path ("big-bext.wav"), "-o", out }, "has a 'bext' chunk that runs past the end" },
        { "FIFO as MAIN", { path ("fifo"), "-o", out }, "main audio file is not a regular file" },
        { "FIFO as KEY", { bass, "--key", path ("fifo"), "-o", out }, "key audio file is not a regular file" },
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
        EXPECT_TRUE (snapshot (folder) == before) << "nothing written, nothing replaced, no temporary file left";
    }
}

TEST_F (RenderFileFixture, OutputLandsWhereTheUserPointedWithItsPermissions)
{
    ASSERT_TRUE (file ("takes").createDirectory());
    ASSERT_TRUE (file ("takes/take1.wav").replaceWithText ("old take"));
    ASSERT_EQ (::chmod (path ("takes/take1.wav").toRawUTF8(), 0640), 0);
    ASSERT_TRUE (file ("takes/take1.wav").createSymbolicLink (file ("latest.wav"), false));
    ASSERT_EQ (::chmod (path ("out.wav").toRawUTF8(), 0604), 0);
    const auto longName = juce::String::repeatedString ("n", 246) + ".wav";
    const auto umaskNow = ::umask (0);
    ::umask (umaskNow);

    struct Row
    {
        const char* name;
        juce::File given;  // -o
        juce::File lands;  // where the audio must be
        mode_t permissions;
    };
    const Row rows[] = {
        { "a link at OUT replaces what it leads to", file ("latest.wav"), file ("takes/take1.wav"), 0640 },
        { "an existing file keeps its permissions", file ("out.wav"), file ("out.wav"), 0604 },
        { "a new file gets the usual ones", file ("new.wav"), file ("new.wav"), (mode_t) (0666 & ~umaskNow) },
        { "a 250-character name", folder.getChildFile (longName), folder.getChildFile (longName), (mode_t) (0666 & ~umaskNow) },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto result = runInProcess ({ path ("bass.wav"), "-o", row.given.getFullPathName() });
        ASSERT_EQ (result.exitCode, exitOk) << result.err;
        EXPECT_EQ (readAudio (row.lands).audio.getNumSamples(), 24000);
        struct stat info {};
        ASSERT_EQ (::stat (row.lands.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, row.permissions);
    }
    EXPECT_TRUE (file ("latest.wav").isSymbolicLink()) << "the link stays a link";
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, ".sorvil-*"))
        ADD_FAILURE() << "temporary file left: " << f.getFullPathName();
}

TEST (RenderWavWriter, FinishesShortWritesAndSaysWhyAWriteFailed)
{
    TemporaryFolder temp;
    juce::Random random (7);
    juce::AudioBuffer<float> audio (2, 10000);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    // Writes the audio in odd blocks through `call`; the file's bytes, or the failure.
    const auto render = [&] (const char* name, DescriptorOutputStream::WriteCall call, juce::String& message)
    {
        const auto f = temp.folder.getChildFile (name);
        const int fd = ::open (f.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        EXPECT_GE (fd, 0);
        WavFileWriter writer (fd, f, rate, 2, call);
        Failure failure;
        bool ok = true;
        for (int start = 0; ok && start < audio.getNumSamples(); start += 333)
            ok = writer.write (audio, start, juce::jmin (333, audio.getNumSamples() - start), failure);
        ok = writer.finish (failure) && ok;
        ::close (fd);
        message = ok ? juce::String() : failure.message;
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        return bytes;
    };

    juce::String message;
    const auto reference = render ("reference.wav", nullptr, message);
    ASSERT_TRUE (message.isEmpty()) << message;
    EXPECT_EQ (readAudio (temp.folder.getChildFile ("reference.wav")).audio.getNumSamples(), audio.getNumSamples());

    struct Row
    {
        const char* name;
        DescriptorOutputStream::WriteCall call;
        const char* message; // empty: the file is the reference, byte for byte
    };
    static int calls = 0;
    const Row rows[] = {
        { "a few bytes per call, interrupted now and then",
          [] (int fd, const void* data, size_t n) -> ssize_t
          {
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
            EXPECT_TRUE (message.contains ("could not write the output file (" + juce::String (row.message) + ")")) << message;
            EXPECT_TRUE (message.contains ("try.wav")) << message;
        }
    }
}

TEST_F (RenderFileFixture, AFailedWriteKeepsTheOutputAndLeavesNoTemporaryFile)
{
    const auto before = snapshot (folder);
    // At most 32 KB per file, far less than the output, as a full disk would allow.
    const auto result = runRender (folder, { "bass.wav", "-o", "out.wav" }, "trap '' XFSZ; ulimit -f 64;");
    EXPECT_EQ (result.exitCode, exitBadInput) << result.output;
    EXPECT_TRUE (result.output.contains ("could not write the output file (File too large)")) << result.output;
    EXPECT_TRUE (snapshot (folder) == before);
}

TEST_F (RenderFileFixture, ASignalRemovesTheTemporaryFileAndEndsTheRender)
{
    // Long enough that the render is still running when the signal comes.
    writeAudio (file ("long.wav"), tone (1, 60 * (int) rate), rate, false, 16);
    const auto before = snapshot (folder);

    const auto main = path ("long.wav").toStdString(), out = path ("out.wav").toStdString();

    for (const int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (signalNumber);
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            // Only async-signal-safe calls between fork and exec.
            const int devNull = ::open ("/dev/null", O_WRONLY);
            ::dup2 (devNull, 1);
            ::dup2 (devNull, 2);
            ::execl (SORVIL_RENDER_BINARY, SORVIL_RENDER_BINARY, main.c_str(), "-o", out.c_str(), (char*) nullptr);
            ::_exit (127);
        }

        bool seen = false;
        for (int waited = 0; ! seen && waited < 20000; ++waited)
        {
            seen = ! folder.findChildFiles (juce::File::findFiles, false, ".sorvil-*").isEmpty();
            if (! seen)
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        EXPECT_TRUE (seen) << "the render never created its temporary file";
        ::kill (child, signalNumber);
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << "status " << status;
        EXPECT_TRUE (snapshot (folder) == before) << "temporary file removed, OUT as it was";
    }
}

TEST_F (RenderFileFixture, TwoRendersToOneOutputLeaveOneCompleteFile)
{
    const juce::StringArray quiet { "bass.wav", "--set", "output=-12" }, loud { "bass.wav", "--set", "output=0" };
    auto args = [] (juce::StringArray a, const char* out) { a.addArray ({ "-o", out }); return a; };
    ASSERT_EQ (runRender (folder, args (quiet, "quiet.wav")).exitCode, 0);
    ASSERT_EQ (runRender (folder, args (loud, "loud.wav")).exitCode, 0);
    const auto bytesOf = [] (const juce::File& f)
    {
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        return bytes;
    };
    const auto quietBytes = bytesOf (file ("quiet.wav")), loudBytes = bytesOf (file ("loud.wav"));

    sorvil::test::CommandResult a, b;
    std::thread other ([&] { a = runRender (folder, args (quiet, "out.wav")); });
    b = runRender (folder, args (loud, "out.wav"));
    other.join();
    EXPECT_EQ (a.exitCode + b.exitCode, 0) << a.output << b.output;
    const auto bytes = bytesOf (file ("out.wav"));
    EXPECT_TRUE (bytes == quietBytes || bytes == loudBytes);
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFiles, false, ".sorvil-*").isEmpty());
}

TEST_F (RenderFileFixture, PeakMemoryDoesNotGrowWithTheLength)
{
    // The same files but for their length; a render that held them whole would
    // need some 30 MB more for the longer one.
    writeAudio (file ("main-1s.wav"), tone (2, (int) rate), rate, false, 24);
    writeAudio (file ("main-30s.wav"), tone (2, 30 * (int) rate), rate, false, 24);
    writeAudio (file ("key-1s.wav"), tone (1, (int) rate), rate, false, 24);
    writeAudio (file ("key-30s.wav"), tone (1, 30 * (int) rate), rate, false, 24);

    const auto peakResidentKb = [&] (const char* length)
    {
        std::vector<std::string> args { SORVIL_RENDER_BINARY, path ("main-").toStdString() + length + ".wav",
                                        "--key", path ("key-").toStdString() + length + ".wav",
                                        "-o", path ("out.wav").toStdString(), "--set", "lookahead=5" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        const pid_t child = ::fork();
        if (child == 0)
        {
            const int devNull = ::open ("/dev/null", O_WRONLY);
            ::dup2 (devNull, 1);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }
        int status = 0;
        struct rusage usage {};
        EXPECT_EQ (::wait4 (child, &status, 0, &usage), child);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "status " << status;
        return (long) usage.ru_maxrss;
    };
    const auto shortPeak = peakResidentKb ("1s");
    const auto longPeak = peakResidentKb ("30s");
    EXPECT_LT (longPeak, shortPeak + 4096) << "short: " << shortPeak << " KB, long: " << longPeak << " KB";
}

TEST_F (RenderFileFixture, StreamingAllocatesNothingPerBlock)
{
    // The same files but for their length: the render makes the same allocations.
    writeAudio (file ("main-1s.wav"), tone (2, (int) rate), rate, false, 24);
    writeAudio (file ("main-4s.wav"), tone (2, 4 * (int) rate), rate, false, 24);

    const auto allocationsFor = [&] (const char* length)
    {
        Options options;
        options.main = file ("main-1s.wav").getSiblingFile (juce::String ("main-") + length + ".wav");
        options.output = file ("out.wav");
        options.settings = { { "lookahead", 5.0f } };
        Failure failure;
        sorvil::test::AllocationCounter counter;
        EXPECT_TRUE (renderFiles (options, failure).has_value()) << failure.message;
        return counter.count();
    };
    allocationsFor ("1s"); // first uses of the framework's singletons
    EXPECT_EQ (allocationsFor ("4s"), allocationsFor ("1s"));
}
