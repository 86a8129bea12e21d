// The part of the design space the window shows, and the window's size limits.
#include "PluginEditor.h"

namespace
{
// Bounding box of the pixels with an alpha of at least SorvilAudioProcessorEditor::opaqueAlpha,
// in image pixels; empty for a null image or one without such a pixel.
juce::Rectangle<int> opaqueBounds (const juce::Image& image)
{
    if (! image.isValid())
        return {};

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    if (data.pixelStride < 4) // no alpha channel
        return { 0, 0, image.getWidth(), image.getHeight() };

    auto minX = data.width, minY = data.height, maxX = -1, maxY = -1;

    for (int y = 0; y < data.height; ++y)
    {
        const auto* pixel = reinterpret_cast<const juce::PixelARGB*> (data.getLinePointer (y));

        for (int x = 0; x < data.width; ++x)
        {
            if (pixel[x].getAlpha() >= SorvilAudioProcessorEditor::opaqueAlpha)
            {
                minX = juce::jmin (minX, x);
                maxX = juce::jmax (maxX, x);
                minY = juce::jmin (minY, y);
                maxY = y;
            }
        }
    }

    if (maxX < 0)
        return {};

    return { minX, minY, maxX - minX + 1, maxY - minY + 1 };
}

// Union in which an empty rectangle counts for nothing.
juce::Rectangle<int> unionOfNonEmpty (juce::Rectangle<int> a, juce::Rectangle<int> b)
{
    if (b.isEmpty())
        return a;
    if (a.isEmpty())
        return b;
    return a.getUnion (b);
}

struct SizeLimits
{
    int minW, minH, maxW, maxH;
};

SizeLimits limitsFor (juce::Rectangle<int> canvas)
{
    const auto aspect = (double) canvas.getWidth() / (double) canvas.getHeight();
    const auto maxW = juce::roundToInt ((double) canvas.getWidth() * SorvilAudioProcessorEditor::maximumWidthFactor);
    return { SorvilAudioProcessorEditor::minimumWidth,
             juce::roundToInt (SorvilAudioProcessorEditor::minimumWidth / aspect), maxW,
             juce::roundToInt (maxW / aspect) };
}

// A canvas the window can show at every size its limits allow.
bool fitsLimits (juce::Rectangle<int> canvas)
{
    if (canvas.isEmpty())
        return false;

    const auto limits = limitsFor (canvas);
    return limits.maxW >= limits.minW && limits.minH >= 1;
}
} // namespace

void SorvilAudioProcessorEditor::cropDesignCanvas()
{
    const auto designSpace = juce::Rectangle<int> (0, 0, designWidth, designHeight);
    const auto opaque = unionOfNonEmpty (opaqueBounds (processor.skin.base), opaqueBounds (processor.skin.shadow));

    if (opaque.isEmpty())
        return;

    const auto px = juce::roundToInt ((float) opaque.getWidth() * cropMargin);
    const auto py = juce::roundToInt ((float) opaque.getHeight() * cropMargin);
    const auto expanded = juce::Rectangle<int> (opaque.getX() - px, opaque.getY() - py,
                                                juce::jmax (0, opaque.getWidth() + 2 * px),
                                                juce::jmax (0, opaque.getHeight() + 2 * py));
    const auto cropped = expanded.getIntersection (designSpace);

    // Artwork that leaves too little to show (or nothing inside the design space)
    // would break the size limits or divide by zero: show the whole design instead.
    designCanvas = fitsLimits (cropped) ? cropped : designSpace;
}

void SorvilAudioProcessorEditor::applySizeLimitsAndInitialSize()
{
    const auto aspect = (double) designCanvas.getWidth() / (double) designCanvas.getHeight();
    const auto limits = limitsFor (designCanvas);

    auto* limitsConstrainer = getConstrainer();
    limitsConstrainer->setFixedAspectRatio (aspect);
    limitsConstrainer->setSizeLimits (limits.minW, limits.minH, limits.maxW, limits.maxH);

    // 820 pixels high where the limits allow it; a very wide or tall canvas starts
    // at the nearest size inside them.
    const auto height = juce::jlimit (limits.minH, limits.maxH, initialHeight);
    const auto width = juce::jlimit (limits.minW, limits.maxW, juce::roundToInt (aspect * height));
    setSize (width, height);
}
