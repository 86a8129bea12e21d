#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's colours, fixed for the life of the plug-in. Alphas are applied
// where a colour is used, never baked in here.
namespace sorvil::ui::col
{
inline const juce::Colour panelEdge { 0xFF2B313D };
inline const juce::Colour textDim { 0xFFB8B8B8 };
inline const juce::Colour accent { 0xFFFFFFFF };
inline const juce::Colour accent2 { 0xFFFF3B30 };
inline const juce::Colour orange { 0xFFF2B32E };
// The visualizer's recess; its texts sit on it too, so a curve passes under them.
inline const juce::Colour well { 0xFF07080B };
} // namespace sorvil::ui::col
