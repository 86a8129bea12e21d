#include <gtest/gtest.h>

#include "RenderTestHelpers.h"
#include "host/HostStandIn.h"
#include "render/Render.h"
#include "processor/SkinCache.h"
#include "support/TestHelpers.h"

#include <limits>

namespace
{
using sorvil::test::readAudio;
using sorvil::test::runRender;
using sorvil::test::TemporaryFolder;
using sorvil::test::writeAudio;

// Seeded, so every call with the same arguments returns the same samples. Channel ch is a 0.4 sine
// advancing 0.02 × (ch + 1) radians per sample, plus noise within ±0.05.
juce::AudioBuffer<float> testSignal (int channels, int samples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, (float) (0.4 * std::sin (0.02 * i * (ch + 1)) + 0.1 * (random.nextFloat() - 0.5f)));
    return b;
}

// A beat is a quarter second, 11025 samples at 44.1 kHz. Each beat restarts a 55 Hz sine that
// peaks at 0.9 and decays with an 80 ms time constant.
juce::AudioBuffer<float> kickSignal (int samples, double rate)
{
    juce::AudioBuffer<float> b (1, samples);
    const int beat = (int) (rate * 0.25);
    for (int i = 0; i < samples; ++i)
    {
        const double t = (i % beat) / rate;
        b.setSample (0, i, (float) (0.9 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t) * std::exp (-t / 0.08)));
    }
    return b;
}

// The processor run directly, the way the render promises to: silent blocks of the
// render's size until it has reached its settings, as a host's pre-roll, then the
// audio followed by the latency's worth of silence, the latency dropped.
juce::AudioBuffer<float> processDirectly (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>& key,
                                          double rate, int block, const std::vector<std::pair<const char*, float>>& settings,
                                          int latency)
{
    // Offline with a mono sidechain, at the rate and maximum block size the caller gives.
    sorvil::host::Setup setup;
    setup.sampleRate = rate;
    setup.maxBlockSize = block;
    setup.mainChannels = main.getNumChannels();
    setup.sidechain = sorvil::host::Sidechain::mono;
    setup.realtime = false;
    sorvil::host::HostStandIn host (setup);
    for (const auto& [id, value] : settings)
        host.setParameter (id, value);

    // As long as the render's own pre-roll may take, so that a fault fails here.
    const auto longestPreRoll = (juce::int64) rate;
    // Runs at least one block. It stops once the processor has reached its settings or a second
    // has passed, which is at most 147 blocks of 300 at 44.1 kHz.
    juce::AudioBuffer<float> silence (main.getNumChannels(), block);
    juce::int64 preRolled = 0;
    do
    {
        silence.clear();
        host.processBlock (silence);
        preRolled += block;
    } while (! host.processor().hasReachedSettings() && preRolled < longestPreRoll);
    EXPECT_TRUE (host.processor().hasReachedSettings()) << "still short of its settings after a second of silence";

    // The main signal is padded with latency samples of silence, so that the delayed end of the
    // input still comes out. The key is padded with silence or cut to that length.
    juce::AudioBuffer<float> work (main.getNumChannels(), main.getNumSamples() + latency);
    work.clear();
    juce::AudioBuffer<float> keyWork (1, work.getNumSamples());
    keyWork.clear();
    for (int ch = 0; ch < main.getNumChannels(); ++ch)
        work.copyFrom (ch, 0, main, ch, 0, main.getNumSamples());
    keyWork.copyFrom (0, 0, key, 0, 0, juce::jmin (key.getNumSamples(), keyWork.getNumSamples()));
    host.processSignal (work, &keyWork, block);

    juce::AudioBuffer<float> out (main.getNumChannels(), main.getNumSamples());
    // Skipping the first latency samples lines output sample i up with input sample i.
    for (int ch = 0; ch < main.getNumChannels(); ++ch)
        out.copyFrom (ch, 0, work, ch, latency, main.getNumSamples());
    return out;
}

// Compares floats exactly. ASSERT_EQ returns at the first difference and names its channel and
// sample.
void expectSame (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumChannels(), b.getNumChannels());
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

struct RenderFiles : ::testing::Test
{
    TemporaryFolder temp;
    juce::File folder = temp.folder;
    static constexpr double rate = 44100.0;
    juce::AudioBuffer<float> main = testSignal (2, 30000, 1);
    // 20000 samples against the main signal's 30000, so the last 10000 key samples are silence.
    juce::AudioBuffer<float> key = kickSignal (20000, rate); // shorter: padded with silence

    void SetUp() override
    {
        writeAudio (folder.getChildFile ("bass.wav"), main, rate);
        writeAudio (folder.getChildFile ("kick.aiff"), key, rate, true);
        key = readAudio (folder.getChildFile ("kick.aiff")).audio; // as stored (24-bit)
    }

    // Lists only this folder's own entries, sorted case-sensitively, so two listings are equal
    // only when they hold the same names.
    juce::StringArray folderContents() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }
};
} // namespace

TEST_F (RenderFiles, CommandMatchesTheProcessorRunDirectly)
{
    // Runs the built command inside the folder with relative paths. character=FET is compared
    // below as the value 2, as the parsing test expects.
    const auto result = runRender (folder, { "bass.wav", "--key", "kick.aiff", "-o", "out.wav", "--set", "lookahead=3",
                                             "--set", "character=FET", "--set", "focus=150", "--block", "300" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("latency: 132 samples")) << result.output;
    EXPECT_TRUE (result.output.contains ("largest gain reduction")) << result.output;
    EXPECT_TRUE (result.output.contains ("real-time factor")) << result.output;
    EXPECT_TRUE (result.output.contains ("duration")) << result.output;

    const auto written = readAudio (folder.getChildFile ("out.wav"));
    EXPECT_EQ (written.rate, rate);
    EXPECT_EQ (written.bits, 32u);
    EXPECT_TRUE (written.floatingPoint);
    const int latency = 132; // 3 ms at 44.1 kHz
    // The same block size of 300 and the same settings, with the 132-sample latency dropped.
    expectSame (written.audio, processDirectly (main, key, rate, 300,
                                                { { "lookahead", 3.0f }, { "character", 2.0f }, { "focus", 150.0f } }, latency));
}

TEST_F (RenderFiles, OutputLinesUpWithTheInput)
{
    // Bypassed, the processor only delays by the lookahead: compensated, that is the input itself.
    sorvil::render::Failure failure;
    // Calls renderFiles directly, skipping argument parsing; the block size is left as Options has
    // it.
    sorvil::render::Options options;
    options.main = sorvil::SystemPath::of (folder.getChildFile ("bass.wav"));
    options.key = sorvil::SystemPath::of (folder.getChildFile ("kick.aiff"));
    options.output = sorvil::SystemPath::of (folder.getChildFile ("aligned.wav"));
    options.settings = { { "lookahead", 10.0f }, { "bypass", 1.0f } };
    const auto report = sorvil::render::renderFiles (options, failure);
    ASSERT_TRUE (report.has_value()) << failure.message;
    // 10 ms at 44.1 kHz is 441 samples.
    EXPECT_EQ (report->latencySamples, 441);
    // Against the main buffer in memory, so the written output must equal the input bit for bit.
    expectSame (readAudio (options.output).audio, main);
}

// A fresh processor glides its crossover to the focus a step per block, whatever
// the block's length; the render's pre-roll lets it arrive first. Every block size
// then renders what block 64 renders, bit for bit from the first sample: the
// processing of each sample does not depend on where the blocks start.
TEST (RenderBlockSize, EveryBlockSizeRendersTheSameFromTheFirstSample)
{
    TemporaryFolder temp;
    // Held, so the renders' processors share one decoded skin.
    sorvil::skin::SkinCache heldSkin;
    heldSkin.load (sorvil::skin::findResourceFolder());
    constexpr double rate = 48000.0;
    const auto bass = temp.folder.getChildFile ("bass.wav");
    const auto kick = temp.folder.getChildFile ("kick.wav");
    writeAudio (bass, testSignal (2, 19200, 4), rate); // 0.4 s: a kick at the start and one later
    writeAudio (kick, kickSignal (19200, rate), rate);

    struct Row
    {
        const char* name;
        std::vector<sorvil::render::ParameterSetting> settings;
    };
    // Each row differs in focus, character, lookahead, gains, mix and bypass, so each is checked
    // at every block size.
    const Row rows[] = {
        { "focus at the top, listen", { { "focus", 1200.0f }, { "listen", 1.0f } } },
        { "focus at the bottom, FET, 5 ms lookahead", { { "focus", 20.0f }, { "character", 2.0f }, { "lookahead", 5.0f } } },
        { "Clean, 10 ms lookahead, gains, mix and makeup",
          { { "focus", 400.0f }, { "character", 0.0f }, { "lookahead", 10.0f }, { "input", 6.0f }, { "output", -3.0f },
            { "mix", 60.0f }, { "makeup", 4.0f } } },
        { "bypassed, 3 ms lookahead", { { "focus", 800.0f }, { "bypass", 1.0f }, { "lookahead", 3.0f } } },
    };
    for (const auto& row : rows)
    {
        const auto renderAt = [&] (int block)
        {
            sorvil::render::Options options;
            options.main = sorvil::SystemPath::of (bass);
            options.key = sorvil::SystemPath::of (kick);
            // Each block size writes its own file, and every row overwrites the same files.
            options.output = sorvil::SystemPath::of (temp.folder.getChildFile ("out-" + juce::String (block) + ".wav"));
            options.settings = row.settings;
            options.blockSize = block;
            sorvil::render::Failure failure;
            EXPECT_TRUE (sorvil::render::renderFiles (options, failure).has_value()) << failure.message;
            return readAudio (options.output).audio;
        };
        // Block 64 is the reference. Block 1 renders one sample at a time, and 65536 is longer
        // than the 19200-sample file, so that render is a single block.
        const auto reference = renderAt (64);
        for (int block : { 1, 512, 4096, 65536 })
        {
            SCOPED_TRACE (juce::String (row.name) + ", block " + juce::String (block));
            expectSame (renderAt (block), reference);
        }
    }
}

// NaN and infinite samples in the files never reach OUT. Bypassed, OUT is MAIN
// with silence in their place, bit for bit; processed, it is finite throughout.
TEST_F (RenderFiles, BrokenSamplesInTheFilesNeverReachTheOutput)
{
    auto clean = main;
    auto broken = main;
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
    // 300 positions from sample 5000 to 25033 in steps of 67, alternating channels and cycling
    // through NaN, +inf and -inf. The clean copy holds zero at the same spots.
    for (int i = 0; i < 300; ++i)
    {
        const int at = 5000 + i * 67; // spread over many blocks, on both channels
        clean.setSample (i % 2, at, 0.0f);
        broken.setSample (i % 2, at, badValues[i % 3]);
    }
    auto brokenKey = key;
    // A single NaN inside the key's 20000 samples.
    brokenKey.setSample (0, 7000, badValues[0]);
    writeAudio (folder.getChildFile ("broken.wav"), broken, rate);
    writeAudio (folder.getChildFile ("broken-kick.wav"), brokenKey, rate);
    ASSERT_FALSE (sorvil::test::allFinite (readAudio (folder.getChildFile ("broken.wav")).audio)) << "stored as written";

    for (const bool bypassed : { true, false })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "processed");
        sorvil::render::Failure failure;
        sorvil::render::Options options;
        options.main = sorvil::SystemPath::of (folder.getChildFile ("broken.wav"));
        options.key = sorvil::SystemPath::of (folder.getChildFile ("broken-kick.wav"));
        options.output = sorvil::SystemPath::of (folder.getChildFile ("out.wav"));
        options.settings = { { "lookahead", 5.0f }, { "bypass", bypassed ? 1.0f : 0.0f } };
        ASSERT_TRUE (sorvil::render::renderFiles (options, failure).has_value()) << failure.message;
        const auto written = readAudio (options.output).audio;
        // When processed, the output cannot be compared with the input, so only finiteness is
        // checked.
        EXPECT_TRUE (sorvil::test::allFinite (written));
        // When bypassed, the output must equal the clean copy exactly, with silence where each
        // broken sample was.
        if (bypassed)
            expectSame (written, clean);
    }
}

TEST_F (RenderFiles, BadInputGivesExitTwoAndWritesNothing)
{
    // The extra inputs are written before the listing is taken, so that listing includes them.
    writeAudio (folder.getChildFile ("kick48k.wav"), key, 48000.0);
    writeAudio (folder.getChildFile ("three.wav"), testSignal (3, 1000, 2), rate);
    folder.getChildFile ("text.wav").replaceWithText ("not audio");
    const auto before = folderContents();

    struct Row { const char* name; juce::StringArray args; const char* message; };
    // "./kick.aiff" spells the key's path differently and must still count as the same file. Each
    // row is expected to give exit code 2 with the message shown.
    const Row rows[] = {
        { "unknown ID", { "bass.wav", "-o", "out.wav", "--set", "focs=100" }, "unknown parameter ID 'focs'" },
        { "NaN value", { "bass.wav", "-o", "out.wav", "--set", "focus=nan" }, "not a finite number" },
        { "infinite value", { "bass.wav", "-o", "out.wav", "--set", "depth=inf" }, "not a finite number" },
        { "beyond float", { "bass.wav", "-o", "out.wav", "--set", "depth=1e39" }, "not a finite number" },
        { "trailing text", { "bass.wav", "-o", "out.wav", "--set", "depth=6dB" }, "not a finite number" },
        { "no value", { "bass.wav", "-o", "out.wav", "--set", "depth" }, "id=value" },
        { "missing main", { "nothere.wav", "-o", "out.wav" }, "not found" },
        { "missing key", { "bass.wav", "--key", "nothere.wav", "-o", "out.wav" }, "not found" },
        { "unreadable main", { "text.wav", "-o", "out.wav" }, "not a readable WAV or AIFF" },
        { "three channels", { "three.wav", "-o", "out.wav" }, "mono or stereo" },
        { "rates differ", { "bass.wav", "--key", "kick48k.wav", "-o", "out.wav" }, "sample rates differ" },
        { "output is main", { "bass.wav", "-o", "bass.wav" }, "same as an input" },
        { "output is key", { "bass.wav", "--key", "kick.aiff", "-o", "./kick.aiff" }, "same as an input" },
        { "output folder missing", { "bass.wav", "-o", "nowhere/out.wav" }, "output folder does not exist" },
        { "no output", { "bass.wav" }, "no output file" },
        { "bad block size", { "bass.wav", "-o", "out.wav", "--block", "0" }, "--block" },
        { "unknown option", { "bass.wav", "-o", "out.wav", "--fast" }, "unknown option" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto result = runRender (folder, row.args);
        EXPECT_EQ (result.exitCode, 2) << result.output;
        EXPECT_TRUE (result.output.contains (row.message)) << result.output;
        // Compared after every row, so a refused render may leave neither an output nor a
        // temporary file.
        EXPECT_EQ (folderContents(), before) << "nothing written, no temporary file left";
    }
}

TEST_F (RenderFiles, SettingsInTheParametersOwnUnits)
{
    struct Row { const char* text; const char* id; float value; };
    // Numbers are in each parameter's own units. FET maps to 2, on and off map to 1 and 0, and
    // spaces around the ID and the value are ignored.
    const Row rows[] = { { "focus=120", "focus", 120.0f }, { "threshold=-30.5", "threshold", -30.5f },
                         { "character=FET", "character", 2.0f }, { "character=0", "character", 0.0f },
                         { "bypass=on", "bypass", 1.0f }, { "listen=off", "listen", 0.0f },
                         { " mix = 50 ", "mix", 50.0f } };
    for (const auto& row : rows)
    {
        sorvil::render::Failure failure;
        const auto setting = sorvil::render::parseSetting (row.text, failure);
        ASSERT_TRUE (setting.has_value()) << row.text << ": " << failure.message;
        EXPECT_EQ (setting->id, row.id);
        EXPECT_EQ (setting->value, row.value);
    }
}

TEST (RenderDemo, NoArgumentsRendersTheDemoAndSaysWhere)
{
    TemporaryFolder temp;
    // With no arguments in an empty folder, the command writes sorvil-demo.wav there and prints
    // its full path.
    const auto result = runRender (temp.folder, {});
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto demo = temp.folder.getChildFile ("sorvil-demo.wav");
    EXPECT_TRUE (result.output.contains (demo.getFullPathName())) << result.output;
    const auto written = readAudio (demo);
    EXPECT_EQ (written.audio.getNumChannels(), 2);
    // More than a second of stereo at 48 kHz, all finite, and not near silence.
    EXPECT_GT (written.audio.getNumSamples(), 48000);
    EXPECT_TRUE (sorvil::test::allFinite (written.audio));
    EXPECT_GT (written.audio.getMagnitude (0, written.audio.getNumSamples()), 0.1f);
}

TEST_F (RenderFiles, AOneSampleRenderSaysItIsTooShortToTime)
{
    // One stereo sample: the render must succeed and write that one sample, but print no real-time
    // figure.
    writeAudio (folder.getChildFile ("one.wav"), testSignal (2, 1, 3), rate);
    const auto result = runRender (folder, { "one.wav", "-o", "out.wav" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("real-time factor: not measured for less than a second of audio")) << result.output;
    EXPECT_FALSE (result.output.contains ("faster than real time")) << result.output;
    EXPECT_EQ (readAudio (folder.getChildFile ("out.wav")).audio.getNumSamples(), 1);
}
