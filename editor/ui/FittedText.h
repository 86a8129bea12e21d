#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sorvil::ui
{
// How a one-line text fits a width: first squeezed horizontally down to
// minSqueeze, then drawn smaller, down to minHeightRatio of the font's height,
// and only past that cut with an ellipsis.
struct FittedLine
{
    juce::Font font;
    bool cut = false; // the text still does not fit and ends in an ellipsis
};

inline constexpr float minSqueeze = 0.7f;
inline constexpr float minHeightRatio = 0.75f;

FittedLine fitLine (const juce::String& text, const juce::Font& font, float width);

// Draws the text fitted into the area with the given justification. Message thread.
void drawFittedLine (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                     juce::Rectangle<float> area, juce::Justification justification);
} // namespace sorvil::ui
