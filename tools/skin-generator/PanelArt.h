#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sorvil::skingen
{
// The whole design space: the opaque panel with its fixed art, transparent around it.
juce::Image renderBase();

// The panel's drop shadow, transparent over the panel itself (it is drawn over the base).
juce::Image renderShadow();

// The power button lit, drawn over the base's unlit one while the plug-in runs.
juce::Image renderPowerOn();

// The readout that the editor writes a knob's value into.
juce::Rectangle<float> valueReadoutFor (juce::Rectangle<int> knob);
} // namespace sorvil::skingen
