// The click zones and their menus.
#include "EditorMenus.h"
#include "PluginEditor.h"
#include "processor/ParameterGestures.h"

// The count of open menus rises here, before the menu is shown, and falls in the returned callback
// once the menu answers. The destructor reads it to close menus that still draw with menuLAF. A
// SafePointer stands in for the editor, so a result that arrives after the editor is destroyed
// does nothing.
std::function<void (int)>
    SorvilAudioProcessorEditor::guardedMenuHandler (std::function<void (SorvilAudioProcessorEditor&, int)> onResult)
{
    ++openMenus;
    return [safe = SafePointer<SorvilAudioProcessorEditor> (this), onResult = std::move (onResult)] (int result)
    {
        if (safe == nullptr)
            return;
        // The count falls before the result is checked, so a dismissal (result 0) also balances
        // the increment, even though it never reaches onResult.
        --safe->openMenus;
        if (result != 0)
            onResult (*safe, result);
    };
}

void SorvilAudioProcessorEditor::showMenu (juce::PopupMenu menu, juce::Component* target,
                                           std::function<void (SorvilAudioProcessorEditor&, int)> onResult)
{
    // The deletion check lets JUCE drop the menu when the editor is deleted while the menu is
    // still open.
    auto options = juce::PopupMenu::Options().withDeletionCheck (*this);
    // Without a target component the menu opens at the mouse position.
    if (target != nullptr)
        options = options.withTargetComponent (target);

    menu.showMenuAsync (options, guardedMenuHandler (std::move (onResult)));
}

void SorvilAudioProcessorEditor::togglePower()
{
    // The bypass parameter is read normalised: a value below 0.5 counts as off and becomes 1,
    // anything else becomes 0. A missing parameter leaves everything unchanged except the repaint.
    if (auto* bypass = processor.apvts.getParameter (sorvil::ids::bypass))
        sorvil::setWithGesture (*bypass, bypass->getValue() < 0.5f ? 1.0f : 0.0f);
    repaint();
}

void SorvilAudioProcessorEditor::showBurgerMenu()
{
    showMenu (sorvil::menus::buildMainMenu (menuLAF), &menuZone,
              [] (SorvilAudioProcessorEditor& editor, int result) { editor.onBurgerMenuResult (result); });
}

void SorvilAudioProcessorEditor::onBurgerMenuResult (int result)
{
    if (result == sorvil::menus::resetToInitItem)
    {
        processor.presetManager.loadFactoryPreset (0);
        // Prev and next step from factoryIndex, so the reset puts it back at preset 0 to match the
        // loaded preset.
        factoryIndex = 0;
        repaint();
    }
    else if (result == sorvil::menus::clearAllMappingsItem)
    {
        clearAllMappings();
    }
}

void SorvilAudioProcessorEditor::clearAllMappings()
{
    // Also when the list is empty: the tree then gets an empty mapping list.
    processor.midiLearn.updateMappings ([] (auto& mappings)
                                        {
                                            mappings.clear();
                                            return true;
                                        });
}

void SorvilAudioProcessorEditor::showPresetDropdown()
{
    // The list is captured by value in the result handler below. A chosen index then points into
    // the exact list the menu was built from, even if the folder changes while the menu is open.
    auto userFiles = sorvil::menus::listUserPresetFiles (presetFolder(), processor.presetManager.extension);
    const auto menu = sorvil::menus::buildPresetMenu (sorvil::factoryPresets(), userFiles, menuLAF);
    showMenu (menu, &presetZone,
              [userFiles] (SorvilAudioProcessorEditor& editor, int result)
              { editor.onPresetMenuResult (result, userFiles); });
}

void SorvilAudioProcessorEditor::onPresetMenuResult (int result, const sorvil::menus::UserPresetFiles& userPresetFiles)
{
    using namespace sorvil::menus;

    // User IDs are tested before factory IDs, so this order relies on userItemBase lying above
    // factoryItemBase. For example, result userItemBase + 2 selects userPresetFiles[2].
    if (result >= userItemBase)
    {
        // The file the menu listed, by its own bytes. One that holds no preset (or
        // is gone since) is named in a message: a choice is never dropped silently.
        if (const auto index = (size_t) (result - userItemBase); index < userPresetFiles.size())
        {
            const auto& file = userPresetFiles[index];
            // An empty string from loadPresetFile means success; any other text is the reason,
            // passed on to the user.
            if (const auto problem = processor.presetManager.loadPresetFile (file.path); problem.isNotEmpty())
                tellUser ("Could not load the preset \"" + file.name + "\" (" + file.path.describe() + "): " + problem + ".");
        }
        repaint();
    }
    else if (result >= factoryItemBase)
    {
        // The factory index is the offset from factoryItemBase: factoryItemBase + 3 loads preset
        // 3, and later prev/next steps continue from it.
        factoryIndex = result - factoryItemBase;
        processor.presetManager.loadFactoryPreset (factoryIndex);
        repaint();
    }
    else if (result == loadPresetItem)
    {
        loadPresetDialog();
    }
    else if (result == savePresetItem)
    {
        savePresetDialog();
    }
}

void SorvilAudioProcessorEditor::stepFactoryPreset (int delta)
{
    const int n = processor.presetManager.getFactoryPresetNames().size();
    // With no factory presets the modulo below would divide by zero, so nothing happens.
    if (n == 0)
        return;

    // C++ % keeps the sign of a negative left side, so n is added before the second %. With n = 5,
    // index 0 and delta -1: (-1 % 5 + 5) % 5 = 4, wrapping to the last preset.
    factoryIndex = ((factoryIndex + delta) % n + n) % n;
    processor.presetManager.loadFactoryPreset (factoryIndex);
    repaint();
}

void SorvilAudioProcessorEditor::showCharacterMenu()
{
    if (processor.apvts.getParameter (sorvil::ids::character) == nullptr)
        return;

    // The raw value is the plain choice index, not the 0..1 form. The truncating cast and the
    // clamp keep the tick in the menu: 7.0 with four names marks item 3.
    const auto raw = processor.apvts.getRawParameterValue (sorvil::ids::character)->load();
    const int current = juce::jlimit (0, sorvil::characterNames.size() - 1, (int) raw);
    // Menu IDs are the index plus one, because 0 is the dismissal value; the handler subtracts it
    // again.
    showMenu (sorvil::menus::buildCharacterMenu (sorvil::characterNames, current, menuLAF), &characterZone,
              [] (SorvilAudioProcessorEditor& editor, int result) { editor.onCharacterMenuResult (result); });
}

void SorvilAudioProcessorEditor::onCharacterMenuResult (int result)
{
    auto* character = processor.apvts.getParameter (sorvil::ids::character);
    // Only IDs 1 to the number of names are accepted, which is the range the character menu uses.
    if (character == nullptr || result < 1 || result > sorvil::characterNames.size())
        return;

    // The 1-based ID goes back to a plain index, which convertTo0to1 normalises: ID 3 sets index
    // 2.
    sorvil::setWithGesture (*character, character->convertTo0to1 ((float) (result - 1)));
    repaint();
}
