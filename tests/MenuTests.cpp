#include <gtest/gtest.h>

#include "editor/EditorMenus.h"
#include "editor/PresetFileWriter.h"
#include "processor/PluginProcessor.h"
#include "support/TestHelpers.h"

using namespace sorvil;

namespace
{
struct Entry
{
    int id;
    juce::String text;
    bool ticked, separator, header, hasSubMenu;
};

// The top level of a menu, in order.
std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back ({ item.itemID, item.text, item.isTicked, item.isSeparator, item.isSectionHeader,
                         item.subMenu != nullptr });
    }
    return out;
}

juce::LookAndFeel_V4 look;
} // namespace

TEST (Menus, MainMenuHasResetSeparatorClear)
{
    const auto e = entriesOf (menus::buildMainMenu (look));
    ASSERT_EQ (e.size(), 3u);
    EXPECT_EQ (e[0].id, 1);
    EXPECT_EQ (e[0].text, "Reset to Init");
    EXPECT_TRUE (e[1].separator);
    EXPECT_EQ (e[2].id, 2);
    EXPECT_EQ (e[2].text, "Clear all MIDI mappings");
}

TEST (Menus, PresetBrowserGroupsFactoryRowsByCategory)
{
    const auto& factory = factoryPresets();
    const auto menu = menus::buildPresetMenu (factory, {}, look);
    const auto e = entriesOf (menu);

    // 19 categories, one separator, save, load; no user presets without files.
    ASSERT_EQ (e.size(), 22u);
    for (int i = 0; i < 19; ++i)
        EXPECT_TRUE (e[(size_t) i].hasSubMenu);
    EXPECT_EQ (e[0].text, "Essentials");
    EXPECT_EQ (e[18].text, "Extreme FX");
    EXPECT_TRUE (e[19].separator);
    EXPECT_EQ (e[20].id, 1);
    EXPECT_EQ (e[20].text, "Save Preset...");
    EXPECT_EQ (e[21].id, 2);
    EXPECT_EQ (e[21].text, "Load Preset...");

    // Every factory row appears once, with ID 100 + row, in table order.
    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().subMenu == nullptr && it.getItem().itemID >= 100)
        {
            const int row = it.getItem().itemID - 100;
            ASSERT_LT (row, (int) factory.size());
            EXPECT_EQ (it.getItem().text, factory[(size_t) row].name);
            ids.push_back (it.getItem().itemID);
        }
    ASSERT_EQ (ids.size(), factory.size());
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (ids[i], 100 + (int) i);
    for (const auto& entry : e)
        EXPECT_FALSE (entry.ticked);
}

TEST (Menus, UserPresetsListFilesOnlyInAnyCase)
{
    test::TemporaryFolder temp;
    const auto& dir = temp.folder;
    dir.getChildFile ("b.sorvil").replaceWithText ("x");
    dir.getChildFile ("A.SORVIL").replaceWithText ("x");
    dir.getChildFile ("notes.txt").replaceWithText ("x");
    dir.getChildFile ("folder.sorvil").createDirectory();
    dir.getChildFile ("folder.sorvil").getChildFile ("inner.sorvil").replaceWithText ("x");

    const auto files = menus::listUserPresetFiles (dir, ".sorvil");
    ASSERT_EQ (files.size(), 2);
    EXPECT_EQ (files[0].getFileName(), "A.SORVIL");
    EXPECT_EQ (files[1].getFileName(), "b.sorvil");

    const auto menu = menus::buildPresetMenu (factoryPresets(), files, look);
    const auto e = entriesOf (menu);
    ASSERT_EQ (e.size(), 24u);
    EXPECT_TRUE (e[19].separator);
    EXPECT_EQ (e[20].text, "User Presets");
    EXPECT_TRUE (e[21].separator);

    juce::PopupMenu::MenuItemIterator it (menu);
    for (int i = 0; i <= 20; ++i)
        it.next();
    ASSERT_NE (it.getItem().subMenu, nullptr);
    const auto user = entriesOf (*it.getItem().subMenu);
    ASSERT_EQ (user.size(), 2u);
    EXPECT_EQ (user[0].id, 1000);
    EXPECT_EQ (user[0].text, "A");
    EXPECT_EQ (user[1].id, 1001);
    EXPECT_EQ (user[1].text, "b");

    EXPECT_TRUE (menus::listUserPresetFiles (dir.getChildFile ("missing"), ".sorvil").isEmpty());
}

TEST (Menus, CharacterMenuTicksCurrent)
{
    for (int current = 0; current < 3; ++current)
    {
        const auto e = entriesOf (menus::buildCharacterMenu (characterNames, current, look));
        ASSERT_EQ (e.size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (e[(size_t) i].id, i + 1);
            EXPECT_EQ (e[(size_t) i].text, characterNames[i]);
            EXPECT_EQ (e[(size_t) i].ticked, i == current);
        }
    }
}

TEST (Menus, MidiMenuShowsForgetOnlyWhenMapped)
{
    auto e = entriesOf (menus::buildMidiMenu ("Focus", 20, look));
    ASSERT_EQ (e.size(), 5u);
    EXPECT_TRUE (e[0].header);
    EXPECT_EQ (e[0].text, "Focus");
    EXPECT_EQ (e[1].text, "MIDI Learn");
    EXPECT_EQ (e[2].id, 2);
    EXPECT_EQ (e[2].text, "Forget CC 20");
    EXPECT_TRUE (e[3].separator);
    EXPECT_EQ (e[4].id, 3);
    EXPECT_EQ (e[4].text, "Clear all MIDI mappings");

    e = entriesOf (menus::buildMidiMenu ("Focus", -1, look));
    ASSERT_EQ (e.size(), 4u);
    EXPECT_EQ (e[1].id, 1);
    EXPECT_TRUE (e[2].separator);
}

TEST (PresetFiles, SaveTargetAddsOrKeepsExtensionInsideTheFolder)
{
    const juce::File dir ("/tmp/presets");
    struct Case
    {
        const char* typed;
        const char* saved;
    } cases[] = {
        { "Foo", "Foo.sorvil" },
        { "Foo.txt", "Foo.sorvil" },
        { "Foo.SORVIL", "Foo.SORVIL" },
        { "Deep.Sub", "Deep.sorvil" },
        { "Parallel 50:50", "Parallel 5050.sorvil" },
    };
    for (const auto& c : cases)
    {
        const auto target = presetSaveTarget (dir.getChildFile (c.typed), ".sorvil");
        EXPECT_EQ (target.getFileName(), c.saved) << c.typed;
        EXPECT_EQ (target.getParentDirectory(), dir) << c.typed;
    }
}

TEST (PresetFiles, WrittenTextLayoutAndNoMappings)
{
    SorvilAudioProcessor processor;
    auto state = processor.apvts.copyState();
    state.appendChild (juce::ValueTree ("MIDI_MAPPINGS"), nullptr);
    state.appendChild (juce::ValueTree ("MIDI_MAPPINGS"), nullptr);

    test::TemporaryFolder temp;
    const auto target = temp.folder.getChildFile ("Foo.sorvil");
    ASSERT_TRUE (writePresetFile (presetStateFrom (state), target));

    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMS>\r\n  <PARAM id="));
    EXPECT_TRUE (text.endsWith ("</PARAMS>\r\n"));
    EXPECT_FALSE (text.contains ("MIDI_MAPPINGS"));

    const auto xml = juce::parseXML (target);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), 20);

    // Only the preset file is left in the folder.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (PresetFiles, FailedWriteKeepsTargetAndLeavesNoTemporary)
{
    SorvilAudioProcessor processor;
    test::TemporaryFolder temp;
    const auto missingFolder = temp.folder.getChildFile ("gone");
    EXPECT_FALSE (writePresetFile (processor.apvts.copyState(), missingFolder.getChildFile ("Foo.sorvil")));
    EXPECT_FALSE (missingFolder.exists());

    // A target that is a folder cannot be replaced: it stays, and no temporary file remains.
    const auto blocked = temp.folder.getChildFile ("Blocked.sorvil");
    blocked.getChildFile ("keep.txt").create();
    EXPECT_FALSE (writePresetFile (processor.apvts.copyState(), blocked));
    EXPECT_TRUE (blocked.getChildFile ("keep.txt").existsAsFile());
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
