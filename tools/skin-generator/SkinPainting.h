#pragma once

#include "SkinLayout.h"

#include <juce_graphics/juce_graphics.h>

// Small drawing pieces shared by the panel and the controls.
namespace sorvil::skingen
{
using Area = juce::Rectangle<float>;

// The artwork's typeface: fixed, so the skin looks the same wherever it is built.
juce::Font artFont (float height, bool bold = false, float tracking = 0.0f);

void drawLabel (juce::Graphics& g, const juce::String& text, Area area, const juce::Font& font,
                juce::Colour colour, juce::Justification justification = juce::Justification::centred);

// A section title centred between two hairlines.
void drawTitle (juce::Graphics& g, const juce::String& text, Area area);

// A light, slightly sunken readout that dark text reads on.
void fillReadout (juce::Graphics& g, Area area, float corner = 3.0f);

// A dark recess cut into the panel.
void fillRecess (juce::Graphics& g, Area area, float corner, juce::Colour fill);

// A raised dark button face.
void fillButtonFace (juce::Graphics& g, Area area, float corner);

// A plate set into the panel, with an optional title along its top.
void drawPlate (juce::Graphics& g, Area area, const juce::String& title = {});

void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle);

juce::Colour toneColour (ArcTone tone);

// A soft shadow of a path: blurred, offset and tinted.
void drawSoftShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius,
                     juce::Point<int> offset);

// Light grain over every fully opaque pixel: a deterministic, brushed texture.
void addGrain (juce::Image& image, Area area, int seed, float amount);
} // namespace sorvil::skingen
