#pragma once

#include "processor/MidiLearnManager.h"

// The editor's side of MIDI learn that needs no window: banner texts and the
// edits of the mapping list. Message thread.
namespace sorvil::learn
{
inline constexpr int confirmationTicks = 45;

// The parameter's display name (at most 32 characters), or the ID when no parameter has it.
juce::String displayName (juce::AudioProcessorValueTreeState& state, const juce::String& paramId);

juce::String learnBanner (const juce::String& name);
juce::String confirmationBanner (const juce::String& name, int cc, int channel);

// The controller of the parameter's first mapping in list order, or -1.
int firstMappedController (const std::vector<MidiLearnManager::Mapping>& mappings, const juce::String& paramId);

// Removes every mapping of the parameter; true when something was removed.
bool forgetParameter (std::vector<MidiLearnManager::Mapping>& mappings, const juce::String& paramId);

// After a learn the parameter has exactly this one mapping, and the controller on
// that channel drives nothing else.
void storeLearnedMapping (std::vector<MidiLearnManager::Mapping>& mappings, int cc, int channel, const juce::String& paramId);
} // namespace sorvil::learn
