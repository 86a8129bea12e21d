#pragma once

#include "SkinLayout.h"
#include "SkinPainting.h"

// One frame of each control, drawn into the frame's area (transparent around the control).
namespace sorvil::skingen
{
// The pointer sweeps from -135 to +135 degrees, 0 pointing up.
inline constexpr float knobSweep = juce::MathConstants<float>::pi * 0.75f;

struct KnobGeometry
{
    juce::Point<float> centre;
    float arcRadius;
    float arcThickness;
    float bodyRadius;
};

// The knob's circle and arc fitted into its frame, centred across and pushed up,
// since the arc is open at the bottom.
KnobGeometry knobGeometry (Area frame);

void drawKnob (juce::Graphics& g, Area frame, float proportion, const KnobArt& art);

// The lookahead track's groove: the panel cuts it, the slider fills it.
Area sliderTrack (Area frame);
void drawSliderFrame (juce::Graphics& g, Area frame, float proportion);

void drawSwitch (juce::Graphics& g, Area frame, bool on, juce::Colour led);

// The character box: a light readout with a drop-down mark; frame 1 is the pressed look.
void drawSelector (juce::Graphics& g, Area frame, bool pressed);

void drawPowerButton (juce::Graphics& g, Area frame, bool lit);
} // namespace sorvil::skingen
