#pragma once

#include "editor/ui/Palette.h"

// The artwork's colours. The accents are the visualizer's own, so a colour means
// the same on a knob as in the display: white focus, red ducking, orange key.
namespace sorvil::skingen::palette
{
// Shared with the visualizer.
inline const juce::Colour& panelEdge = ui::col::panelEdge;
inline const juce::Colour& textDim = ui::col::textDim;
inline const juce::Colour& focus = ui::col::accent;
inline const juce::Colour& duck = ui::col::accent2;
inline const juce::Colour& key = ui::col::orange;

// The editor fills behind the artwork with this.
inline const juce::Colour windowBackground { 0xFF0C0E13 };

// Panel and plates.
inline const juce::Colour panelTop { 0xFF20242C };
inline const juce::Colour panelBottom { 0xFF15181E };
inline const juce::Colour headerTop { 0xFF191C22 };
inline const juce::Colour headerBottom { 0xFF121419 };
inline const juce::Colour plate { 0xFF1A1D24 };
inline const juce::Colour outline { 0xFF08090C };
inline const juce::Colour& well = ui::col::well;
inline const juce::Colour groove { 0xFF0A0C10 };

// Texts baked into the artwork.
inline const juce::Colour caption { 0xFFD9DCE1 };
inline const juce::Colour logo { 0xFFF1F3F6 };

// Light readouts behind the dark texts the editor writes (value labels, preset, character).
inline const juce::Colour readoutTop { 0xFFD6DAE0 };
inline const juce::Colour readoutBottom { 0xFFC3C8D0 };
inline const juce::Colour editorText { 0xFF3A3A3A };

// Knobs, switches and buttons.
inline const juce::Colour metalLight { 0xFF4C535F };
inline const juce::Colour metalDark { 0xFF171A20 };
inline const juce::Colour capTop { 0xFF262A32 };
inline const juce::Colour capBottom { 0xFF323741 };
inline const juce::Colour pointer { 0xFFF4F5F7 };
inline const juce::Colour gain { 0xFFC9CED6 };
inline const juce::Colour ledOff { 0xFF3A2A2A };
inline const juce::Colour icon { 0xFFB8B8B8 };
} // namespace sorvil::skingen::palette
