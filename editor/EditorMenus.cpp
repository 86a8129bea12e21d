#include "EditorMenus.h"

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

juce::Array<juce::File> listUserPresetFiles (const juce::File& folder, const juce::String& extension)
{
    juce::Array<juce::File> files;
    if (! folder.isDirectory())
        return files;

    // Matched by hand so the extension is found in any letter case on every platform.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (entry.getFile().getFileName().endsWithIgnoreCase (extension))
            files.add (entry.getFile());

    // Some file systems list in hash order; users expect the names in order.
    struct ByName
    {
        static int compareElements (const juce::File& a, const juce::File& b)
        {
            return a.getFileName().compareNatural (b.getFileName());
        }
    } byName;
    files.sort (byName);
    return files;
}

juce::PopupMenu buildPresetMenu (const std::vector<Preset>& factory,
                                 const juce::Array<juce::File>& userFiles,
                                 juce::LookAndFeel& look)
{
    auto menu = makeMenu (look);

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

    if (! userFiles.isEmpty())
    {
        auto sub = makeMenu (look);
        for (int j = 0; j < userFiles.size(); ++j)
            sub.addItem (userItemBase + j, userFiles[j].getFileNameWithoutExtension());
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
