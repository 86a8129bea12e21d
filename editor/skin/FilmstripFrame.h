#pragma once

#include "../../processor/SkinCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace sorvil::skin
{
// Draws one frame of a strip stretched over `destination` (the frame is clamped
// into the strip); draws nothing for a null strip, a null part 0, a missing part
// or a strip without a frame size.
void drawFrame (juce::Graphics& g, const FilmstripImage* strip, int frame, juce::Rectangle<int> destination);

// The popup rule of the filmstrip controls: a right click, or any click with
// ctrl held, goes to the callback instead of the control. Returns true when the
// click was handed over.
bool handOverPopupClick (const juce::MouseEvent& e, const juce::String& paramId,
                         const std::function<void (const juce::String&)>& onPopupMenu);
} // namespace sorvil::skin
