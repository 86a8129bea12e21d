#pragma once

#include "RegularFile.h"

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

    // A preset file is about 2 KB; anything far larger is no preset.
    static constexpr size_t maxFileBytes = 1 << 20;

    // Loads a user preset file (a "PARAMS" tree as XML). Anything that cannot be read
    // leaves parameters, mappings and name as they were. The instance's MIDI mappings
    // are always kept: a file never brings its own.
    void loadPreset (const juce::File& file);

    // Loads the user preset file at `path` as loadPreset does, named as presetNameOf
    // gives. Returns why nothing changed ("not found", "holds no preset ..."),
    // or an empty text when the preset was loaded.
    juce::String loadPresetFile (const SystemPath& path);

    // Loads a tree that readPresetFile or parsePresetFile gave, under `name`, as
    // loadPreset does; an invalid tree changes nothing.
    void applyPreset (const juce::ValueTree& preset, const juce::String& name);

    // A user preset's name: its file's name without the last extension, its bytes
    // that are not UTF-8 shown as visibleText shows them. Any thread.
    static juce::String presetNameOf (const SystemPath& path);

    // The parameter tree a user preset file holds, as loadPreset takes it: root
    // "PARAMS" (the file may spell it in any letter case), without mappings, values
    // that are no finite number removed. When the file is no regular file, cannot
    // be read, is larger than maxFileBytes or holds no preset, the tree is invalid
    // and `problem` says which, e.g. "is larger than 1 MiB". Any thread.
    struct FileRead
    {
        juce::ValueTree tree;
        juce::String problem;
        FileIdentity identity;
    };
    static FileRead readPresetFile (const SystemPath& path);
    // The tree of a file's bytes already read; invalid when they hold no preset.
    static juce::ValueTree parsePresetFile (const juce::MemoryBlock& bytes);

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
