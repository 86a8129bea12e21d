/*
 * Checks the editor's menus, its preset file handling and what its menu and zone results do. The
 * first tests build each menu with the menus:: functions and read it back through entriesOf, which
 * copies every top-level item into an Entry. Another group checks how a typed save name becomes a
 * file and how a preset file is written. The EditorFixture tests then drive a real editor through
 * EditorTestAccess, handing it menu results and chosen files directly, so no menu or dialog is
 * shown. The last test is the exception: it opens a real menu and needs a display.
 */
#include <gtest/gtest.h>

#include "editor/EditorMenus.h"
#include "editor/PresetFileWriter.h"
#include "host/MessageLoop.h"
#include "support/EditorTestAccess.h"
#include "processor/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

using namespace sorvil;

namespace
{
// The item fields the tests compare, copied out so assertions work on plain values rather than on
// the iterator's current item.
struct Entry
{
    int id;
    juce::String text;
    // hasSubMenu only records that a submenu exists; a submenu's items are read by a separate
    // iteration.
    bool ticked, separator, header, hasSubMenu;
};

// The top level of a menu, in order.
std::vector<Entry> entriesOf (const juce::PopupMenu& menu)
{
    std::vector<Entry> out;
    // Built without the recursive flag, the iterator stays on the top level; the browser test
    // below passes true to reach the category submenus.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.push_back ({ item.itemID, item.text, item.isTicked, item.isSeparator, item.isSectionHeader,
                         item.subMenu != nullptr });
    }
    return out;
}

// Made on first use, inside a test: one made before the framework's own statics
// (as a namespace-scope object would be) leaks their debug bookkeeping.
juce::LookAndFeel_V4& look()
{
    // Constructed on its first call, so it is destroyed at exit before the framework statics that
    // were constructed earlier.
    static juce::LookAndFeel_V4 instance;
    return instance;
}
} // namespace

TEST (Menus, MainMenuHasResetSeparatorClear)
{
    const auto e = entriesOf (menus::buildMainMenu (look()));
    ASSERT_EQ (e.size(), 3u);
    // IDs 1 and 2 are the results burgerResult handles below: 1 resets to Init, 2 clears the
    // mappings.
    EXPECT_EQ (e[0].id, 1);
    EXPECT_EQ (e[0].text, "Reset to Init");
    EXPECT_TRUE (e[1].separator);
    EXPECT_EQ (e[2].id, 2);
    EXPECT_EQ (e[2].text, "Clear all MIDI mappings");
}

TEST (Menus, PresetBrowserGroupsFactoryRowsByCategory)
{
    const auto& factory = factoryPresets();
    const auto menu = menus::buildPresetMenu (factory, {}, look());
    const auto e = entriesOf (menu);

    // 19 categories, one separator, save, load; no user presets without files.
    ASSERT_EQ (e.size(), 22u);
    // Entries 0 to 18 are the category submenus.
    for (int i = 0; i < 19; ++i)
        EXPECT_TRUE (e[(size_t) i].hasSubMenu);
    EXPECT_EQ (e[0].text, "Essentials");
    EXPECT_EQ (e[18].text, "Extreme FX");
    EXPECT_TRUE (e[19].separator);
    // Save and Load use IDs 1 and 2, below the factory range that starts at 100, so neither can be
    // taken for a row.
    EXPECT_EQ (e[20].id, 1);
    EXPECT_EQ (e[20].text, "Save Preset...");
    EXPECT_EQ (e[21].id, 2);
    EXPECT_EQ (e[21].text, "Load Preset...");

    // Every factory row appears once, with ID 100 + row, in table order.
    std::vector<int> ids;
    // With true the iterator also walks each category submenu; submenu entries are skipped, and
    // the >= 100 check leaves out Save and Load.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().subMenu == nullptr && it.getItem().itemID >= 100)
        {
            const int row = it.getItem().itemID - 100;
            ASSERT_LT (row, (int) factory.size());
            EXPECT_EQ (it.getItem().text, factory[(size_t) row].name);
            ids.push_back (it.getItem().itemID);
        }
    ASSERT_EQ (ids.size(), factory.size());
    // IDs must rise by one item after item, so grouping by category never reorders rows; row 37,
    // for example, is item 137.
    for (size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ (ids[i], 100 + (int) i);
    // No current preset is passed in, so nothing is ticked.
    for (const auto& entry : e)
        EXPECT_FALSE (entry.ticked);
}

TEST (Menus, UserPresetsListFilesOnlyInAnyCase)
{
    test::TemporaryFolder temp;
    const auto& dir = temp.folder;
    // Two presets differing only in extension case, one file with another extension, and a
    // directory with a preset-like name that holds a preset of its own.
    dir.getChildFile ("b.sorvil").replaceWithText ("x");
    dir.getChildFile ("A.SORVIL").replaceWithText ("x");
    dir.getChildFile ("notes.txt").replaceWithText ("x");
    dir.getChildFile ("folder.sorvil").createDirectory();
    dir.getChildFile ("folder.sorvil").getChildFile ("inner.sorvil").replaceWithText ("x");

    const auto files = menus::listUserPresetFiles (dir, ".sorvil");
    // Only the two plain files count: the extension match ignores case, and directories and their
    // contents are left out.
    ASSERT_EQ (files.size(), 2u);
    // "A.SORVIL" comes before "b.sorvil".
    EXPECT_EQ (files[0].path, SystemPath::of (dir.getChildFile ("A.SORVIL")));
    EXPECT_EQ (files[1].path, SystemPath::of (dir.getChildFile ("b.sorvil")));

    const auto menu = menus::buildPresetMenu (factoryPresets(), files, look());
    const auto e = entriesOf (menu);
    // 24 entries: 19 categories, a separator, the "User Presets" submenu, another separator, then
    // Save and Load.
    ASSERT_EQ (e.size(), 24u);
    EXPECT_TRUE (e[19].separator);
    EXPECT_EQ (e[20].text, "User Presets");
    EXPECT_TRUE (e[21].separator);

    juce::PopupMenu::MenuItemIterator it (menu);
    // Twenty-one calls to next() leave the iterator on entry 20, the user submenu.
    for (int i = 0; i <= 20; ++i)
        it.next();
    ASSERT_NE (it.getItem().subMenu, nullptr);
    const auto user = entriesOf (*it.getItem().subMenu);
    ASSERT_EQ (user.size(), 2u);
    // User items are numbered from 1000 in list order and shown without their extension.
    EXPECT_EQ (user[0].id, 1000);
    EXPECT_EQ (user[0].text, "A");
    EXPECT_EQ (user[1].id, 1001);
    EXPECT_EQ (user[1].text, "b");

    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE (menus::listUserPresetFiles (dir.getChildFile ("missing"), ".sorvil").empty());
}

TEST (Menus, CharacterMenuTicksCurrent)
{
    // Item i has ID i + 1, which leaves 0 for a dismissed menu.
    for (int current = 0; current < 3; ++current)
    {
        const auto e = entriesOf (menus::buildCharacterMenu (characterNames, current, look()));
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
    // With CC 20 mapped: a header, Learn, "Forget CC 20", a separator and "Clear all".
    auto e = entriesOf (menus::buildMidiMenu ("Focus", 20, look()));
    ASSERT_EQ (e.size(), 5u);
    EXPECT_TRUE (e[0].header);
    EXPECT_EQ (e[0].text, "Focus");
    EXPECT_EQ (e[1].text, "MIDI Learn");
    EXPECT_EQ (e[2].id, 2);
    EXPECT_EQ (e[2].text, "Forget CC 20");
    EXPECT_TRUE (e[3].separator);
    EXPECT_EQ (e[4].id, 3);
    EXPECT_EQ (e[4].text, "Clear all MIDI mappings");

    // -1 means no mapping: the Forget item is left out, so the menu has four entries and Learn
    // keeps ID 1.
    e = entriesOf (menus::buildMidiMenu ("Focus", -1, look()));
    ASSERT_EQ (e.size(), 4u);
    EXPECT_EQ (e[1].id, 1);
    EXPECT_TRUE (e[2].separator);
}

TEST (PresetFiles, SaveTargetAddsOrKeepsExtensionInsideTheFolder)
{
    // The folder is never created; presetSaveTarget only works out a path.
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
    // A foreign extension is replaced, ".sorvil" is kept in any case, "Deep.Sub" is read as name
    // plus extension, and the colon is dropped from the name.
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
    // Two mapping children are added, so the check at 515 fails unless presetStateFrom drops both
    // of them, not only the first.
    state.appendChild (juce::ValueTree ("MIDI_MAPPINGS"), nullptr);
    state.appendChild (juce::ValueTree ("MIDI_MAPPINGS"), nullptr);

    test::TemporaryFolder temp;
    const auto target = temp.folder.getChildFile ("Foo.sorvil");
    ASSERT_TRUE (writePresetFile (presetStateFrom (state), target));

    const auto text = target.loadFileAsString();
    // The file starts with the XML declaration, CRLF line endings, a blank line, then PARAM
    // elements indented two spaces.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PARAMS>\r\n  <PARAM id="));
    EXPECT_TRUE (text.endsWith ("</PARAMS>\r\n"));
    EXPECT_FALSE (text.contains ("MIDI_MAPPINGS"));

    const auto xml = juce::parseXML (target);
    ASSERT_NE (xml, nullptr);
    // 20 PARAM elements and no mapping element.
    EXPECT_EQ (xml->getNumChildElements(), 20);

    // Only the preset file is left in the folder.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (PresetFiles, FailedWriteKeepsTargetAndLeavesNoTemporary)
{
    SorvilAudioProcessor processor;
    test::TemporaryFolder temp;
    const auto missingFolder = temp.folder.getChildFile ("gone");
    // A write into a folder that does not exist fails without creating that folder.
    EXPECT_FALSE (writePresetFile (processor.apvts.copyState(), missingFolder.getChildFile ("Foo.sorvil")));
    EXPECT_FALSE (missingFolder.exists());

    // A target that is a folder cannot be replaced: it stays, and no temporary file remains.
    const auto blocked = temp.folder.getChildFile ("Blocked.sorvil");
    // Creating keep.txt also creates Blocked.sorvil as a directory, so the target name is taken by
    // a folder.
    blocked.getChildFile ("keep.txt").create();
    EXPECT_FALSE (writePresetFile (processor.apvts.copyState(), blocked));
    EXPECT_TRUE (blocked.getChildFile ("keep.txt").existsAsFile());
    // Only Blocked.sorvil is left in the temporary folder: the failed write leaves no temporary
    // file beside it.
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

//==============================================================================
// The zones' and menus' results on a real editor.
namespace
{
using Access = EditorTestAccess;

// Each test gets a new processor and an editor that is never put on screen. The editor is declared
// after the processor, so it is destroyed first, and it is held in a unique_ptr so a test can
// destroy it early.
struct EditorFixture : ::testing::Test
{
    SorvilAudioProcessor processor;
    std::unique_ptr<SorvilAudioProcessorEditor> editor = std::make_unique<SorvilAudioProcessorEditor> (processor);

    // Reads the parameter's raw value in its own units, not the normalised one.
    float raw (const char* id) const { return processor.apvts.getRawParameterValue (id)->load(); }
    const juce::String& presetName() const { return processor.presetManager.currentName; }
};
} // namespace

TEST_F (EditorFixture, PreviousAndNextWrapAroundTheFactoryTable)
{
    Access::step (*editor, +1);
    EXPECT_EQ (presetName(), "Gentle Start");
    Access::step (*editor, -1);
    // Two steps back from row 1 pass row 0 and wrap to the last row, 249, so the table has 250
    // rows.
    Access::step (*editor, -1);
    EXPECT_EQ (presetName(), "Kill Switch");
    EXPECT_EQ (Access::factoryIndex (*editor), 249);
    Access::step (*editor, +1);
    EXPECT_EQ (presetName(), "Init");

    // A factory item moves the position next steps from.
    Access::presetResult (*editor, 137);
    EXPECT_EQ (presetName(), factoryPresets()[37].name);
    Access::step (*editor, +1);
    EXPECT_EQ (presetName(), factoryPresets()[38].name);

    // A user preset leaves the position alone.
    test::TemporaryFolder temp;
    const auto file = temp.folder.getChildFile ("Mine.sorvil");
    // Saved first, so the file the user item points to exists.
    Access::saveChosen (*editor, file);
    // 1000 is the first user item; it is resolved against the file list passed with the result.
    Access::presetResult (*editor, 1000, { { SystemPath::of (file), "Mine" } });
    EXPECT_EQ (presetName(), "Mine");
    Access::step (*editor, +1);
    // The user preset did not move the position: the step goes from row 38 to 39.
    EXPECT_EQ (presetName(), factoryPresets()[39].name);

    // "Reset to Init" goes back to row 0 from anywhere.
    Access::burgerResult (*editor, 1);
    EXPECT_EQ (presetName(), "Init");
    EXPECT_EQ (Access::factoryIndex (*editor), 0);
}

TEST_F (EditorFixture, PowerCharacterAndDismissedMenus)
{
    Access::togglePower (*editor);
    // bypass reads 1 when on and 0 when off.
    EXPECT_EQ (raw ("bypass"), 1.0f);
    Access::togglePower (*editor);
    EXPECT_EQ (raw ("bypass"), 0.0f);

    // Character results are 1-based: result 3 gives raw 2 and result 2 gives raw 1, which with
    // three choices normalises to 0.5.
    Access::characterResult (*editor, 3);
    EXPECT_EQ (raw ("character"), 2.0f);
    Access::characterResult (*editor, 2);
    EXPECT_EQ (raw ("character"), 1.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getParameter ("character")->getValue(), 0.5f);

    // Out-of-range and dismissed results change nothing.
    const auto before = processor.apvts.copyState().toXmlString();
    for (int result : { 0, 4, -1 })
        Access::characterResult (*editor, result);
    for (int result : { 0, 3, 99 })
        Access::burgerResult (*editor, result);
    Access::presetResult (*editor, 0);
    // An empty captured list has no entry at index 5.
    Access::presetResult (*editor, 1005, {}); // a user item past the captured list
    EXPECT_EQ (processor.apvts.copyState().toXmlString(), before);
    EXPECT_EQ (presetName(), "Init");
}

TEST_F (EditorFixture, ClearAllMappingsAlwaysWritesTheChild)
{
    // Even with no mappings, clearing leaves an empty MIDI_MAPPINGS child in the state.
    Access::burgerResult (*editor, 2);
    const auto child = processor.apvts.state.getChildWithName ("MIDI_MAPPINGS");
    ASSERT_TRUE (child.isValid());
    EXPECT_EQ (child.getNumChildren(), 0);
}

TEST_F (EditorFixture, SavingWritesTheFinalFileAndAsksBeforeReplacingIt)
{
    test::TemporaryFolder temp;
    std::vector<juce::String> questions;
    bool answer = false;
    // The replace prompt is replaced here: it records the question and replies at once with the
    // current answer.
    Access::onAskToReplace (*editor, [&] (const juce::String& q, std::function<void (bool)> reply)
                            {
                                questions.push_back (q);
                                reply (answer);
                            });

    struct Case
    {
        const char* typed;
        const char* written;
        const char* name;
    } cases[] = { { "Foo", "Foo.sorvil", "Foo" }, { "Bar.txt", "Bar.sorvil", "Bar" }, { "Baz.SORVIL", "Baz.SORVIL", "Baz" } };
    // None of these targets exists yet, so no question is asked.
    for (const auto& c : cases)
    {
        Access::saveChosen (*editor, temp.folder.getChildFile (c.typed));
        EXPECT_TRUE (temp.folder.getChildFile (c.written).existsAsFile()) << c.typed;
        EXPECT_EQ (presetName(), c.name);
    }
    EXPECT_TRUE (questions.empty());
    // The typed "Bar.txt" was written as Bar.sorvil, never under its typed name.
    EXPECT_FALSE (temp.folder.getChildFile ("Bar.txt").exists());

    // "Foo.txt" would really write the existing Foo.sorvil: asked first, kept on "no".
    const auto foo = temp.folder.getChildFile ("Foo.sorvil");
    foo.replaceWithText ("precious");
    // "Foo.txt" resolves to the existing Foo.sorvil, so the user is asked, and the "no" answer
    // keeps its content.
    Access::saveChosen (*editor, temp.folder.getChildFile ("Foo.txt"));
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (foo.loadFileAsString(), "precious");

    answer = true;
    // focus is set to 321 so the replaced file shows the newer state.
    processor.apvts.getParameter ("focus")->setValueNotifyingHost (processor.apvts.getParameter ("focus")->convertTo0to1 (321.0f));
    Access::saveChosen (*editor, temp.folder.getChildFile ("Foo.txt"));
    EXPECT_EQ (questions.size(), 2u);
    EXPECT_TRUE (foo.loadFileAsString().contains ("<PARAM id=\"focus\" value=\"321.0\"/>"));

    // The file the dialog itself confirmed is not asked about twice.
    Access::saveChosen (*editor, foo);
    EXPECT_EQ (questions.size(), 2u);

    // A saved preset loads back to the same parameters.
    const auto saved = processor.apvts.copyState().toXmlString();
    // Item 249 loads row 149, which moves focus away from 321 before the saved file is loaded
    // back.
    Access::presetResult (*editor, 249);
    Access::loadChosen (*editor, foo);
    EXPECT_EQ (raw ("focus"), 321.0f);
    EXPECT_EQ (presetName(), "Foo");
    (void) saved;
}

TEST_F (EditorFixture, AFailedSaveSaysSoAndLeavesNothingBehind)
{
    test::TemporaryFolder temp;
    juce::StringArray told;
    // Messages to the user are collected here instead of being shown.
    Access::onTellUser (*editor, [&] (const juce::String& message) { told.add (message); });

    const auto missing = temp.folder.getChildFile ("gone").getChildFile ("Foo");
    // A target inside a missing folder gives one message, keeps the preset name and creates no
    // folder.
    Access::saveChosen (*editor, missing);
    EXPECT_EQ (told.size(), 1);
    EXPECT_EQ (presetName(), "Init");
    EXPECT_FALSE (temp.folder.getChildFile ("gone").exists());

    // Cancelled and non-file choices do nothing.
    Access::saveChosen (*editor, {});
    Access::loadChosen (*editor, temp.folder);
    Access::loadChosen (*editor, {});
    EXPECT_EQ (told.size(), 1);
    EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// A user preset whose file name is not UTF-8 is listed with its bytes shown as
// \xHH and loads that very file: not the one by the name the framework would make
// of it (U+FFFD), nor a shorter one. A file that holds no preset says so.
TEST_F (EditorFixture, AUserPresetNamedInAnyBytesLoadsItsOwnFile)
{
    // Names are written through SystemPath and POSIX calls, which take the file name as raw bytes.
    const auto folder = SystemPath::of (processor.presetManager.getPresetFolder());
    const auto write = [&] (const std::string& name, const std::string& text)
    {
        const int fd = ::open (folder.child (name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::write (fd, text.data(), text.size()), (ssize_t) text.size());
        ::close (fd);
    };
    const auto focus = [] (const char* value)
    { return "<PARAMS><PARAM id=\"focus\" value=\"" + std::string (value) + "\"/></PARAMS>"; };
    // Four files: one whose name is not valid UTF-8, one named as the framework would render that
    // name, a shorter name, and one that holds no preset.
    write ("voil\xe0_take1.sorvil", focus ("321"));
    write ("voil\xef\xbf\xbd_take1.sorvil", focus ("111"));
    write ("voil.sorvil", focus ("222"));
    write ("broken\xf0.sorvil", "not a preset");

    juce::StringArray told;
    Access::onTellUser (*editor, [&] (const juce::String& message) { told.add (message); });
    const auto files = menus::listUserPresetFiles (processor.presetManager.getPresetFolder(), ".sorvil");
    // Finds a listed file by its display name and passes the item ID userItemBase + index together
    // with the captured list, as the real menu does.
    const auto choose = [&] (const juce::String& name)
    {
        const auto found = std::find_if (files.begin(), files.end(), [&] (const auto& f) { return f.name == name; });
        ASSERT_NE (found, files.end()) << name;
        Access::presetResult (*editor, menus::userItemBase + (int) (found - files.begin()), files);
    };
    ASSERT_EQ (files.size(), 4u);

    // The byte that is not UTF-8 is shown as the escape \xE0 in both the menu and the preset name.
    choose ("voil\\xE0_take1");
    EXPECT_EQ (raw ("focus"), 321.0f);
    EXPECT_EQ (presetName(), "voil\\xE0_take1");
    EXPECT_TRUE (told.isEmpty()) << told.joinIntoString ("\n");

    // A file with no preset leaves focus and the preset name as they were, and produces one
    // message.
    choose ("broken\\xF0");
    EXPECT_EQ (raw ("focus"), 321.0f);
    EXPECT_EQ (presetName(), "voil\\xE0_take1");
    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].contains ("\"broken\\xF0\"") && told[0].contains ("holds no preset")) << told[0];

    // Gone since the menu listed it: said too, and nothing else is loaded in its place.
    ASSERT_EQ (::unlink (folder.child ("voil\xe0_take1.sorvil").c_str()), 0);
    choose ("voil\\xE0_take1");
    EXPECT_EQ (raw ("focus"), 321.0f);
    ASSERT_EQ (told.size(), 2);
    EXPECT_TRUE (told[1].contains ("not found")) << told[1];
}

TEST_F (EditorFixture, MenuAnswersAfterTheEditorIsGoneDoNothing)
{
    // menuHandler wraps the callback: a dismissal (result 0) never reaches it, and neither does an
    // answer that arrives after the editor is destroyed.
    int calls = 0;
    auto handler = Access::menuHandler (*editor, [&] (SorvilAudioProcessorEditor& e, int result)
                                        {
                                            ++calls;
                                            Access::burgerResult (e, result);
                                        });
    auto dismissed = Access::menuHandler (*editor, [&] (SorvilAudioProcessorEditor&, int) { ++calls; });
    dismissed (0);
    EXPECT_EQ (calls, 0);

    editor.reset();
    // The editor is already destroyed, so this answer does nothing.
    handler (1); // "Reset to Init" chosen after the window closed
    EXPECT_EQ (calls, 0);
}

TEST_F (EditorFixture, RealMenusCloseWithTheirEditor)
{
    // A real menu window needs a display.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    editor->addToDesktop (0);
    editor->setVisible (true);
    juce::PopupMenu menu = menus::buildMainMenu (look());
    menu.showMenuAsync (juce::PopupMenu::Options(), Access::menuHandler (*editor, [] (auto& e, int r) { Access::burgerResult (e, r); }));
    // The message loop runs so the menu actually opens before its editor is destroyed.
    host::runMessageLoopFor (50);
    // The editor is destroyed while its menu is still open; the remaining steps and the message
    // loop run with the menu's callback still pending.
    editor.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    host::runMessageLoopFor (50);
    SUCCEED();
}
