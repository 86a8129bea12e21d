#include "FittedText.h"

namespace sorvil::ui
{
namespace
{
// Glyph positions are rounded when laid out: keep a hair of room.
constexpr float widthSlack = 0.25f;
} // namespace

FittedLine fitLine (const juce::String& text, const juce::Font& font, float width)
{
    const auto room = juce::jmax (0.0f, width - widthSlack);
    const auto natural = font.getStringWidthFloat (text);

    if (natural <= room)
        return { font, false };

    if (natural * minSqueeze <= room)
        return { font.withHorizontalScale (room / natural), false };

    // Text width grows with the height, so the height that fits follows directly.
    const auto heightRatio = room / (natural * minSqueeze);
    const auto ratio = juce::jmax (heightRatio, minHeightRatio);
    auto smaller = font.withHeight (font.getHeight() * ratio).withHorizontalScale (minSqueeze);
    return { smaller, heightRatio < minHeightRatio };
}

void drawFittedLine (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                     juce::Rectangle<float> area, juce::Justification justification)
{
    const auto fitted = fitLine (text, font, area.getWidth());
    g.setFont (fitted.font);
    g.drawText (text, area, justification, true);
}
} // namespace sorvil::ui
