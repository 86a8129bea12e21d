#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <vector>

class SorvilAudioProcessor;

namespace sorvil
{
// One factory preset: values for 18 of the 20 parameters (never bypass or input),
// in the parameters' own units.
struct Preset
{
    const char* category;
    const char* name;
    float focusHz;
    float depthDb;
    float thresholdDb;
    float ratio;
    float attackMs;
    float releaseMs;
    float mixPercent;
    float scHpfHz;
    float scLpfHz;
    float holdMs;
    float kneeDb;
    float stereoLinkPercent;
    float makeupDb;
    float outputDb;
    float lookaheadMs;
    int32_t character;
    bool autoGain;
    bool listen;
};

// The 250 factory presets in table order; built once on first use, from any thread.
const std::vector<Preset>& factoryPresets();

// Keeps the user preset folder and the current preset name, and loads user preset
// files and factory presets into the processor's parameters. Message thread, except
// construction (which creates the preset folder when it is missing).
class PresetManager
{
public:
    explicit PresetManager (SorvilAudioProcessor& owner);

    // The user's documents folder with `folder` as child path.
    juce::File getPresetFolder() const;

    // Loads a user preset file (a "PARAMS" tree as XML). Anything that cannot be read
    // leaves parameters, mappings and name as they were. The instance's MIDI mappings
    // are always kept: a file never brings its own.
    void loadPreset (const juce::File& file);

    juce::StringArray getFactoryPresetNames() const;
    // Sets the 18 preset parameters (never "bypass" or "input"); an index outside the
    // table is ignored.
    void loadFactoryPreset (int index);

    SorvilAudioProcessor& processor;
    const juce::String extension { ".sorvil" };
    const juce::String folder { "Tollmark/Sorvil/Presets" };
    juce::String currentName { "Init" };
};
} // namespace sorvil
