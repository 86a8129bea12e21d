#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace sorvil
{
// Message thread. The file a save really writes: the chosen file when it already
// has the preset extension (in any letter case), otherwise the chosen file with its
// extension replaced or added. The name is made legal and the file stays in the
// chosen folder, so a name can never turn into a path elsewhere.
juce::File presetSaveTarget (const juce::File& chosen, const juce::String& extension);

// A copy of the parameter state fit for a preset file: mappings never travel in one.
juce::ValueTree presetStateFrom (const juce::ValueTree& liveState);

// Writes the preset text through a temporary file beside the target. Returns false
// when anything failed; the target then keeps its earlier content and no temporary
// file is left behind.
bool writePresetFile (const juce::ValueTree& presetState, const juce::File& target);
} // namespace sorvil
