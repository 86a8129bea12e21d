/*
 * Builds the editor's popup menus as juce::PopupMenu values and lists the user preset files the
 * preset browser offers. Every menu and sub-menu is made through makeMenu, so all of them carry
 * the caller's look. Item ids come from the header's constants: the preset menu numbers a factory
 * row by its index in the factory vector plus factoryItemBase, and a user file by its index in the
 * sorted list plus userItemBase. A chosen id therefore maps back to a row or file only against the
 * very vectors that built the menu.
 */
#include "EditorMenus.h"

#include <algorithm>

namespace sorvil::menus
{
namespace
{
juce::PopupMenu makeMenu (juce::LookAndFeel& look)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&look);
    return menu;
}
} // namespace

juce::PopupMenu buildMainMenu (juce::LookAndFeel& look)
{
    auto menu = makeMenu (look);
    menu.addItem (resetToInitItem, "Reset to Init");
    menu.addSeparator();
    menu.addItem (clearAllMappingsItem, "Clear all MIDI mappings");
    return menu;
}

UserPresetFiles listUserPresetFiles (const juce::File& folder, const juce::String& extension)
{
    // Listed by the bytes the system gives: a name that is not UTF-8 is still this
    // file's, where the framework would hold it as another.
    const auto dir = SystemPath::of (folder);
    // Kept as bytes so the suffix test measures the name's raw length, not its length as decoded
    // text.
    const auto suffix = extension.toStdString();
    UserPresetFiles files;
    for (const auto& name : namesIn (dir))
    {
        // The extension is found in any letter case on every platform.
        const bool matches = name.size() >= suffix.size()
                             && juce::String (name.substr (name.size() - suffix.size())).equalsIgnoreCase (extension);
        // The folder test keeps out a directory whose name happens to end with the extension; the
        // shown name comes from presetNameOf, not from the raw bytes.
        if (const auto path = dir.child (name); matches && ! isFolder (path))
            files.push_back ({ path, PresetManager::presetNameOf (path) });
    }

    // Some file systems list in hash order; users expect the names in order.
    std::sort (files.begin(), files.end(),
               [] (const UserPresetFile& a, const UserPresetFile& b)
               {
                   // Natural order puts "Preset 2" before "Preset 10"; names whose visible text
                   // compares equal fall back to byte order, so any two distinct names get a fixed
                   // order.
                   const auto order = visibleText (a.path.name()).compareNatural (visibleText (b.path.name()));
                   return order != 0 ? order < 0 : a.path.name() < b.path.name();
               });
    return files;
}

juce::PopupMenu buildPresetMenu (const std::vector<Preset>& factory,
                                 const UserPresetFiles& userFiles,
                                 juce::LookAndFeel& look)
{
    auto menu = makeMenu (look);

    // Case-sensitive de-duplication in first-appearance order, so "Drums" and "drums" would become
    // two sub-menus.
    juce::StringArray categories;
    for (const auto& row : factory)
        categories.addIfNotAlreadyThere (row.category);

    for (const auto& category : categories)
    {
        auto sub = makeMenu (look);
        for (size_t i = 0; i < factory.size(); ++i)
            if (category == factory[i].category)
                sub.addItem (factoryItemBase + (int) i, factory[i].name);
        menu.addSubMenu (category, sub);
    }

    if (! userFiles.empty())
    {
        auto sub = makeMenu (look);
        for (size_t j = 0; j < userFiles.size(); ++j)
            sub.addItem (userItemBase + (int) j, userFiles[j].name);
        menu.addSeparator();
        menu.addSubMenu ("User Presets", sub);
    }

    menu.addSeparator();
    menu.addItem (savePresetItem, "Save Preset...");
    menu.addItem (loadPresetItem, "Load Preset...");
    return menu;
}

juce::PopupMenu buildCharacterMenu (const juce::StringArray& names, int currentIndex, juce::LookAndFeel& look)
{
    auto menu = makeMenu (look);
    // Ids start at 1 because a dismissed menu returns 0; an index outside the list ticks no item.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i], true, i == currentIndex);
    return menu;
}

juce::PopupMenu buildMidiMenu (const juce::String& header, int forgetCc, juce::LookAndFeel& look)
{
    auto menu = makeMenu (look);
    menu.addSectionHeader (header);
    menu.addItem (midiLearnItem, "MIDI Learn");
    if (forgetCc >= 0)
        menu.addItem (forgetItem, "Forget CC " + juce::String (forgetCc));
    menu.addSeparator();
    menu.addItem (midiClearAllItem, "Clear all MIDI mappings");
    return menu;
}
} // namespace sorvil::menus
