#include "PresetManager.h"
#include "PluginProcessor.h"

// PLACEHOLDER: replaced by the presets work.
namespace sorvil
{
const std::vector<Preset>& factoryPresets()
{
    static const std::vector<Preset> presets;
    return presets;
}
PresetManager::PresetManager (SorvilAudioProcessor& owner) : processor (owner) {}
juce::File PresetManager::getPresetFolder() const { return {}; }
void PresetManager::loadPreset (const juce::File&) {}
juce::StringArray PresetManager::getFactoryPresetNames() const { return {}; }
void PresetManager::loadFactoryPreset (int) {}
} // namespace sorvil
