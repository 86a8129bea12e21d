#include "FilmstripFrame.h"

#include <cmath>

namespace sorvil::skin
{
int frameForProportion (double proportion, int numFrames) noexcept
{
    if (numFrames <= 1 || ! std::isfinite (proportion))
        return 0;

    const auto last = numFrames - 1;
    const auto frame = std::round (juce::jlimit (0.0, 1.0, proportion) * last);
    return juce::jlimit (0, last, static_cast<int> (frame));
}

FrameSource locateFrame (const FilmstripImage& strip, int frame) noexcept
{
    if (strip.frameW <= 0 || strip.frameH <= 0 || strip.numFrames <= 0 || ! strip.parts[0].isValid())
        return {};

    frame = juce::jlimit (0, strip.numFrames - 1, frame);

    auto part = 0;
    auto index = frame;

    if (strip.numParts == 4)
    {
        if (strip.framesPerPart <= 0)
            return {};

        part = juce::jmin (frame / strip.framesPerPart, (int) strip.parts.size() - 1);
        index = frame - part * strip.framesPerPart;
    }

    const auto& image = strip.parts[(size_t) part];

    if (! image.isValid())
        return {};

    // Only part 0 was measured; never read past what this part really holds.
    const auto framesInImage = image.getWidth() / strip.frameW;

    if (framesInImage <= 0 || image.getHeight() <= 0)
        return {};

    index = juce::jmin (index, framesInImage - 1);
    return { &image, { index * strip.frameW, 0, strip.frameW, juce::jmin (strip.frameH, image.getHeight()) } };
}

void drawFrame (juce::Graphics& g, const FilmstripImage* strip, int frame, juce::Rectangle<int> destination)
{
    if (strip == nullptr || destination.isEmpty())
        return;

    const auto source = locateFrame (*strip, frame);

    if (source.image == nullptr)
        return;

    g.drawImage (*source.image,
                 destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                 source.area.getX(), source.area.getY(), source.area.getWidth(), source.area.getHeight());
}

bool handOverPopupClick (const juce::MouseEvent& e, const juce::String& paramId,
                         const std::function<void (const juce::String&)>& onPopupMenu)
{
    // On Linux and Windows the framework counts only the right button as a popup
    // click, so ctrl is checked explicitly.
    if (! (e.mods.isPopupMenu() || e.mods.isCtrlDown()) || onPopupMenu == nullptr)
        return false;

    onPopupMenu (paramId);
    return true;
}
} // namespace sorvil::skin
