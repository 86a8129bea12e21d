#include "PresetManager.h"
#include "PluginProcessor.h"

#include <cmath>
#include <limits>
#include <set>

namespace sorvil
{
namespace
{
const juce::Identifier mappingsType { "MIDI_MAPPINGS" };
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// A plain decimal number, as the framework writes parameter values: optional sign,
// digits with an optional point, optional exponent. Anything else ("nan", "inf",
// words, an empty text) is not a value.
bool isDecimalNumber (const juce::String& text)
{
    auto t = text.trim().getCharPointer();

    if (*t == '+' || *t == '-')
        ++t;

    int digits = 0;
    for (; t.isDigit(); ++t)
        ++digits;
    if (*t == '.')
        for (++t; t.isDigit(); ++t)
            ++digits;
    if (digits == 0)
        return false;

    if (*t == 'e' || *t == 'E')
    {
        ++t;
        if (*t == '+' || *t == '-')
            ++t;
        if (! t.isDigit())
            return false;
        while (t.isDigit())
            ++t;
    }
    return t.isEmpty();
}

// The number a "value" holds, when it is one that a float parameter can take.
bool readFiniteValue (const juce::var& value, double& number)
{
    if (value.isString())
    {
        if (! isDecimalNumber (value.toString()))
            return false;
        number = value.toString().getDoubleValue();
    }
    else if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
    {
        number = (double) value;
    }
    else
    {
        return false;
    }
    return std::isfinite (number) && std::abs (number) <= (double) std::numeric_limits<float>::max();
}

// A "value" that is no finite number would reach its parameter as NaN or infinity,
// or as 0 for a word: without it, the parameter takes its default.
void sanitiseValue (juce::ValueTree param)
{
    double number = 0.0;
    if (param.hasProperty (valueProperty) && ! readFiniteValue (param.getProperty (valueProperty), number))
        param.removeProperty (valueProperty, nullptr);
}

// What a preset file must not bring into the parameter state: any "MIDI_MAPPINGS"
// child, values that are not finite numbers, and later duplicates of a parameter's
// "PARAM" child (the first one is the parameter's value).
void sanitisePresetTree (juce::ValueTree& tree)
{
    std::set<juce::String> seenIds;

    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (mappingsType))
            tree.removeChild (i, nullptr);

    for (int i = 0; i < tree.getNumChildren();)
    {
        auto child = tree.getChild (i);

        if (child.hasType (paramType) && child.hasProperty (idProperty))
        {
            if (! seenIds.insert (child.getProperty (idProperty).toString()).second)
            {
                tree.removeChild (i, nullptr);
                continue;
            }
            sanitiseValue (child);
        }
        ++i;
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
    const auto dir = getPresetFolder();
    if (! dir.exists())
        dir.createDirectory();
}

juce::File PresetManager::getPresetFolder() const
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (folder);
}

void PresetManager::loadPreset (const juce::File& file)
{
    auto& apvts = processor.apvts;

    const auto xml = juce::XmlDocument (file).getDocumentElement();
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    const auto loaded = juce::ValueTree::fromXml (*xml);
    if (! loaded.isValid())
        return;

    // The state keeps its own type name whatever the file's spelling of the root.
    juce::ValueTree newState (apvts.state.getType());
    newState.copyPropertiesAndChildrenFrom (loaded, nullptr);
    sanitisePresetTree (newState);

    // NOTE: must not overlap a host state restore, which replaces the same tree and
    // mapping list from the host's thread.
    const auto mappings = apvts.state.getChildWithName (mappingsType).createCopy();

    apvts.replaceState (newState);

    if (mappings.isValid())
        apvts.state.appendChild (mappings, nullptr);

    processor.midiLearn.restoreFromState();
    currentName = file.getFileNameWithoutExtension();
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

    const auto& preset = presets[(size_t) index];
    for (const auto& field : presetFields)
        if (auto* param = processor.apvts.getParameter (field.id))
            param->setValueNotifyingHost (param->convertTo0to1 (field.value (preset)));

    currentName = preset.name;
}
} // namespace sorvil
