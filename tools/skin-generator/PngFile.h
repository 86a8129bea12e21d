#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sorvil::skingen
{
// Writes the image as a PNG file, unless the file already holds exactly those bytes:
// an unchanged image keeps its file and its time stamp, so the build copies and
// rebuilds nothing for it. A changed file is replaced whole (written beside it, then
// renamed), never left half written. False when the file could not be written.
bool writePngIfChanged (const juce::Image& image, const juce::File& file);
} // namespace sorvil::skingen
