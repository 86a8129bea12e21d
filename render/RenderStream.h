#pragma once

#include "BlockIo.h"
#include "processor/RegularFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

namespace sorvil::render
{
struct ParameterSetting
{
    juce::String id;
    float value = 0.0f; // in the parameter's own unit
};

// A preset applied before the --set values: a factory preset or a user preset file.
struct PresetChoice
{
    int factoryIndex = -1;        // a row of the factory table; -1: none
    SystemPath file;              // empty: no preset file
    juce::ValueTree fileContents; // the file's preset, read once when the file was named
    FileIdentity fileIdentity;
};

struct StreamLayout
{
    double sampleRate = 48000.0;
    int mainChannels = 2;    // 1 or 2
    int keyChannels = 0;     // 0: no key
    juce::int64 length = 0;  // of the main audio in samples, and so of the output
    int blockSize = 512;
};

struct Report
{
    int latencySamples = 0;
    double sampleRate = 0.0;
    double durationSeconds = 0.0;
    float maxGainReductionDb = 0.0f;
    double realTimeFactor = 0.0; // time spent reading, processing and writing / audio duration
    juce::StringArray notes;     // on how the inputs were read, one line each
};

// Runs the main audio (and the key) through the processor block by block, as a
// host's offline processing would, and pushes the result to `out`. Silence runs
// first until the processor has reached its settings (the fade-in of its gains,
// its crossover's glide to the focus), so the output starts at full gain and is
// the same at every block size. The lookahead latency is compensated in the
// stream: the first latency's worth of output is dropped and as much silence
// follows the main audio, so the output lines up with the input sample for
// sample and has its length. A key shorter than that is padded with silence.
// Memory stays the same for any length.
std::optional<Report> renderStream (const StreamLayout& layout, const PresetChoice& preset,
                                    const std::vector<ParameterSetting>& settings, AudioSource& main, AudioSource* key,
                                    AudioSink& out, Failure& failure);
} // namespace sorvil::render
