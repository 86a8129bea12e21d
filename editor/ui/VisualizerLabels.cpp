/*
 * Places the visualizer's texts in plot coordinates: the legend row at the top right, frequency
 * labels along the bottom, and the threshold and focus labels beside their lines. Every offset is
 * in units scaled by the text scale. The legend's bounds feed the threshold and focus placement,
 * which use backingsMeet to keep their padded backings off the legend's. backingFor sizes the
 * backing under each drawn text.
 */
#include "VisualizerLabels.h"

namespace sorvil::ui
{
namespace
{
constexpr float textHeight = 12.0f;

// The legend row: each swatch ends 4 units before its text, each text ends 10 units
// before the next swatch, the last text ends 6 units inside the right edge.
constexpr float legendRightInset = 6.0f;
constexpr float legendTop = 3.0f;
constexpr float swatchToText = 12.0f;
constexpr float swatchWidth = 8.0f;
constexpr float swatchHeight = 4.0f;
constexpr float swatchTop = 7.0f;
constexpr float textToNextSwatch = 10.0f;

// The tag's box ends 4 units inside the right edge and sits 2 units off the line.
constexpr float tagRightInset = 52.0f;
constexpr float tagWidth = 48.0f;
constexpr float tagAboveLine = 14.0f;
constexpr float tagBelowLine = 2.0f;

constexpr float focusLabelGap = 6.0f;
constexpr float focusLabelTop = 2.0f;
} // namespace

Legend layoutLegend (juce::Rectangle<float> plot, const juce::Font& font, float scale)
{
    Legend legend;
    const char* labels[] = { "collision", "kick", "bass" };
    // Entries are laid out right to left: collision nearest the right edge, then kick, then bass.
    auto right = plot.getRight() - legendRightInset * scale;

    for (size_t i = 0; i < legend.entries.size(); ++i)
    {
        auto& entry = legend.entries[i];
        entry.label = labels[i];
        const auto width = font.getStringWidthFloat (entry.label);
        const auto x = right - width;
        // The text box is 2 scaled units wider than the measured string.
        entry.text = { x, plot.getY() + legendTop * scale, width + 2.0f * scale, textHeight * scale };
        entry.swatch = { x - swatchToText * scale, plot.getY() + swatchTop * scale, swatchWidth * scale,
                         swatchHeight * scale };
        legend.bounds = legend.bounds.isEmpty() ? entry.text : legend.bounds.getUnion (entry.text);
        legend.bounds = legend.bounds.getUnion (entry.swatch);
        // The next entry's text ends 10 units left of this entry's swatch.
        right = entry.swatch.getX() - textToNextSwatch * scale;
    }
    return legend;
}

juce::Rectangle<float> frequencyLabelArea (juce::Rectangle<float> plot, float x, float scale)
{
    constexpr float width = 28.0f;
    // Each label is 28 units wide, centred on its frequency's x, with its bottom on the plot's
    // bottom.
    return { x - width * 0.5f * scale, plot.getBottom() - textHeight * scale, width * scale, textHeight * scale };
}

bool backingsMeet (juce::Rectangle<float> a, juce::Rectangle<float> b, float scale)
{
    const auto pad = backingPad * scale;
    // Both rectangles are padded by backingPad on every side before the overlap test.
    return a.expanded (pad).intersects (b.expanded (pad));
}

juce::Rectangle<float> thresholdTagArea (juce::Rectangle<float> plot, float lineY, juce::Rectangle<float> legend,
                                         float scale)
{
    // The tag's bottom ends 2 units above the line: 14 above, 12 tall.
    const auto above = juce::Rectangle<float> (plot.getRight() - tagRightInset * scale, lineY - tagAboveLine * scale,
                                               tagWidth * scale, textHeight * scale);
    // Above the line is kept only while it stays inside the plot's top and clear of the legend.
    if (above.getY() >= plot.getY() && ! backingsMeet (above, legend, scale))
        return above;

    // Otherwise the tag goes just under the line.
    const auto below = above.withY (lineY + tagBelowLine * scale);
    if (! backingsMeet (below, legend, scale))
        return below;

    // Clear of both backings, with a pixel to spare.
    return above.withY (legend.getBottom() + 2.0f * backingPad * scale + 1.0f);
}

juce::Rectangle<float> focusLabelArea (juce::Rectangle<float> plot, float focusX, float textWidth,
                                       juce::Rectangle<float> legend, float scale)
{
    const auto width = textWidth + 2.0f * scale;
    const auto right = juce::Rectangle<float> (focusX + focusLabelGap * scale, plot.getY() + focusLabelTop * scale,
                                               width, textHeight * scale);
    const auto left = right.withX (focusX - focusLabelGap * scale - width);

    // The focus label switches to the left of the line only when the right side meets the legend
    // and the left side stays inside the plot; otherwise it stays on the right.
    if (backingsMeet (right, legend, scale) && left.getX() >= plot.getX())
        return left;
    return right;
}

juce::Rectangle<float> backingFor (juce::Rectangle<float> area, float textWidth, juce::Justification justification,
                                   float scale)
{
    // Never wider than the area, which is where drawText cuts the text off.
    const auto width = juce::jmin (area.getWidth(), textWidth);
    auto x = area.getX();
    // Right, then centred, otherwise left, the same order in which the text itself is placed in
    // the area.
    if (justification.testFlags (juce::Justification::right))
        x = area.getRight() - width;
    else if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = area.getCentreX() - width * 0.5f;

    const auto pad = backingPad * scale;
    // The padding is half as much vertically as horizontally.
    return juce::Rectangle<float> (x, area.getY(), width, area.getHeight()).expanded (pad, pad * 0.5f);
}
} // namespace sorvil::ui
