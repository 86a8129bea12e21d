#include "PresetManager.h"
#include "ParameterGestures.h"
#include "PluginProcessor.h"
#include "RegularFile.h"
#include "StateTree.h"
#include "StateXml.h"

#include <cstring>
#include <set>
#include <vector>

namespace sorvil
{
namespace
{
// What a preset file must not bring into the parameter state: any mapping list,
// values that are not finite numbers, and later entries for a parameter
// already given (the first one is its value). The framework takes any child with
// an "id" as a parameter's entry, whatever the child's type.
void sanitisePresetTree (juce::ValueTree& tree)
{
    MidiLearnManager::removeMappingLists (tree);
    sanitiseStateTree (tree);

    std::set<juce::String> seenIds;
    for (int i = 0; i < tree.getNumChildren();)
    {
        const auto child = tree.getChild (i);
        if (child.hasProperty (stateTree::idProperty) && ! seenIds.insert (child.getProperty (stateTree::idProperty).toString()).second)
            tree.removeChild (i, nullptr);
        else
            ++i;
    }
}

// Every mapping list of the state, in order.
std::vector<juce::ValueTree> copyMappingChildren (const juce::ValueTree& state)
{
    std::vector<juce::ValueTree> copies;
    for (const auto& child : state)
        if (child.hasType (MidiLearnManager::mappingsType))
            copies.push_back (child.createCopy());
    return copies;
}

// Sets every parameter to the value the preset gives it (its default where the
// preset has none), each one that changes as a gesture of its own, and writes the
// values they took into the preset's tree. Replacing the state with that tree then
// changes nothing more, so the host hears each change once, inside its gesture.
void applyPresetValues (juce::AudioProcessorValueTreeState& apvts, juce::ValueTree& preset)
{
    for (auto* p : apvts.processor.getParameters())
    {
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (param == nullptr)
            continue;

        // The framework takes the first child with the parameter's ID, whatever its type.
        auto child = preset.getChildWithProperty (stateTree::idProperty, param->paramID);
        const auto value = child.isValid() && child.hasProperty (stateTree::valueProperty)
                               ? (float) child.getProperty (stateTree::valueProperty)
                               : param->convertFrom0to1 (param->getDefaultValue());
        setWithGesture (*param, param->convertTo0to1 (value));

        if (! child.isValid())
        {
            child = juce::ValueTree (stateTree::parameterType);
            child.setProperty (stateTree::idProperty, param->paramID, nullptr);
            preset.appendChild (child, nullptr);
        }
        child.setProperty (stateTree::valueProperty, apvts.getRawParameterValue (param->paramID)->load(), nullptr);
    }
}

// The 18 parameters a factory preset sets, in the order the host is told about them.
struct PresetField
{
    const char* id;
    float (*value) (const Preset&);
};

constexpr PresetField presetFields[] = {
    { ids::focus, [] (const Preset& p) { return p.focusHz; } },
    { ids::depth, [] (const Preset& p) { return p.depthDb; } },
    { ids::threshold, [] (const Preset& p) { return p.thresholdDb; } },
    { ids::ratio, [] (const Preset& p) { return p.ratio; } },
    { ids::attack, [] (const Preset& p) { return p.attackMs; } },
    { ids::release, [] (const Preset& p) { return p.releaseMs; } },
    { ids::mix, [] (const Preset& p) { return p.mixPercent; } },
    { ids::scHpf, [] (const Preset& p) { return p.scHpfHz; } },
    { ids::scLpf, [] (const Preset& p) { return p.scLpfHz; } },
    { ids::hold, [] (const Preset& p) { return p.holdMs; } },
    { ids::lookahead, [] (const Preset& p) { return p.lookaheadMs; } },
    { ids::knee, [] (const Preset& p) { return p.kneeDb; } },
    { ids::stereoLink, [] (const Preset& p) { return p.stereoLinkPercent; } },
    { ids::makeup, [] (const Preset& p) { return p.makeupDb; } },
    { ids::output, [] (const Preset& p) { return p.outputDb; } },
    { ids::character, [] (const Preset& p) { return (float) p.character; } },
    { ids::autoGain, [] (const Preset& p) { return p.autoGain ? 1.0f : 0.0f; } },
    { ids::listen, [] (const Preset& p) { return p.listen ? 1.0f : 0.0f; } },
};
} // namespace

PresetManager::PresetManager (SorvilAudioProcessor& owner) : processor (owner)
{
    // Created for every processor, also the one a host builds only to read the
    // plug-in's description; a failure just leaves the dialogs without a folder.
    // Never a home folder of its own: a home the framework cannot name as it is
    // (its name not UTF-8), or one that is gone, gets no tree of new folders.
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto dir = getPresetFolder();
    if (home.isDirectory() && ! dir.exists())
        dir.createDirectory();
}

juce::File PresetManager::getPresetFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (folder);
}

PresetManager::FileRead PresetManager::readPresetFile (const SystemPath& path)
{
    FileRead read;
    const auto contents = readWholeFile (path, maxFileBytes);
    read.identity = contents.identity;
    if (contents.problem == FileProblem::tooLarge)
        read.problem = "is larger than " + juce::String ((int) (maxFileBytes >> 20)) + " MiB";
    else if (! contents.ok())
        read.problem = describeFileProblem (contents.problem, contents.systemError);
    else
    {
        read.tree = parsePresetFile (contents.bytes);
        if (! read.tree.isValid())
            read.problem = "holds no preset (XML with a PARAMS root)";
    }
    return read;
}

juce::ValueTree PresetManager::parsePresetFile (const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() > maxFileBytes)
        return {};

    // Other editors may put a byte-order mark in front.
    const auto* text = static_cast<const char*> (bytes.getData());
    auto length = (int) bytes.getSize();
    if (length >= 3 && std::memcmp (text, "\xEF\xBB\xBF", 3) == 0)
    {
        text += 3;
        length -= 3;
    }

    const auto xml = parseStateXml (text, length);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateTree::stateType.toString()))
        return {};

    const auto loaded = juce::ValueTree::fromXml (*xml);
    if (! loaded.isValid())
        return {};

    // The state keeps its own type name whatever the file's spelling of the root.
    juce::ValueTree tree (stateTree::stateType);
    tree.copyPropertiesAndChildrenFrom (loaded, nullptr);
    sanitisePresetTree (tree);
    return tree;
}

void PresetManager::loadPreset (const juce::File& file) { loadPresetFile (SystemPath::of (file)); }

juce::String PresetManager::loadPresetFile (const SystemPath& path)
{
    const auto read = readPresetFile (path);
    applyPreset (read.tree, presetNameOf (path));
    return read.problem;
}

juce::String PresetManager::presetNameOf (const SystemPath& path)
{
    auto name = path.name();
    if (const auto dot = name.find_last_of ('.'); dot != std::string::npos && dot > 0)
        name.resize (dot);
    return visibleText (name);
}

void PresetManager::applyPreset (const juce::ValueTree& preset, const juce::String& name)
{
    if (! preset.isValid())
        return;

    auto& apvts = processor.apvts;
    {
        // A host may restore its state chunk from its own thread meanwhile.
        const juce::ScopedLock lock (processor.midiLearn.stateLock);

        const auto mappings = copyMappingChildren (apvts.state);
        auto newState = preset.createCopy();
        applyPresetValues (apvts, newState);
        apvts.replaceState (newState);
        for (const auto& child : mappings)
            apvts.state.appendChild (child, nullptr);

        processor.midiLearn.restoreFromState();
    }
    currentName = name;
}

juce::StringArray PresetManager::getFactoryPresetNames() const
{
    juce::StringArray names;
    for (const auto& preset : factoryPresets())
        names.add (preset.name);
    return names;
}

void PresetManager::loadFactoryPreset (int index)
{
    const auto& presets = factoryPresets();
    if (index < 0 || index >= (int) presets.size())
        return;

    // Each value the preset changes is a gesture of its own; the host still hears the
    // values it leaves as they were, outside any gesture, so nothing latches on them.
    const auto& preset = presets[(size_t) index];
    for (const auto& field : presetFields)
        if (auto* param = processor.apvts.getParameter (field.id))
            if (const auto value = param->convertTo0to1 (field.value (preset)); ! setWithGesture (*param, value))
                param->setValueNotifyingHost (value);

    currentName = preset.name;
}
} // namespace sorvil
