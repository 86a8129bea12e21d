/*
 * Turns a chosen save file into the path actually written, and turns the live state into preset
 * content. The content is a copy of the live tree with the MIDI mapping lists removed, written as
 * XML. writePresetFile writes through a temporary file beside the target and replaces the target
 * only after the whole text was written and flushed without error.
 */
#include "PresetFileWriter.h"
#include "processor/MidiLearnManager.h"

namespace sorvil
{
juce::File presetSaveTarget (const juce::File& chosen, const juce::String& extension)
{
    // "Lead" gains the preset extension and "Lead.txt" has its extension replaced; a name that
    // already has the extension, in any case, is kept.
    auto file = chosen.getFileExtension().equalsIgnoreCase (extension) ? chosen
                                                                       : chosen.withFileExtension (extension);
    return chosen.getParentDirectory().getChildFile (juce::File::createLegalFileName (file.getFileName()));
}

juce::ValueTree presetStateFrom (const juce::ValueTree& liveState)
{
    // Mappings are stripped from a copy, so the live tree keeps its own mappings.
    auto copy = liveState.createCopy();
    MidiLearnManager::removeMappingLists (copy);
    return copy;
}

bool writePresetFile (const juce::ValueTree& presetState, const juce::File& target)
{
    const auto xml = presetState.createXml();
    if (xml == nullptr || target.isDirectory())
        return false;

    juce::TemporaryFile temp (target);
    bool written = false;
    {
        juce::FileOutputStream out (temp.getFile());
        if (out.openedOk())
        {
            xml->writeTo (out, {});
            out.flush();
            written = out.getStatus().wasOk();
        }
    }

    // The move runs only after a clean write, and the temporary file is deleted in either case.
    const bool moved = written && temp.overwriteTargetFileWithTemporary();
    temp.deleteTemporaryFile();
    return moved;
}
} // namespace sorvil
