#include "VisualizerText.h"

namespace sorvil::ui::text
{
juce::String focusLabel (float focusHz) { return "Focus " + juce::String (juce::roundToInt (focusHz)) + " Hz"; }

juce::String gainReduction (float gainReductionDb)
{
    // Gain reduction is never negative; this also keeps "-0.0" and NaN off the readout.
    const auto shown = juce::jmax (0.0f, gainReductionDb);
    return "GR " + juce::String (shown, 1) + " dB";
}

juce::String frequencyLabel (int hz) { return hz >= 1000 ? juce::String (hz / 1000) + "k" : juce::String (hz); }
} // namespace sorvil::ui::text
