#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sorvil::skingen
{
// Loads the skin in `folder` the way the plug-in does and composes it as the window
// would show it: cropped to the artwork, every control on a sample value, sample texts
// where the editor writes its own. For judging the artwork; the plug-in never reads it.
bool writePreview (const juce::File& folder, const juce::File& previewFile);
} // namespace sorvil::skingen
