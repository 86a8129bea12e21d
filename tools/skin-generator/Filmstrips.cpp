/*
 * Paints count frames side by side into one transparent ARGB image, frameWidth × count wide. Frame
 * i goes to x = i × frameWidth and is drawn as index first + i.
 */
#include "Filmstrips.h"

namespace sorvil::skingen
{
juce::Image renderFrames (int frameWidth, int frameHeight, int first, int count, const FrameDrawer& draw)
{
    juce::Image strip (juce::Image::ARGB, frameWidth * count, frameHeight, true, juce::SoftwareImageType());
    juce::Graphics g (strip);

    for (int i = 0; i < count; ++i)
    {
        const juce::Rectangle<int> cell (i * frameWidth, 0, frameWidth, frameHeight);
        // The state is restored per frame, so each cell starts from the full clip rather than the
        // previous, already reduced one.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (cell);
        draw (g, cell.toFloat(), first + i);
    }

    return strip;
}
} // namespace sorvil::skingen
