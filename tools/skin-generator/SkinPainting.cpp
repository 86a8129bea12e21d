/*
 * Provides the drawing steps the panel and control art are built from. Each function paints into
 * the Graphics it is given, in design units, and leaves the colour, font or fill it set, so
 * callers set their own before drawing again. Most surfaces stack the same layers: a dark outline,
 * a gradient body inset by one unit, then a thin highlight or shade along the top, suggesting
 * light from above. addGrain instead edits an image's pixels directly, seeded so every run gives
 * identical pixels.
 */
#include "SkinPainting.h"

#include "SkinPalette.h"

namespace sorvil::skingen
{
juce::Font artFont (float height, bool bold, float tracking)
{
    // Tracking is passed as the font's extra kerning factor, a proportion of the font height added
    // between letters; drawTitle uses 0.22 for widely spaced titles.
    return juce::Font ("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain)
        .withExtraKerningFactor (tracking);
}

void drawLabel (juce::Graphics& g, const juce::String& text, Area area, const juce::Font& font,
                juce::Colour colour, juce::Justification justification)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, justification, false);
}

void drawTitle (juce::Graphics& g, const juce::String& text, Area area)
{
    // Measuring with the same font as the drawn text tells where the hairlines must stop.
    const auto font = artFont (10.5f, true, 0.22f);
    const auto textWidth = font.getStringWidthFloat (text);
    drawLabel (g, text, area, font, palette::textDim);

    const auto gap = 8.0f;
    const auto lineY = area.getCentreY() + 0.5f;
    // For an area at x 0 and 200 wide with text 60 wide, textLeft is 62 and textRight 138. The
    // left line then runs from 10, 52 wide, and the right line from 138, also 52 wide.
    const auto textLeft = area.getCentreX() - textWidth * 0.5f - gap;
    const auto textRight = area.getCentreX() + textWidth * 0.5f + gap;
    g.setColour (palette::panelEdge);
    g.fillRect (Area (area.getX() + 10.0f, lineY - 0.5f, textLeft - area.getX() - 10.0f, 1.0f));
    g.fillRect (Area (textRight, lineY - 0.5f, area.getRight() - 10.0f - textRight, 1.0f));
}

void fillReadout (juce::Graphics& g, Area area, float corner)
{
    // A dark lip around the readout sets it into the panel.
    g.setColour (palette::outline);
    // The lip is filled one unit wider with a corner one larger, so it stays an even unit thick
    // around the curve once the body covers its inside.
    g.fillRoundedRectangle (area.expanded (1.0f), corner + 1.0f);

    g.setGradientFill (juce::ColourGradient::vertical (palette::readoutTop, area.getY(), palette::readoutBottom,
                                                       area.getBottom()));
    g.fillRoundedRectangle (area, corner);

    // The upper edge lies in the panel's shadow.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.22f), area.getY(),
                                                       juce::Colours::transparentBlack, area.getY() + 4.0f));
    // The shade fades from 22 % black at the top to nothing 4 units down, in the same rounded
    // shape so it stays within the corners.
    g.fillRoundedRectangle (area, corner);
}

void fillRecess (juce::Graphics& g, Area area, float corner, juce::Colour fill)
{
    // Lit from above: the lower rim catches the light, the upper one is in shadow.
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    // This light shape is drawn first and one unit lower, so the outline covers all of it except a
    // one-unit line under the bottom edge.
    g.fillRoundedRectangle (area.translated (0.0f, 1.0f), corner);
    g.setColour (palette::outline);
    g.fillRoundedRectangle (area, corner);
    g.setColour (fill);
    // The fill is inset one unit so the outline shows as a rim; clamping keeps a corner below 1
    // from going negative.
    g.fillRoundedRectangle (area.reduced (1.0f), juce::jmax (0.0f, corner - 1.0f));
    // Darkens the inside from one unit below the top to 7 units down, the shadowed upper rim.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.45f), area.getY() + 1.0f,
                                                       juce::Colours::transparentBlack, area.getY() + 7.0f));
    g.fillRoundedRectangle (area.reduced (1.0f), juce::jmax (0.0f, corner - 1.0f));
}

void fillButtonFace (juce::Graphics& g, Area area, float corner)
{
    g.setColour (palette::outline);
    g.fillRoundedRectangle (area, corner);
    const auto face = area.reduced (1.0f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xFF343A44), face.getY(), juce::Colour (0xFF1F232A),
                                                       face.getBottom()));
    g.fillRoundedRectangle (face, corner - 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    g.fillRect (face.getX() + corner * 0.5f, face.getY(), face.getWidth() - corner, 1.0f);
}

void drawPlate (juce::Graphics& g, Area area, const juce::String& title)
{
    const auto corner = 8.0f;
    // The shadow goes down first so the plate covers it. Offset 2 units down and blurred by 5, it
    // shows mostly below the plate.
    drawSoftShadow (g, [&] {
        juce::Path p;
        p.addRoundedRectangle (area, corner);
        return p;
    }(), juce::Colours::black.withAlpha (0.55f), 5, { 0, 2 });

    g.setColour (palette::outline);
    g.fillRoundedRectangle (area, corner);
    const auto inner = area.reduced (1.0f);
    g.setGradientFill (juce::ColourGradient::vertical (palette::plate.brighter (0.08f), inner.getY(),
                                                       palette::plate.darker (0.12f), inner.getBottom()));
    g.fillRoundedRectangle (inner, corner - 1.0f);

    // A fine highlight along the top edge.
    auto highlight = juce::ColourGradient::horizontal (juce::Colours::white.withAlpha (0.0f), inner.getX(),
                                                       juce::Colours::white.withAlpha (0.0f), inner.getRight());
    // With both ends transparent and a 12 % white stop at the middle, the highlight peaks at the
    // plate's centre and fades toward the sides. It is also inset a full corner at each end.
    highlight.addColour (0.5, juce::Colours::white.withAlpha (0.12f));
    g.setGradientFill (highlight);
    g.fillRect (inner.getX() + corner, inner.getY(), inner.getWidth() - 2.0f * corner, 1.0f);

    // The title strip is 14 units tall, 6 below the inner top, and spans the plate's width so
    // drawTitle centres the text on it.
    if (title.isNotEmpty())
        drawTitle (g, title, { inner.getX(), inner.getY() + 6.0f, inner.getWidth(), 14.0f });
}

void drawScrew (juce::Graphics& g, juce::Point<float> centre, float radius, float slotAngle)
{
    const Area head (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
    g.setColour (palette::outline);
    g.fillEllipse (head.expanded (1.0f));
    g.setGradientFill (juce::ColourGradient (palette::metalLight.brighter (0.2f), head.getX(), head.getY(),
                                             palette::metalDark, head.getRight(), head.getBottom(), false));
    g.fillEllipse (head);

    juce::Path slot;
    // The slot is built centred on the origin, so the rotation turns it in place before the
    // translation moves it onto the head. Swapping the two would swing the slot around the origin
    // instead.
    slot.addRoundedRectangle (-radius * 0.72f, -0.8f, radius * 1.44f, 1.6f, 0.6f);
    slot.applyTransform (juce::AffineTransform::rotation (slotAngle).translated (centre));
    g.setColour (palette::outline);
    g.fillPath (slot);
}

juce::Colour toneColour (ArcTone tone)
{
    switch (tone)
    {
        case ArcTone::focus: return palette::focus;
        case ArcTone::duck: return palette::duck;
        case ArcTone::key: return palette::key;
        // Gain takes the fallback below the switch, which also covers any value outside the four
        // listed.
        case ArcTone::gain: break;
    }
    return palette::gain;
}

void drawSoftShadow (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, int radius,
                     juce::Point<int> offset)
{
    juce::DropShadow (colour, radius, offset).drawForPath (g, shape);
}

void addGrain (juce::Image& image, Area area, int seed, float amount)
{
    juce::Random random (seed);
    // Clipping to the image bounds keeps the bitmap view inside the image when the area reaches
    // past it. Rounding outward includes partly covered pixels.
    const auto bounds = area.getSmallestIntegerContainer().getIntersection (image.getBounds());
    juce::Image::BitmapData pixels (image, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                                    juce::Image::BitmapData::readWrite);

    for (int y = 0; y < pixels.height; ++y)
    {
        // Each row gets a slight streak of its own, each pixel a little noise: a brushed finish.
        const auto streak = (random.nextFloat() - 0.5f) * amount;

        for (int x = 0; x < pixels.width; ++x)
        {
            auto colour = pixels.getPixelColour (x, y);

            // Only fully opaque pixels change, so edges and transparent surroundings keep their
            // colour. Skipped pixels consume no random number, so the noise pattern depends on
            // which pixels are opaque.
            if (colour.getAlpha() != 0xFF)
                continue;

            // With amount 4, the streak and the pixel noise each lie in [-2, 2), so a channel
            // moves by less than 4 levels. The result is clamped: 254 shifted by 3.2 gives 255.
            const auto delta = streak + (random.nextFloat() - 0.5f) * amount;
            auto shift = [delta] (juce::uint8 c) {
                return (juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((float) c + delta));
            };
            // All three channels move by the same delta, which brightens or darkens without
            // tinting. The three-argument colour is opaque, matching the pixel's alpha of 0xFF.
            pixels.setPixelColour (x, y, juce::Colour (shift (colour.getRed()), shift (colour.getGreen()),
                                                       shift (colour.getBlue())));
        }
    }
}
} // namespace sorvil::skingen
