#pragma once

// Files and commands for the render tests: audio written and read back through the
// framework, the built command run in a folder as a user would run it, or the
// command's code run in the test's own process.

#include "render/Render.h"
#include "support/TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace sorvil::test
{
inline void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, bool aiff = false,
                        int bits = 0)
{
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (
        stream.get(), rate, (unsigned int) audio.getNumChannels(), bits > 0 ? bits : (aiff ? 24 : 32), {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

struct ReadBack;
inline ReadBack readAudio (const juce::File& file);

struct ReadBack
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    unsigned int bits = 0;
    bool floatingPoint = false;
    juce::String format;
};

inline ReadBack readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    ReadBack r;
    if (reader == nullptr)
        return r;
    r.rate = reader->sampleRate;
    r.bits = reader->bitsPerSample;
    r.floatingPoint = reader->usesFloatingPointData;
    r.format = reader->getFormatName();
    r.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&r.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return r;
}

inline ReadBack readAudio (const SystemPath& path) { return readAudio (juce::File (juce::String::fromUTF8 (path.c_str()))); }

// A shell word that is exactly these bytes.
inline std::string quoted (const std::string& bytes)
{
    std::string word = "'";
    for (const char c : bytes)
        word += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return word + "'";
}

inline std::string quoted (const char* bytes) { return quoted (std::string (bytes)); }
inline std::string quoted (const juce::String& s) { return quoted (s.toStdString()); }

// Text arguments as the system would hand them over: their UTF-8 bytes.
inline sorvil::render::Arguments toArguments (const juce::StringArray& args)
{
    sorvil::render::Arguments bytes;
    for (const auto& a : args)
        bytes.push_back (a.toStdString());
    return bytes;
}

// What a system tool prints (standard error too); nothing when it is missing.
inline juce::String toolSays (const std::string& tool, const std::string& arguments)
{
    std::string text;
    const auto command = "command -v " + tool + " > /dev/null && " + tool + " " + arguments + " 2>&1";
    if (auto* pipe = ::popen (command.c_str(), "r"))
    {
        char buffer[4096];
        for (size_t got; (got = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
            text.append (buffer, got);
        ::pclose (pipe);
    }
    return text;
}

struct CommandResult
{
    int exitCode = -1;
    juce::String output;
};

// Runs the built command in `folder`, as a user would; `prefix` goes before it in
// the shell (limits, traps). A command that hangs fails after 60 s.
inline CommandResult runRenderOnBytes (const juce::File& folder, const sorvil::render::Arguments& args,
                                       const std::string& prefix = {})
{
    const auto log = folder.getParentDirectory().getChildFile ("render-" + juce::Uuid().toString() + ".log");
    std::string command = "cd " + quoted (folder.getFullPathName()) + " && " + prefix + " timeout 60 "
                          + quoted (SORVIL_RENDER_BINARY);
    for (const auto& a : args)
        command += " " + quoted (a);
    command += " > " + quoted (log.getFullPathName()) + " 2>&1";
    const int status = std::system (command.c_str());
    CommandResult r;
    r.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    r.output = log.loadFileAsString();
    log.deleteFile();
    return r;
}

inline CommandResult runRender (const juce::File& folder, const juce::StringArray& args, const std::string& prefix = {})
{
    return runRenderOnBytes (folder, toArguments (args), prefix);
}

// Every entry of a folder, hidden ones included, with the bytes of its regular
// files (never opening anything else), for telling that nothing was touched.
inline std::map<std::string, std::string> snapshot (const juce::File& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator (folder.getFullPathName().toStdString()))
    {
        const auto type = entry.symlink_status().type();
        std::string content = "type " + std::to_string ((int) type);
        if (type == std::filesystem::file_type::regular)
        {
            juce::MemoryBlock bytes;
            juce::File (entry.path().string()).loadFileAsData (bytes);
            content = std::string ((const char*) bytes.getData(), bytes.getSize());
        }
        entries[entry.path().filename().string()] = content;
    }
    return entries;
}

inline constexpr double testRate = 48000.0;

inline juce::AudioBuffer<float> tone (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, 0.5f * std::sin (0.01f * (float) i * (float) (ch + 1)));
    return b;
}

// The command run in this process: its exit code and what it printed.
struct RunResult
{
    int exitCode = -1;
    juce::String out, err;
};

inline RunResult runInProcess (const sorvil::render::Arguments& args)
{
    std::ostringstream out, err;
    RunResult r;
    r.exitCode = sorvil::render::run (args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

inline RunResult runInProcess (const juce::StringArray& args) { return runInProcess (toArguments (args)); }

// A folder with a short stereo main file, a mono key, a user preset and an
// earlier output.
struct RenderFolder : ::testing::Test
{
    TemporaryFolder temp;
    juce::File folder = temp.folder;

    juce::String path (const char* name) const { return folder.getChildFile (name).getFullPathName(); }
    juce::File file (const char* name) const { return folder.getChildFile (name); }

    void SetUp() override
    {
        writeAudio (file ("bass.wav"), tone (2, 24000), testRate, false, 16);
        writeAudio (file ("kick.wav"), tone (1, 24000), testRate, false, 16);
        ASSERT_TRUE (file ("mine.sorvil").replaceWithText ("<PARAMS><PARAM id=\"lookahead\" value=\"2\"/></PARAMS>"));
        ASSERT_TRUE (file ("out.wav").replaceWithText ("an earlier render"));
    }
};
} // namespace sorvil::test
