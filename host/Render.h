#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <optional>
#include <ostream>
#include <vector>

// The offline render: main audio (and an optional key) through the processor,
// the way a host's offline processing would, written to a 32-bit float WAV file.
namespace sorvil::render
{
// Exit codes of the command.
inline constexpr int exitOk = 0;
inline constexpr int exitBadInput = 2;

inline constexpr int defaultBlockSize = 512;
inline constexpr const char* demoFileName = "sorvil-demo.wav";

struct ParameterSetting
{
    juce::String id;
    float value = 0.0f; // in the parameter's own unit
};

struct Options
{
    juce::File main;
    juce::File key;    // none: no sidechain
    juce::File output;
    std::vector<ParameterSetting> settings;
    int blockSize = defaultBlockSize;
};

struct Report
{
    int latencySamples = 0;
    double sampleRate = 0.0;
    double durationSeconds = 0.0;
    float maxGainReductionDb = 0.0f;
    double realTimeFactor = 0.0; // processing time / audio duration
};

// The outcome of a step that can fail on bad input: an empty error means success.
struct Failure
{
    juce::String message;
};

// Parses the command's arguments (without the program name). An empty list asks
// for the demo; that case returns options with no main file.
std::optional<Options> parseArguments (const juce::StringArray& args, Failure& failure);

// Checks one --set against the parameter table: a known ID and a finite number in
// the parameter's own unit (the character also by its name).
std::optional<ParameterSetting> parseSetting (const juce::String& text, Failure& failure);

// Processes audio already in memory: `main` (1 or 2 channels) in place, `key`
// (null, 1 or 2 channels; shorter keys are padded with silence). The processor's
// start-up fade-in of its input and output gains runs on 20 ms of silence before
// the audio, and the lookahead latency is compensated, so the result lines up
// with the input sample for sample and starts at full gain.
Report processAudio (juce::AudioBuffer<float>& main,
                     const juce::AudioBuffer<float>* key,
                     double sampleRate,
                     const std::vector<ParameterSetting>& settings,
                     int blockSize);

// Reads the files, renders and writes the output through a temporary file that is
// renamed into place, so a failed render leaves nothing behind.
std::optional<Report> renderFiles (const Options& options, Failure& failure);

// The built-in demo: a synthesised bass line keyed by a four-on-the-floor kick.
std::optional<Report> renderDemo (const juce::File& output, Failure& failure);

// The whole command: messages to `out` and `err`, returns the exit code.
int run (const juce::StringArray& args, std::ostream& out, std::ostream& err);

juce::String usage();
} // namespace sorvil::render
