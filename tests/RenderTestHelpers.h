#pragma once

// Files and commands for the render tests: audio written and read back through the
// framework, and the built command run in a folder as a user would run it.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <filesystem>
#include <map>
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

inline std::string quoted (const juce::String& s) { return "'" + s.replace ("'", "'\\''").toStdString() + "'"; }

struct CommandResult
{
    int exitCode = -1;
    juce::String output;
};

// Runs the built command in `folder`, as a user would; `prefix` goes before it in
// the shell (limits, traps). A command that hangs fails after 60 s.
inline CommandResult runRender (const juce::File& folder, const juce::StringArray& args, const std::string& prefix = {})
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
} // namespace sorvil::test
