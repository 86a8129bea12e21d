#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterIds.h"

namespace sorvil
{
// Choice texts of "character", in the engine's Character index order.
inline const juce::StringArray characterNames { "Clean", "Opto", "FET" };

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace sorvil
