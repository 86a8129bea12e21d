// The save and load dialogs for user preset files.
#include "PluginEditor.h"
#include "PresetFileWriter.h"

namespace
{
// The dialog's filter: a star followed by the preset extension.
juce::String filePattern (const sorvil::PresetManager& presets) { return "*" + presets.extension; }
} // namespace

juce::File SorvilAudioProcessorEditor::presetFolder() const { return processor.presetManager.getPresetFolder(); }

void SorvilAudioProcessorEditor::openPresetDialog (const juce::String& title, int flags,
                                                   void (SorvilAudioProcessorEditor::*onChosen) (const juce::FileChooser&))
{
    // The chooser is the editor's: a dialog still open when the editor goes is abandoned.
    chooser = std::make_unique<juce::FileChooser> (title, presetFolder(), filePattern (processor.presetManager));
    chooser->launchAsync (flags,
                          [safe = SafePointer<SorvilAudioProcessorEditor> (this), onChosen] (const juce::FileChooser& fc)
                          {
                              // A result that comes back after the editor is deleted is ignored;
                              // otherwise the chosen member function runs on the live editor.
                              if (safe != nullptr)
                                  (safe.getComponent()->*onChosen) (fc);
                          });
}

void SorvilAudioProcessorEditor::savePresetDialog()
{
    // The overwrite warning covers only the name as typed; saveChosenFile covers the name actually
    // written.
    openPresetDialog ("Save Sorvil preset",
                      juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                      &SorvilAudioProcessorEditor::onSaveChosen);
}

void SorvilAudioProcessorEditor::loadPresetDialog()
{
    // Only files can be picked, not folders.
    openPresetDialog ("Load Sorvil preset",
                      juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                      &SorvilAudioProcessorEditor::onLoadChosen);
}

void SorvilAudioProcessorEditor::onSaveChosen (const juce::FileChooser& fc) { saveChosenFile (fc.getResult()); }

void SorvilAudioProcessorEditor::onLoadChosen (const juce::FileChooser& fc) { loadChosenFile (fc.getResult()); }

void SorvilAudioProcessorEditor::saveChosenFile (const juce::File& chosen)
{
    // An empty file means the dialog was cancelled.
    if (chosen == juce::File())
        return;

    // The dialog confirmed the name as typed; the file really written can differ
    // (extension added or replaced), so an existing one is asked about again here.
    const auto target = sorvil::presetSaveTarget (chosen, processor.presetManager.extension);
    // Asks only when the written name differs from the chosen one, since the dialog already asked
    // about that name, and only when that file exists.
    if (target != chosen && target.exists())
    {
        askToReplace ("A preset named \"" + target.getFileNameWithoutExtension()
                          + "\" already exists. Do you want to replace it?",
                      [safe = SafePointer<SorvilAudioProcessorEditor> (this), target] (bool replace)
                      {
                          // Writes only after the user agrees and while the editor still exists.
                          if (replace && safe != nullptr)
                              safe->writePreset (target);
                      });
        return;
    }

    writePreset (target);
}

void SorvilAudioProcessorEditor::writePreset (const juce::File& target)
{
    // Writes a snapshot of the current parameter state.
    const auto preset = sorvil::presetStateFrom (processor.apvts.copyState());
    if (sorvil::writePresetFile (preset, target))
        processor.presetManager.currentName = sorvil::PresetManager::presetNameOf (sorvil::SystemPath::of (target));
    else
        tellUser ("The preset could not be saved to \"" + target.getFullPathName()
                  + "\". Check that the folder exists and can be written.");
    repaint();
}

void SorvilAudioProcessorEditor::loadChosenFile (const juce::File& chosen)
{
    // A cancelled dialog or a path that is not an existing file loads nothing.
    if (! chosen.existsAsFile())
        return;

    processor.presetManager.loadPreset (chosen);
    // Repaints so the preset name drawn by paintPresetName catches up with the load.
    repaint();
}
