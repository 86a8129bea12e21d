#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>

// The visualizer's axes and lanes: pure functions of the lane rectangles, with
// no painting and no state. Message thread.
namespace sorvil::ui
{
namespace axis
{
inline constexpr float minHz = 20.0f;    // spectrum lane's left edge
inline constexpr float maxHz = 20000.0f; // spectrum lane's right edge
inline constexpr float minDb = -72.0f;   // spectrum lane's bottom edge
inline constexpr float maxDb = 0.0f;     // spectrum lane's top edge
} // namespace axis

// Distance from the focus line within which the pointer grabs it.
inline constexpr float focusGrabDistance = 14.0f;

struct Lanes
{
    juce::Rectangle<int> plot; // spectrum lane
    juce::Rectangle<int> gr;   // duck-curve lane below it
};

// Splits the visualizer's bounds into the two lanes. Lanes that do not fit are
// empty, never negative.
Lanes layoutLanes (juce::Rectangle<int> bounds);

// Log frequency axis: minHz at the lane's left edge, maxHz at its right edge.
float xForHz (juce::Rectangle<int> lane, float hz);
// Level axis: maxDb on the lane's top edge, minDb on its bottom edge.
float yForDb (juce::Rectangle<int> lane, float db);
// Frequency at fraction t (limited to 0..1) of the way across the axis.
float hzAtFraction (float t);

// Where a press or drag applies, or nothing. The pointer is moved onto the lane's
// closed rectangle, so beyond the left or top edge counts as on that edge; on or
// beyond the right or bottom edge (the duck-curve lane, the right margin), and
// in an empty lane, it is ignored.
std::optional<juce::Point<int>> pointerInLane (juce::Rectangle<int> lane, juce::Point<int> pointer);

// The drags' mappings, for a pointer that pointerInLane accepted.
float focusHzForPointer (juce::Rectangle<int> lane, juce::Point<int> pointer);
float thresholdDbForPointer (juce::Rectangle<int> lane, juce::Point<int> pointer);

bool isNearFocusLine (int x, float focusX);

// Height of the duck curve for a gain reduction: 3 pixels below the lane's top
// for none, 3 pixels above its bottom for 24 dB or more.
float duckCurveY (juce::Rectangle<float> lane, float gainReductionDb);
} // namespace sorvil::ui
