#pragma once

#include "SkinPainting.h"

#include <functional>

namespace sorvil::skingen
{
// Draws frame `index` of a strip into `frame`.
using FrameDrawer = std::function<void (juce::Graphics&, Area frame, int index)>;

// Frames first ... first + count - 1 side by side, each clipped to its own cell so
// that shadows and glows never bleed into a neighbour.
juce::Image renderFrames (int frameWidth, int frameHeight, int first, int count, const FrameDrawer& draw);
} // namespace sorvil::skingen
