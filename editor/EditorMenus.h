#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/PresetManager.h"

#include <vector>

// Builders for the editor's popup menus. Each returns the menu, so the item list
// and the result handling can be checked without opening a window.
namespace sorvil::menus
{
// Main menu.
inline constexpr int resetToInitItem = 1;
inline constexpr int clearAllMappingsItem = 2;

// Preset browser: factory rows are offset by factoryItemBase, user files by userItemBase.
inline constexpr int savePresetItem = 1;
inline constexpr int loadPresetItem = 2;
inline constexpr int factoryItemBase = 100;
inline constexpr int userItemBase = 1000;

// MIDI menu of one parameter.
inline constexpr int midiLearnItem = 1;
inline constexpr int forgetItem = 2;
inline constexpr int midiClearAllItem = 3;

juce::PopupMenu buildMainMenu (juce::LookAndFeel& look);

// A user preset file as the preset browser lists it: its path by the bytes the
// folder gave, so that choosing it loads that very file, and its name as shown.
struct UserPresetFile
{
    SystemPath path;
    juce::String name;
};
using UserPresetFiles = std::vector<UserPresetFile>;

// The user preset files in the folder, in the order of their names: anything but
// folders, not recursive, names matching "*" + extension in any letter case.
UserPresetFiles listUserPresetFiles (const juce::File& folder, const juce::String& extension);

// Categories in order of first appearance, one sub-menu each, then "User Presets"
// when there are files, then "Save Preset..." and "Load Preset...".
juce::PopupMenu buildPresetMenu (const std::vector<Preset>& factory,
                                 const UserPresetFiles& userFiles,
                                 juce::LookAndFeel& look);

// Items 1..n for the character names, the current one ticked.
juce::PopupMenu buildCharacterMenu (const juce::StringArray& names, int currentIndex, juce::LookAndFeel& look);

// Header, "MIDI Learn", "Forget CC n" (only when forgetCc >= 0), separator, "Clear all MIDI mappings".
juce::PopupMenu buildMidiMenu (const juce::String& header, int forgetCc, juce::LookAndFeel& look);
} // namespace sorvil::menus
