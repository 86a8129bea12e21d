#pragma once

#include "RenderStream.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <ostream>
#include <string>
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

// The command's arguments (without the program name), as the system hands them
// over: bytes, which need not be UTF-8.
using Arguments = std::vector<std::string>;

// Paths hold the arguments' bytes, never rewritten: the system resolves them, a
// relative one from the current folder, as it would for any other command.
struct Options
{
    SystemPath main;
    std::optional<SystemPath> key; // none: no sidechain
    SystemPath output;
    PresetChoice preset;
    std::vector<ParameterSetting> settings;
    int blockSize = defaultBlockSize;
};

// Parses the command's arguments (without the program name). A preset file is read
// here, once.
std::optional<Options> parseArguments (const Arguments& args, Failure& failure);

// Checks one --set against the parameter table: a known ID and a finite number in
// the parameter's own unit (the character also by its name).
std::optional<ParameterSetting> parseSetting (const juce::String& text, Failure& failure);

// A factory preset by its name or its index in the table.
std::optional<int> findFactoryPreset (const juce::String& nameOrIndex, Failure& failure);

// Checks the inputs and the output, then streams the render into a temporary file
// that is renamed over the output once complete, so a failed render leaves
// nothing behind and the output as it was.
std::optional<Report> renderFiles (const Options& options, Failure& failure);

// The built-in demo: a synthesised bass line keyed by a four-on-the-floor kick.
std::optional<Report> renderDemo (const SystemPath& output, Failure& failure);

// What the command prints after a render.
juce::String describeReport (const Report& report);

// The whole command: messages to `out` and `err`, returns the exit code.
int run (const Arguments& args, std::ostream& out, std::ostream& err);

juce::String usage();
} // namespace sorvil::render
