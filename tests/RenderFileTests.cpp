// The render end to end, as users meet it: outputs that land where the user pointed
// or not at all, renders that are stopped or race each other, and memory that does
// not grow with the length.

#include <gtest/gtest.h>

#include "RenderTestHelpers.h"
#include "render/input/AudioFileInput.h"
#include "processor/SkinCache.h"
#include "support/AllocationCounter.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using namespace sorvil::render;
using sorvil::namesIn;
using sorvil::SystemPath;
using sorvil::visibleText;
using namespace sorvil::test;

constexpr double rate = testRate;

// Starts the built command as a shell would, but with every signal at its default
// action (a test runner may ignore some), no core files and the given umask; its
// output goes nowhere.
pid_t startRender (std::vector<std::string> args, mode_t mask = 022)
{
    args.insert (args.begin(), SORVIL_RENDER_BINARY);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    const pid_t child = ::fork();
    if (child == 0)
    {
        // Only async-signal-safe calls between fork and exec.
        struct sigaction byDefault {};
        byDefault.sa_handler = SIG_DFL;
        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
            ::sigaction (signalNumber, &byDefault, nullptr);
        sigset_t none;
        sigemptyset (&none);
        ::sigprocmask (SIG_SETMASK, &none, nullptr);
        const struct rlimit noCoreFiles { 0, 0 };
        ::setrlimit (RLIMIT_CORE, &noCoreFiles);
        ::umask (mask);
        const int devNull = ::open ("/dev/null", O_WRONLY);
        ::dup2 (devNull, 1);
        ::dup2 (devNull, 2);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }
    return child;
}

// The render's temporary file in `folder`, once it exists (and once it holds
// data, by when its permissions are set).
juce::File waitForTemporaryFile (const juce::File& folder, bool withData = false)
{
    for (int waited = 0; waited < 20000; ++waited)
    {
        const auto found = folder.findChildFiles (juce::File::findFiles, false, ".sorvil-*");
        if (! found.isEmpty() && (! withData || found[0].getSize() > 0))
            return found[0];
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return {};
}

mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    EXPECT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
    return info.st_mode & 07777;
}

// Long enough that the render is still running when the test looks at it.
void writeLongMain (const juce::File& file) { writeAudio (file, tone (1, 180 * (int) rate), rate, false, 16); }
} // namespace

TEST_F (RenderFolder, OutputLandsWhereTheUserPointedWithItsPermissions)
{
    ASSERT_TRUE (file ("takes").createDirectory());
    ASSERT_TRUE (file ("takes/take1.wav").replaceWithText ("old take"));
    ASSERT_EQ (::chmod (path ("takes/take1.wav").toRawUTF8(), 0640), 0);
    ASSERT_TRUE (file ("takes/take1.wav").createSymbolicLink (file ("latest.wav"), false));
    ASSERT_EQ (::chmod (path ("out.wav").toRawUTF8(), 0604), 0);
    ASSERT_EQ (::link (path ("out.wav").toRawUTF8(), path ("alias.wav").toRawUTF8()), 0);
    ASSERT_TRUE (file ("set-id.wav").replaceWithText ("old"));
    ASSERT_EQ (::chmod (path ("set-id.wav").toRawUTF8(), 06755), 0);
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
        { "but not set-user-ID and set-group-ID", file ("set-id.wav"), file ("set-id.wav"), 0755 },
        { "a new file gets the usual ones", file ("new.wav"), file ("new.wav"), (mode_t) (0666 & ~umaskNow) },
        { "a 250-character name", folder.getChildFile (longName), folder.getChildFile (longName), (mode_t) (0666 & ~umaskNow) },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto result = runInProcess ({ path ("bass.wav"), "-o", row.given.getFullPathName() });
        ASSERT_EQ (result.exitCode, exitOk) << result.err;
        EXPECT_EQ (readAudio (row.lands).audio.getNumSamples(), 24000);
        EXPECT_EQ (modeOf (row.lands), row.permissions);
    }
    EXPECT_TRUE (file ("latest.wav").isSymbolicLink()) << "the link stays a link";
    EXPECT_EQ (file ("alias.wav").loadFileAsString(), "an earlier render") << "another hard link keeps the old file";
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, true, ".sorvil-*"))
        ADD_FAILURE() << "temporary file left: " << f.getFullPathName();
}

// Each path names the file the system opens from the current folder: ".." after
// the links before it, "~" as any other character. The framework's own reading of
// a path would take "lnk/.." as the current folder and "~" as the home folder.
TEST_F (RenderFolder, PathsNameTheFilesTheSystemOpens)
{
    // Names spelt out: the framework would read "~/x" under a folder as the home folder's x.
    const auto at = [&] (const juce::String& name)
    { return juce::File::createFileWithoutCheckingPath (folder.getFullPathName() + "/" + name); };
    ASSERT_TRUE (at ("real/sub").createDirectory());
    ASSERT_EQ (::symlink ("real/sub", at ("lnk").getFullPathName().toRawUTF8()), 0); // relative, as users make them
    ASSERT_TRUE (at ("~").createDirectory());
    writeAudio (at ("real/main.wav"), tone (2, 24000), rate, false, 16);
    writeAudio (at ("main.wav"), tone (1, 1000), rate, false, 16);
    writeAudio (at ("real/kick.wav"), tone (1, 4800), rate, false, 16);
    writeAudio (at ("kick.wav"), tone (1, 4410), 44100.0, false, 16);
    writeAudio (at ("~/bass.wav"), tone (1, 1000), rate, false, 16);
    ASSERT_TRUE (at ("real/p.sorvil").replaceWithText ("<PARAMS><PARAM id=\"lookahead\" value=\"2\"/></PARAMS>"));
    ASSERT_TRUE (at ("p.sorvil").replaceWithText ("<PARAMS><PARAM id=\"lookahead\" value=\"7\"/></PARAMS>"));
    ASSERT_TRUE (at ("precious.wav").replaceWithText ("precious"));
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    ASSERT_NE (home, folder);
    const auto homeBefore = snapshot (home);

    struct Row
    {
        const char* name;
        juce::StringArray args;
        int exitCode;
        juce::String message;
        const char* lands; // where the audio must be, with this many frames
        int frames;
    };
    const auto viaLink = at ("lnk/../").getFullPathName();
    const Row rows[] = {
        { "OUT beside a linked folder", { "bass.wav", "-o", "lnk/../precious.wav" }, exitOk,
          "wrote " + viaLink + "precious.wav", "real/precious.wav", 24000 },
        { "the same, spelt from the root", { "bass.wav", "-o", viaLink + "fresh.wav" }, exitOk, "wrote " + viaLink + "fresh.wav",
          "real/fresh.wav", 24000 },
        { "OUT is MAIN through the link", { "real/main.wav", "-o", "lnk/../main.wav" }, exitBadInput,
          "output path is the same as an input (the main audio file): " + viaLink + "main.wav", nullptr, 0 },
        { "MAIN through the link", { "lnk/../main.wav", "-o", "out.wav" }, exitOk, "wrote", "out.wav", 24000 },
        { "KEY through the link", { "bass.wav", "--key", "lnk/../kick.wav", "-o", "out.wav" }, exitOk, "wrote", "out.wav", 24000 },
        { "preset file through the link", { "bass.wav", "--preset-file", "lnk/../p.sorvil", "-o", "out.wav" }, exitOk,
          "latency: 96 samples", "out.wav", 24000 },
        { "OUT in a folder named ~", { "bass.wav", "-o", "~/out.wav" }, exitOk, "wrote " + at ("~/out.wav").getFullPathName(), "~/out.wav", 24000 },
        { "OUT named ~out.wav", { "bass.wav", "-o", "~out.wav" }, exitOk, "wrote " + at ("~out.wav").getFullPathName(), "~out.wav", 24000 },
        { "MAIN in a folder named ~", { "~/bass.wav", "-o", "out.wav" }, exitOk, "wrote", "out.wav", 1000 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto result = runRender (folder, row.args);
        EXPECT_EQ (result.exitCode, row.exitCode) << result.output;
        EXPECT_TRUE (result.output.contains (row.message)) << result.output;
        if (row.lands != nullptr)
            EXPECT_EQ (readAudio (at (row.lands)).audio.getNumSamples(), row.frames);
    }
    EXPECT_EQ (at ("precious.wav").loadFileAsString(), "precious");
    EXPECT_EQ (readAudio (at ("main.wav")).audio.getNumSamples(), 1000);
    EXPECT_TRUE (snapshot (home) == homeBefore) << "nothing written in the home folder";
}

// Names that are not UTF-8 (Latin-1 à, é, ð) reach the system as the bytes given,
// and messages show those bytes as \xHH. The framework's String once wrote past its
// block for such an argument, and named another file where it did not.
TEST_F (RenderFolder, NamesKeepTheirBytes)
{
    const auto at = [&] (const std::string& name) { return SystemPath::of (folder).child (name); };
    const auto moveTo = [&] (const char* utf8Name, const std::string& name)
    { ASSERT_EQ (::rename (path (utf8Name).toRawUTF8(), at (name).c_str()), 0); };
    const auto framesAt = [&] (const std::string& name) -> juce::int64
    {
        Failure failure;
        const auto input = AudioFileInput::open (at (name), "written", failure);
        return input != nullptr ? input->getLengthInSamples() : -1;
    };

    ASSERT_EQ (::mkdir (at ("caf\xe9").c_str(), 0755), 0);
    writeAudio (file ("in.wav"), tone (2, 24000), rate, false, 16);
    writeAudio (file ("kick.wav"), tone (1, 4800), rate, false, 16);
    ASSERT_TRUE (file ("p.sorvil").replaceWithText ("<PARAMS><PARAM id=\"lookahead\" value=\"2\"/></PARAMS>"));
    moveTo ("in.wav", "caf\xe9/in\xf0.wav");
    moveTo ("kick.wav", "caf\xe9/kick\xe0.wav");
    moveTo ("p.sorvil", "caf\xe9/p\xe0.sorvil");
    const auto shown = visibleText (folder.getFullPathName().toStdString());

    struct Row
    {
        const char* name;
        Arguments args;
        int exitCode;
        juce::String message;
        std::string lands; // the file with the audio, by its bytes
    };
    const Row rows[] = {
        { "OUT named with a Latin-1 letter", { "bass.wav", "-o", "voil\xe0_take1.wav" }, exitOk,
          "wrote " + shown + "/voil\\xE0_take1.wav", "voil\xe0_take1.wav" },
        { "OUT in a Latin-1 folder", { "bass.wav", "-o", at ("caf\xe9/out.wav").bytes() }, exitOk,
          "wrote " + shown + "/caf\\xE9/out.wav", "caf\xe9/out.wav" },
        { "MAIN, KEY and preset file there",
          { "caf\xe9/in\xf0.wav", "--key", "caf\xe9/kick\xe0.wav", "--preset-file", "caf\xe9/p\xe0.sorvil", "-o",
            "caf\xe9/mix\xf0.wav" },
          exitOk, "latency: 96 samples", "caf\xe9/mix\xf0.wav" },
        { "a missing MAIN", { "nope\xf0" "abcdefghijk.wav", "-o", "out.wav" }, exitBadInput,
          "main audio file not found: " + shown + "/nope\\xF0abcdefghijk.wav", {} },
        { "a value", { "bass.wav", "--set", "focus=1\xe0", "-o", "out.wav" }, exitBadInput,
          "value of 'focus' is not a finite number: '1\\xE0'", {} },
        { "a backslash, told apart from an escape", { "bass.wav", "-o", "a\\xE0.wav" }, exitOk,
          "wrote " + shown + "/a\\\\xE0.wav", "a\\xE0.wav" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto before = namesIn (SystemPath::of (folder)).size();
        const auto result = runRenderOnBytes (folder, row.args);
        EXPECT_EQ (result.exitCode, row.exitCode) << result.output;
        EXPECT_TRUE (result.output.contains (row.message)) << result.output;
        if (row.lands.empty())
            EXPECT_EQ (namesIn (SystemPath::of (folder)).size(), before) << "nothing written";
        else
            EXPECT_EQ (framesAt (row.lands), 24000);
    }
    // Nothing by the names the framework would have made of them.
    for (const auto& name : namesIn (SystemPath::of (folder)))
        EXPECT_EQ (name.find ("\xef\xbf\xbd"), std::string::npos) << visibleText (name);
}

// A relative path reaches the system as it is, which resolves it from the current
// folder as it would for any command: from one that was deleted meanwhile (which
// has no name, so it once became the root) and from one deeper than the system can
// name.
TEST_F (RenderFolder, RelativePathsAreResolvedByTheSystem)
{
    const auto goneName = ("sorvil-" + juce::Uuid().toString() + ".wav").toStdString();
    const std::string inDeletedFolder = "mkdir gone && cd gone && rmdir ../gone && ";
    std::string inDeepFolder, upFromDeep;
    const std::string deepName (200, 'n');
    for (int depth = 0; depth < 25; ++depth) // 5,000 bytes: past PATH_MAX
    {
        inDeepFolder += "mkdir " + deepName + " && cd -P " + deepName + " && "; // -P: the shell names no such folder
        upFromDeep += "../";
    }
    const juce::File demoAtRoot ("/" + juce::String (demoFileName));
    const bool demoWasAtRoot = demoAtRoot.exists();

    struct Row
    {
        const char* name;
        std::string prefix;
        Arguments args;
        int exitCode;
        juce::String message;
    };
    const Row rows[] = {
        { "OUT in a deleted folder", inDeletedFolder, { path ("bass.wav").toStdString(), "-o", goneName }, exitBadInput,
          "could not create a file in the output folder (No such file or directory)" },
        { "the demo in a deleted folder", inDeletedFolder, {}, exitBadInput,
          "could not create a file in the output folder (No such file or directory)" },
        { "MAIN beside a deleted folder", inDeletedFolder, { "../bass.wav", "-o", path ("from-gone.wav").toStdString() },
          exitOk, "wrote " + path ("from-gone.wav") },
        { "MAIN and OUT in a deep folder", inDeepFolder, { upFromDeep + "bass.wav", "-o", "deep.wav" }, exitOk,
          "/" + juce::String (deepName) + "/deep.wav" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto result = runRenderOnBytes (folder, row.args, row.prefix);
        EXPECT_EQ (result.exitCode, row.exitCode) << result.output;
        EXPECT_TRUE (result.output.contains (row.message)) << result.output;
    }
    EXPECT_FALSE (juce::File ("/" + goneName).exists()) << "written at the root";
    EXPECT_EQ (demoAtRoot.exists(), demoWasAtRoot) << "the demo written at the root";
    EXPECT_EQ (readAudio (file ("from-gone.wav")).audio.getNumSamples(), 24000);
}

// OUT as other programs read it: sox without a warning, libsndfile and the
// framework's reader, all of them with every frame as 32-bit floats.
TEST_F (RenderFolder, OutputIsAFloatWavThatReadersTakeWithoutAWarning)
{
    ASSERT_EQ (runRender (folder, { "bass.wav", "-o", "out.wav" }).exitCode, exitOk);
    const auto written = readAudio (file ("out.wav"));
    EXPECT_EQ (written.audio.getNumSamples(), 24000);
    EXPECT_EQ (written.bits, 32u);
    EXPECT_TRUE (written.floatingPoint);

    const auto out = quoted (path ("out.wav"));
    const auto sox = toolSays ("soxi", out);
    const auto sndfile = toolSays ("sndfile-info", out);
    if (sox.isEmpty() || sndfile.isEmpty())
        GTEST_SKIP() << "needs sox and sndfile-programs (tools/install-deps.sh installs them)";
    EXPECT_FALSE (sox.contains ("WARN")) << sox;
    EXPECT_TRUE (sox.contains ("24000 samples") && sox.contains ("32-bit Floating Point PCM")) << sox;
    EXPECT_FALSE (sndfile.contains ("***")) << sndfile; // its mark for what it finds wrong
    EXPECT_TRUE (sndfile.contains ("Frames      : 24000") && sndfile.contains ("frames  : 24000")) << sndfile;
}

TEST_F (RenderFolder, AFileSizeLimitIsAFailedWriteThatKeepsTheOutput)
{
    const auto before = snapshot (folder);
    // At most 32 KB per file (ulimit -f), far less than the output, as a full disk
    // would allow; the system signals the writer too, unless it ignores that.
    for (const char* limit : { "ulimit -f 64;", "trap '' XFSZ; ulimit -f 64;" })
    {
        SCOPED_TRACE (limit);
        const auto result = runRender (folder, { "bass.wav", "-o", "out.wav" }, limit);
        EXPECT_EQ (result.exitCode, exitBadInput) << result.output;
        EXPECT_TRUE (result.output.contains ("could not write the output file (File too large): " + path ("out.wav")))
            << result.output;
        EXPECT_TRUE (snapshot (folder) == before);
    }
}

TEST_F (RenderFolder, EverySignalThatEndsTheRenderRemovesTheTemporaryFile)
{
    writeLongMain (file ("long.wav"));
    const auto before = snapshot (folder);

    // Those whose default action ends the process, with a core dump or without;
    // SIGXFSZ here comes from another process, not from a file-size limit.
    const int endingSignals[] = { SIGHUP,  SIGINT,  SIGQUIT, SIGABRT, SIGUSR1, SIGPIPE,
                                  SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGRTMIN };
    for (const int signalNumber : endingSignals)
    {
        SCOPED_TRACE (::strsignal (signalNumber));
        const pid_t child = startRender ({ path ("long.wav").toStdString(), "-o", path ("out.wav").toStdString() });
        ASSERT_GE (child, 0);
        EXPECT_TRUE (waitForTemporaryFile (folder).exists()) << "the render never created its temporary file";
        ::kill (child, signalNumber);
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << "status " << status;
        EXPECT_TRUE (snapshot (folder) == before) << "temporary file removed, OUT as it was";
        for (const auto& left : folder.findChildFiles (juce::File::findFiles, false, ".sorvil-*"))
            left.deleteFile(); // so that the next signal is judged on its own
    }
}

TEST_F (RenderFolder, TheTemporaryFileHasTheFinalPermissionsFromTheStart)
{
    writeLongMain (file ("long.wav"));
    struct Row
    {
        const char* name;
        const char* output;
        int existing; // its mode, or -1: a new file
        mode_t umask;
        mode_t expected;
    };
    const Row rows[] = {
        { "a private file stays private", "private.wav", 0600, 022, 0600 },
        { "bits the umask would take", "shared.wav", 0666, 077, 0666 },
        { "a new file", "new.wav", -1, 027, 0640 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto out = file (row.output);
        if (row.existing >= 0)
        {
            ASSERT_TRUE (out.replaceWithText ("old"));
            ASSERT_EQ (::chmod (out.getFullPathName().toRawUTF8(), (mode_t) row.existing), 0);
        }
        const pid_t child = startRender ({ path ("long.wav").toStdString(), "-o", out.getFullPathName().toStdString() },
                                         row.umask);
        ASSERT_GE (child, 0);
        const auto temporary = waitForTemporaryFile (folder, true);
        ::kill (child, SIGSTOP); // looked at while the render is under way
        EXPECT_EQ (modeOf (temporary), row.expected);
        ::kill (child, SIGTERM);
        ::kill (child, SIGCONT);
        int status = 0;
        ASSERT_EQ (::waitpid (child, &status, 0), child);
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
        const pid_t child = startRender ({ path ("main-").toStdString() + length + ".wav", "--key",
                                           path ("key-").toStdString() + length + ".wav", "-o",
                                           path ("out.wav").toStdString(), "--set", "lookahead=5" });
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
        options.main = SystemPath::of (file ("main-1s.wav").getSiblingFile (juce::String ("main-") + length + ".wav"));
        options.output = SystemPath::of (file ("out.wav"));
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
