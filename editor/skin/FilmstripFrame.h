#pragma once

#include "../../processor/SkinCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sorvil::skin
{
// Where one frame of a strip lies: the part image and the frame's area in it.
// `image` is null when the strip has nothing to show for that frame.
struct FrameSource
{
    const juce::Image* image = nullptr;
    juce::Rectangle<int> area;
};

// Frame for a slider position p (0..1): p * (numFrames - 1), halves away from
// zero, clamped into the strip.
int frameForProportion (double proportion, int numFrames) noexcept;

// The frame layout of a strip. Frames outside the strip are clamped into it, and
// a frame index is never allowed past the frames its part image really holds, so
// the returned area always lies inside the image.
FrameSource locateFrame (const FilmstripImage& strip, int frame) noexcept;

// Draws one frame stretched over `destination`; draws nothing for a null strip,
// a null part 0, a missing part or a strip without a frame size.
void drawFrame (juce::Graphics& g, const FilmstripImage* strip, int frame, juce::Rectangle<int> destination);

// The popup rule of the filmstrip controls: a right click, or any click with
// ctrl held, goes to the callback instead of the control. Returns true when the
// click was handed over.
bool handOverPopupClick (const juce::MouseEvent& e, const juce::String& paramId,
                         const std::function<void (const juce::String&)>& onPopupMenu);
} // namespace sorvil::skin
