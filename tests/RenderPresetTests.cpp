/*
 * Checks how a named factory preset, a numbered one or a preset file combines with --set on the
 * render command line, and what happens when a preset is refused. A fixture writes a mono 55 Hz
 * tone and four preset files into a temporary folder. Its render helper parses the arguments and
 * renders in this process. Most tests read the lookahead back as the report's latency in samples.
 * Refusals are checked through run's exit code and error text, and by counting that no file was
 * added to the folder.
 */
#include <gtest/gtest.h>

#include "render/Render.h"
#include "RenderTestHelpers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <sstream>

namespace
{
using namespace sorvil::render;
using sorvil::test::toArguments;

// latencyOf uses this rate, so 0.5, 1, 2 and 5 ms come to 24, 48, 96 and 240 samples.
constexpr double sampleRate = 48000.0;
// A quarter second at 48 kHz; the level test checks that every render returns exactly this many
// samples.
constexpr int lengthSamples = 12000;

// Latency in samples of a lookahead in ms at the test's rate.
int latencyOf (double lookaheadMs) { return juce::roundToInt (lookaheadMs * 0.001 * sampleRate); }

// ASSERT_ macros return early from this void function, so a failed open or writer fails the test
// and leaves the file unwritten or partial.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
    ASSERT_NE (writer, nullptr);
    // Released only once the writer exists, because the writer then owns and deletes the stream;
    // if creating the writer failed, the unique_ptr still frees it.
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// A missing or unreadable file gives an empty buffer with no channels or samples, which the length
// checks that follow then reject.
juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    juce::AudioBuffer<float> audio;
    if (reader != nullptr)
    {
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }
    return audio;
}

juce::String presetFile (const juce::String& root, const juce::String& params)
{
    // The root is a parameter so that Other.sorvil can be well-formed XML under a root other than
    // PARAMS, which the command must still refuse.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n" + params + "</" + root + ">\n";
}

class RenderPreset : public ::testing::Test
{
protected:
    // One channel of a 55 Hz sine at half scale, plus one usable preset file and three unusable
    // ones: not XML, the wrong root, and empty.
    RenderPreset()
    {
        juce::AudioBuffer<float> bass (1, lengthSamples);
        for (int i = 0; i < lengthSamples; ++i)
            bass.setSample (0, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 55.0f * (float) i / (float) sampleRate));
        writeWav (main, bass);

        write ("Lookahead2.sorvil", presetFile ("PARAMS", "  <PARAM id=\"lookahead\" value=\"2\"/>\n"
                                                          "  <PARAM id=\"output\" value=\"-6.0\"/>\n"));
        write ("NotXml.sorvil", "plain text");
        write ("Other.sorvil", presetFile ("STATE", "  <PARAM id=\"lookahead\" value=\"2\"/>\n"));
        write ("Empty.sorvil", "");
    }

    juce::File file (const juce::String& name) const { return temp.folder.getChildFile (name); }
    void write (const juce::String& name, const juce::String& text) { ASSERT_TRUE (file (name).replaceWithText (text)); }

    juce::StringArray argsWith (const juce::StringArray& extra) const
    {
        juce::StringArray args { main.getFullPathName(), "-o", output.getFullPathName() };
        args.addArray (extra);
        return args;
    }

    // A parse failure is reported with its message and gives nullopt. A render failure is reported
    // too, and its empty result is still returned, so the caller's ASSERT ends the test.
    std::optional<Report> render (const juce::StringArray& extra)
    {
        Failure failure;
        const auto options = parseArguments (toArguments (argsWith (extra)), failure);
        if (! options)
        {
            ADD_FAILURE() << failure.message;
            return std::nullopt;
        }
        auto report = renderFiles (*options, failure);
        EXPECT_TRUE (report.has_value()) << failure.message;
        return report;
    }

    // Declared before main and output, so the folder exists when their initialisers call file().
    sorvil::test::TemporaryFolder temp;
    juce::File main = file ("bass.wav");
    juce::File output = file ("out.wav");
};
} // namespace

TEST_F (RenderPreset, PresetsApplyBeforeEverySet)
{
    struct Case
    {
        juce::StringArray args;
        double lookaheadMs;
    };
    // The number and the lowercase name are expected to pick the same 5 ms preset as "Lookahead
    // Precision". A --set wins over a preset whether it comes before or after it.
    const std::vector<Case> cases {
        { { "--preset", "Lookahead Precision" }, 5.0 },
        { { "--preset", "232" }, 5.0 },
        { { "--preset", "lookahead precision" }, 5.0 },
        { { "--preset", "Init" }, 0.0 },
        { { "--preset", "232", "--set", "lookahead=1" }, 1.0 },
        { { "--set", "lookahead=1", "--preset", "Lookahead Precision" }, 1.0 },
        { { "--preset-file", "Lookahead2.sorvil" }, 2.0 },
        { { "--set", "lookahead=0.5", "--preset-file", "Lookahead2.sorvil" }, 0.5 },
    };
    for (const auto& c : cases)
    {
        auto args = c.args;
        // Only the first --preset-file value is made a full path, because the command parses in
        // the test process rather than inside the folder.
        const int fileArg = args.indexOf ("--preset-file");
        if (fileArg >= 0)
            args.set (fileArg + 1, file (args[fileArg + 1]).getFullPathName());

        const auto report = render (args);
        ASSERT_TRUE (report.has_value()) << c.args.joinIntoString (" ");
        EXPECT_EQ (report->latencySamples, latencyOf (c.lookaheadMs)) << c.args.joinIntoString (" ");
        EXPECT_TRUE (output.existsAsFile());
    }
}

TEST_F (RenderPreset, PresetFileSetsWhatFactoryPresetsLeaveAlone)
{
    // A user preset carries every parameter; this one turns the output down by 6 dB.
    ASSERT_TRUE (render ({ "--preset-file", file ("Lookahead2.sorvil").getFullPathName() }).has_value());
    const auto quieter = readWav (output);
    ASSERT_TRUE (render ({ "--preset-file", file ("Lookahead2.sorvil").getFullPathName(), "--set", "output=0" }).has_value());
    const auto full = readWav (output);

    ASSERT_EQ (quieter.getNumSamples(), lengthSamples);
    ASSERT_EQ (full.getNumSamples(), lengthSamples);
    // Compares samples 6000 to 11999, leaving out the start of each render. The renders differ
    // only in output level, and -6 dB is a gain of about 0.501.
    const int tail = lengthSamples / 2;
    const float ratio = quieter.getMagnitude (tail, lengthSamples - tail) / full.getMagnitude (tail, lengthSamples - tail);
    EXPECT_NEAR (ratio, juce::Decibels::decibelsToGain (-6.0f), 0.01f);
}

TEST_F (RenderPreset, BadPresetIsAClearErrorAndWritesNothing)
{
    // A number outside the list, a negative one and an empty name are expected to be refused like
    // an unknown name. "." names the temporary folder itself, not a file. Naming two presets of
    // either kind is refused.
    const std::vector<std::pair<juce::StringArray, juce::String>> cases {
        { { "--preset", "No Such Preset" }, "unknown factory preset" },
        { { "--preset", "250" }, "unknown factory preset" },
        { { "--preset", "-1" }, "unknown factory preset" },
        { { "--preset", "" }, "unknown factory preset" },
        { { "--preset" }, "--preset needs a value" },
        { { "--preset-file", "Missing.sorvil" }, "preset file" },
        { { "--preset-file", "NotXml.sorvil" }, "preset file" },
        { { "--preset-file", "Other.sorvil" }, "preset file" },
        { { "--preset-file", "Empty.sorvil" }, "preset file" },
        { { "--preset-file", "." }, "preset file" },
        { { "--preset", "Init", "--preset-file", "Lookahead2.sorvil" }, "one preset" },
        { { "--preset", "Init", "--preset", "Kill Switch" }, "one preset" },
    };
    // Counts the bass file and the four preset files the constructor wrote. The count must be the
    // same after every case, so neither an output nor a temporary file may be left behind.
    const auto before = temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);

    for (const auto& [extra, message] : cases)
    {
        auto args = extra;
        const int fileArg = args.indexOf ("--preset-file");
        if (fileArg >= 0)
            args.set (fileArg + 1, file (args[fileArg + 1]).getFullPathName());

        std::ostringstream out, err;
        // Only the exit code and the error text are checked; what run printed to out is ignored.
        EXPECT_EQ (run (toArguments (argsWith (args)), out, err), exitBadInput) << extra.joinIntoString (" ");
        EXPECT_TRUE (juce::String (err.str()).contains (message)) << err.str();
        EXPECT_FALSE (output.exists()) << extra.joinIntoString (" ");
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), before);
    }
}

TEST_F (RenderPreset, PresetFileIsReadOnceWhenNamed)
{
    // Whatever happens to the file after the arguments were read, the render applies
    // what it held then, and names it.
    const std::vector<std::pair<const char*, std::function<void (const juce::File&)>>> changes {
        { "replaced", [] (const juce::File& f) { f.replaceWithText (presetFile ("PARAMS", "  <PARAM id=\"lookahead\" value=\"7\"/>\n")); } },
        { "removed", [] (const juce::File& f) { f.deleteFile(); } },
    };
    for (const auto& [name, change] : changes)
    {
        SCOPED_TRACE (name);
        // Written anew each round, because the "removed" change deletes it.
        write ("Once.sorvil", presetFile ("PARAMS", "  <PARAM id=\"lookahead\" value=\"2\"/>\n"));
        Failure failure;
        const auto options = parseArguments (toArguments (argsWith ({ "--preset-file", file ("Once.sorvil").getFullPathName() })), failure);
        ASSERT_TRUE (options.has_value()) << failure.message;

        // Happens between parsing and rendering. A latency of 96 samples (2 ms) rather than 336 (7
        // ms) shows that the render used the contents read at parse time.
        change (file ("Once.sorvil"));
        const auto report = renderFiles (*options, failure);
        ASSERT_TRUE (report.has_value()) << failure.message;
        EXPECT_EQ (report->latencySamples, latencyOf (2.0));
    }
}
