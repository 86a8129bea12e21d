#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

// Message thread, except construction.
class PresetManager
{
public:
    explicit PresetManager (SorvilAudioProcessor& owner);

    juce::File getPresetFolder() const;

    void loadPreset (const juce::File& file);
    juce::StringArray getFactoryPresetNames() const;
    void loadFactoryPreset (int index);

    SorvilAudioProcessor& processor;
    const juce::String extension { ".sorvil" };
    const juce::String folder { "Tollmark/Sorvil/Presets" };
    juce::String currentName { "Init" };
};
} // namespace sorvil
