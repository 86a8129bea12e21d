/*
 * Builds the MIDI-learn banner texts and edits the mapping list as a plain vector that the caller
 * passes in and owns. displayName and the two banner builders make the text shown while learning
 * and after a mapping is stored. firstMappedController reads the list in order, while
 * forgetParameter and storeLearnedMapping rewrite it in place with erase-remove.
 */
#include "MidiLearnEdits.h"

#include <algorithm>

namespace sorvil::learn
{
juce::String displayName (juce::AudioProcessorValueTreeState& state, const juce::String& paramId)
{
    if (auto* param = state.getParameter (paramId))
        return param->getName (32);
    // With no parameter under that ID, the raw ID itself is shown.
    return paramId;
}

juce::String learnBanner (const juce::String& name)
{
    return "MIDI Learn: move a control to map  " + name + "   (Esc to cancel)";
}

juce::String confirmationBanner (const juce::String& name, int cc, int channel)
{
    return name + "  ->  CC " + juce::String (cc) + " (Ch " + juce::String (channel) + ")";
}

int firstMappedController (const std::vector<MidiLearnManager::Mapping>& mappings, const juce::String& paramId)
{
    for (const auto& m : mappings)
        if (m.param == paramId)
            return m.cc;
    // When several mappings drive the parameter, the earliest in the vector wins.
    return -1;
}

bool forgetParameter (std::vector<MidiLearnManager::Mapping>& mappings, const juce::String& paramId)
{
    const auto before = mappings.size();
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                    [&] (const auto& m) { return m.param == paramId; }),
                    mappings.end());
    // The size comparison is the only record of whether anything matched.
    return mappings.size() != before;
}

void storeLearnedMapping (std::vector<MidiLearnManager::Mapping>& mappings, int cc, int channel, const juce::String& paramId)
{
    // The old mappings of the parameter and any mapping on the same controller and channel are
    // removed together. Starting from {CC1 ch1→A, CC2 ch1→B}, learning CC1 ch1 for B removes both
    // entries and leaves {CC1 ch1→B}. The same CC on another channel stays.
    mappings.erase (std::remove_if (mappings.begin(), mappings.end(),
                                    [&] (const auto& m)
                                    { return (m.cc == cc && m.ch == channel) || m.param == paramId; }),
                    mappings.end());
    mappings.push_back ({ cc, channel, paramId });
}
} // namespace sorvil::learn
