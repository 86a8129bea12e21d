#pragma once

#include <juce_core/juce_core.h>

// The visualizer's texts, built apart from painting so they can be checked.
namespace sorvil::ui::text
{
// "Focus 100 Hz": the focus frequency to the nearest Hz.
juce::String focusLabel (float focusHz);
// "GR 3.5 dB": the gain-reduction readout with one decimal.
juce::String gainReduction (float gainReductionDb);
// A frequency axis label: "20", "500", "1k", "10k".
juce::String frequencyLabel (int hz);
} // namespace sorvil::ui::text
