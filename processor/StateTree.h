#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Names in the parameter state tree, which the state chunk and preset files carry.
// The child names are the framework's: one child per parameter, matched by "id".
// (The MIDI mapping list is MidiLearnManager's.)
namespace sorvil::stateTree
{
inline const juce::Identifier stateType { "PARAMS" }; // the root
inline const juce::Identifier parameterType { "PARAM" };
inline const juce::Identifier idProperty { "id" };
inline const juce::Identifier valueProperty { "value" }; // in the parameter's own unit
} // namespace sorvil::stateTree
