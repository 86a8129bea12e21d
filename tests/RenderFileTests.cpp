// The render end to end, as users meet it: outputs that land where the user pointed
// or not at all, renders that are stopped or race each other, and memory that does
// not grow with the length.

#include <gtest/gtest.h>

#include "RenderTestHelpers.h"
#include "processor/SkinCache.h"
#include "support/AllocationCounter.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using namespace sorvil::render;
using namespace sorvil::test;

constexpr double rate = testRate;
} // namespace

TEST_F (RenderFolder, OutputLandsWhereTheUserPointedWithItsPermissions)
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

TEST_F (RenderFolder, AFailedWriteKeepsTheOutputAndLeavesNoTemporaryFile)
{
    const auto before = snapshot (folder);
    // At most 32 KB per file, far less than the output, as a full disk would allow.
    const auto result = runRender (folder, { "bass.wav", "-o", "out.wav" }, "trap '' XFSZ; ulimit -f 64;");
    EXPECT_EQ (result.exitCode, exitBadInput) << result.output;
    EXPECT_TRUE (result.output.contains ("could not write the output file (File too large)")) << result.output;
    EXPECT_TRUE (snapshot (folder) == before);
}

TEST_F (RenderFolder, ASignalRemovesTheTemporaryFileAndEndsTheRender)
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

TEST_F (RenderFolder, TwoRendersToOneOutputLeaveOneCompleteFile)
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

TEST_F (RenderFolder, PeakMemoryDoesNotGrowWithTheLength)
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

TEST_F (RenderFolder, StreamingAllocatesNothingPerBlock)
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
    // The skin stays decoded meanwhile: how much of a fresh decode the calling
    // thread takes on varies from run to run.
    sorvil::skin::SkinCache heldSkin;
    heldSkin.load (sorvil::skin::findResourceFolder());
    allocationsFor ("1s"); // first uses of the framework's singletons
    EXPECT_EQ (allocationsFor ("4s"), allocationsFor ("1s"));
}
