/*
 * Maps between the visualizer's pixels and its axes: a logarithmic frequency axis across the
 * spectrum lane, a linear dB axis down it, and the duck lane's gain-reduction scale. layoutLanes
 * splits the bounds, and every other function takes a lane rectangle, so drawing and dragging
 * agree. Out-of-range input and NaN are limited to the axis ends before any logarithm or scaling.
 */
#include "VisualizerGeometry.h"

#include <cmath>

namespace sorvil::ui
{
namespace
{
constexpr int laneMargin = 8;
// For 400 px bounds: the inner height is 384, the duck lane gets round(115.2) = 115, and the plot
// gets 384 - 115 - 5 = 264.
constexpr float grLaneShare = 0.3f;
constexpr int laneGap = 5;

constexpr float duckCurveInset = 3.0f;
constexpr float duckCurveRangeDb = 24.0f;

// jlimit that also sends NaN to the lower limit.
float limitOrLow (float low, float high, float v) { return v > low ? juce::jmin (v, high) : low; }
} // namespace

Lanes layoutLanes (juce::Rectangle<int> bounds)
{
    auto inner = bounds.reduced (laneMargin);
    const auto grHeight = juce::jmin (juce::roundToInt ((float) inner.getHeight() * grLaneShare), inner.getHeight());
    Lanes lanes;
    lanes.gr = inner.removeFromBottom (grHeight);
    // The gap is taken from the plot's bottom, and only as far as the remaining height allows.
    lanes.plot = inner.withTrimmedBottom (juce::jmin (laneGap, inner.getHeight()));
    return lanes;
}

float xForHz (juce::Rectangle<int> lane, float hz)
{
    const auto f = limitOrLow (axis::minHz, axis::maxHz, hz);
    // At 200 Hz the ratio is log 10 / log 1000 = 1/3, so x lands a third of the way across.
    return (float) lane.getX() + (float) lane.getWidth() * std::log (f / axis::minHz) / std::log (axis::maxHz / axis::minHz);
}

float yForDb (juce::Rectangle<int> lane, float db)
{
    const auto d = limitOrLow (axis::minDb, axis::maxDb, db);
    // -36 dB lands halfway down the lane; 0 dB at the top, -72 dB at the bottom.
    return (float) lane.getY() + (d - axis::maxDb) * (float) lane.getHeight() / (axis::minDb - axis::maxDb);
}

float hzAtFraction (float t)
{
    // t = 0.5 gives 20 × √1000 ≈ 632 Hz.
    return axis::minHz * std::pow (axis::maxHz / axis::minHz, limitOrLow (0.0f, 1.0f, t));
}

std::optional<juce::Point<int>> pointerInLane (juce::Rectangle<int> lane, juce::Point<int> pointer)
{
    const juce::Point<int> onLane { juce::jlimit (lane.getX(), lane.getRight(), pointer.x),
                                    juce::jlimit (lane.getY(), lane.getBottom(), pointer.y) };
    // Rectangle::contains excludes the right and bottom edges, so a pointer clamped onto them is
    // rejected, and an empty lane contains no point.
    if (! lane.contains (onLane))
        return std::nullopt;
    return onLane;
}

float focusHzForPointer (juce::Rectangle<int> lane, juce::Point<int> pointer)
{
    if (lane.getWidth() <= 0)
        return axis::minHz;
    // A pointer accepted by pointerInLane keeps the fraction within 0..1, below 1.
    return hzAtFraction ((float) (pointer.x - lane.getX()) / (float) lane.getWidth());
}

float thresholdDbForPointer (juce::Rectangle<int> lane, juce::Point<int> pointer)
{
    if (lane.getHeight() <= 0)
        return axis::maxDb;
    const auto y = juce::jlimit (lane.getY(), lane.getBottom(), pointer.y);
    // Pointer offset maps linearly to dB: halfway down the lane gives -36 dB.
    return axis::maxDb + (float) (y - lane.getY()) * (axis::minDb - axis::maxDb) / (float) lane.getHeight();
}

// Strictly within 14 px; exactly 14 px away does not count.
bool isNearFocusLine (int x, float focusX) { return std::abs ((float) x - focusX) < focusGrabDistance; }

float duckCurveY (juce::Rectangle<float> lane, float gainReductionDb)
{
    const auto g = limitOrLow (0.0f, duckCurveRangeDb, gainReductionDb);
    // For a 60 px lane and 12 dB of reduction: 3 + 12 × 54 / 24 = 30 px below the top.
    return lane.getY() + duckCurveInset + g * (lane.getHeight() - 2.0f * duckCurveInset) / duckCurveRangeDb;
}
} // namespace sorvil::ui
