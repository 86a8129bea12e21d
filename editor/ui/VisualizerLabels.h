#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the visualizer's texts go, as pure functions of the lane and a text scale:
// 1 at the editor's default size, larger when the window is larger. Every text
// sits on a small backing so that a curve passing under it leaves it readable.
// Message thread.
namespace sorvil::ui
{
inline constexpr float minTextScale = 0.85f;

// Font heights at text scale 1.
inline constexpr float markerFontHeight = 10.5f; // legend, "thresh", focus label
inline constexpr float frequencyFontHeight = 9.5f;
inline constexpr float duckTextFontHeight = 10.0f;

// Room around a text on its backing, at text scale 1.
inline constexpr float backingPad = 2.0f;

struct Legend
{
    struct Entry
    {
        juce::String label;
        juce::Rectangle<float> text;
        juce::Rectangle<float> swatch;
    };

    // "collision", "kick", "bass": laid out from the lane's right edge leftwards.
    std::array<Entry, 3> entries;
    juce::Rectangle<float> bounds; // every swatch and text
};

Legend layoutLegend (juce::Rectangle<float> plot, const juce::Font& font, float scale);

// The "thresh" tag at the lane's right edge: just above the threshold line; just
// below it where above would meet the legend or leave the lane; under the legend
// where the line itself runs through it.
juce::Rectangle<float> thresholdTagArea (juce::Rectangle<float> plot, float lineY, juce::Rectangle<float> legend,
                                         float scale);

// The focus label at the lane's top: right of the focus line, or left of it where
// the right side would meet the legend and the left side has room.
juce::Rectangle<float> focusLabelArea (juce::Rectangle<float> plot, float focusX, float textWidth,
                                       juce::Rectangle<float> legend, float scale);

// A frequency label centred on its grid position x, along the lane's bottom edge.
juce::Rectangle<float> frequencyLabelArea (juce::Rectangle<float> plot, float x, float scale);

// True when two texts' backings would touch.
bool backingsMeet (juce::Rectangle<float> a, juce::Rectangle<float> b, float scale);

// The backing behind a text drawn into the area with the justification.
juce::Rectangle<float> backingFor (juce::Rectangle<float> area, float textWidth, juce::Justification justification,
                                   float scale);
} // namespace sorvil::ui
