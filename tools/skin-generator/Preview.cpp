/*
 * Composes a preview image of the skin as the editor window would show it. writePreview loads the
 * rendered files through the plug-in's SkinCache and crops to the artwork with windowCanvas. It
 * then paints in order: base, shadow, lit power button, a drawn visualizer, and each control's
 * filmstrip frame with sample text on its readout. All drawing is in design units; shifting the
 * graphics origin puts the crop's corner at pixel zero. The finished image goes through
 * writePngIfChanged, so an unchanged preview keeps its file.
 */
#include "Preview.h"

#include "PngFile.h"
#include "SkinLayout.h"
#include "SkinPalette.h"

#include "processor/SkinCache.h"

#include <cmath>

namespace sorvil::skingen
{
namespace
{
// The window's crop: the opaque artwork (alpha 9 or more) of base and shadow plus 3.5 %.
Rect opaqueBounds (const juce::Image& image)
{
    // An invalid image yields an empty rectangle, so windowCanvas can fall back to the other
    // image.
    if (! image.isValid())
        return {};

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // Minimums start past the far edge and maximums at -1, so maxX stays negative exactly when no
    // pixel qualifies.
    int minX = image.getWidth(), minY = image.getHeight(), maxX = -1, maxY = -1;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.getPixelColour (x, y).getAlpha() >= 9)
            {
                minX = juce::jmin (minX, x);
                maxX = juce::jmax (maxX, x);
                minY = juce::jmin (minY, y);
                maxY = juce::jmax (maxY, y);
            }

    // The maximums are inclusive, hence the +1: opaque pixels at x 10 through 19 give a width of
    // 10.
    return maxX < 0 ? Rect() : Rect (minX, minY, maxX - minX + 1, maxY - minY + 1);
}

Rect windowCanvas (const skin::SkinCache& cache)
{
    const auto a = opaqueBounds (cache.base);
    const auto b = opaqueBounds (cache.shadow);
    // Either image alone may be empty; the union is taken only when both have artwork, and with
    // none at all the whole design space is shown.
    const auto u = a.isEmpty() ? b : (b.isEmpty() ? a : a.getUnion (b));
    if (u.isEmpty())
        return { 0, 0, designWidth, designHeight };

    // The margin is per side: a union 600 units wide and 1000 high grows by 21 and 35 on each
    // side, then is clipped back into the design space so the image never reaches past it.
    const auto px = juce::roundToInt ((float) u.getWidth() * 0.035f);
    const auto py = juce::roundToInt ((float) u.getHeight() * 0.035f);
    return u.expanded (px, py).getIntersection ({ 0, 0, designWidth, designHeight });
}

void drawFrame (juce::Graphics& g, const skin::FilmstripImage& strip, int frame, Rect target)
{
    // When getFrame returns an empty frame nothing is drawn, so the base art shows through.
    const auto f = strip.getFrame (frame);
    if (! f.isEmpty())
        g.drawImage (*f.image, target.getX(), target.getY(), target.getWidth(), target.getHeight(), f.source.getX(),
                     f.source.getY(), f.source.getWidth(), f.source.getHeight());
}

void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Font font,
               juce::Colour colour, juce::Justification justification)
{
    g.setFont (font);
    g.setColour (colour);
    g.drawText (text, area, justification, true);
}

// A rough stand-in for the visualizer, to judge how its colours and texts sit in the well.
void drawVisualizerMock (juce::Graphics& g)
{
    const auto area = visualizerRect.toFloat();
    // The plot takes the top 70 % of the well and the lane the bottom 26 %, leaving a 4 % gap
    // between them.
    const auto plot = area.withHeight (area.getHeight() * 0.7f);
    const auto lane = area.withTrimmedTop (area.getHeight() * 0.74f);

    const float gridDashes[] { 2.0f, 3.0f };
    g.setColour (palette::panelEdge.withAlpha ((juce::uint8) 0x59));
    // Five dashed lines at sixths of the plot height, so none falls on the top or bottom edge.
    for (int i = 1; i <= 5; ++i)
    {
        const auto y = plot.getY() + plot.getHeight() * (float) i / 6.0f;
        g.drawDashedLine ({ plot.getX(), y, plot.getRight(), y }, gridDashes, 2);
    }

    const auto focusX = plot.getX() + plot.getWidth() * 0.3f;
    g.setColour (palette::focus.withAlpha ((juce::uint8) 0x1A));
    g.fillRect (plot.withRight (focusX));

    juce::Path bass, kick;
    // The bass path runs from the bottom-left to the bottom-right corner, so closing it encloses
    // the area under its curve for filling. The kick path is only stroked, so it starts at its
    // first sample instead.
    bass.startNewSubPath (plot.getBottomLeft());
    for (int i = 0; i <= 200; ++i)
    {
        const auto t = (float) i / 200.0f;
        const auto x = plot.getX() + t * plot.getWidth();
        // Each y is a fraction of plot height from the top. At t = 0 bass sits at 0.35 and kick at
        // 0.25, and both grow with t, so the curves fall toward the right.
        bass.lineTo (x, plot.getY() + plot.getHeight() * (0.35f + 0.5f * t + 0.05f * std::sin (t * 40.0f)));
        const auto ky = plot.getY() + plot.getHeight() * (0.25f + 0.7f * t * t + 0.04f * std::sin (t * 33.0f));
        i == 0 ? kick.startNewSubPath (x, ky) : kick.lineTo (x, ky);
    }
    bass.lineTo (plot.getBottomRight());
    bass.closeSubPath();
    // The fill fades from alpha 0x66 at the top to 0x05 at the bottom; the same path is then
    // outlined in full focus colour.
    g.setGradientFill (juce::ColourGradient::vertical (palette::focus.withAlpha ((juce::uint8) 0x66), plot.getY(),
                                                       palette::focus.withAlpha ((juce::uint8) 0x05), plot.getBottom()));
    g.fillPath (bass);
    g.setColour (palette::focus);
    g.strokePath (bass, juce::PathStrokeType (1.6f));
    g.setColour (palette::key);
    g.strokePath (kick, juce::PathStrokeType (1.6f));

    // The threshold sits a third of the way down the plot, with its label right-aligned just above
    // the line.
    const auto threshY = plot.getY() + plot.getHeight() / 3.0f;
    g.setColour (palette::duck.withAlpha ((juce::uint8) 0xE6));
    const float dashes[] { 5.0f, 4.0f };
    g.drawDashedLine ({ plot.getX(), threshY, plot.getRight(), threshY }, dashes, 2, 1.3f);
    drawText (g, "thresh", { plot.getRight() - 52.0f, threshY - 14.0f, 48.0f, 12.0f }, juce::Font (10.5f), palette::duck,
              juce::Justification::centredRight);

    g.setColour (palette::focus);
    g.fillRect (juce::Rectangle<float> (focusX - 0.75f, plot.getY(), 1.5f, plot.getHeight()));
    drawText (g, "Focus 100 Hz", { focusX + 6.0f, plot.getY() + 2.0f, 120.0f, 12.0f }, juce::Font (10.5f), palette::focus,
              juce::Justification::centredLeft);
    drawText (g, "bass   kick   collision", { plot.getRight() - 150.0f, plot.getY() + 3.0f, 144.0f, 12.0f },
              juce::Font (10.5f), palette::textDim, juce::Justification::centredRight);
    drawText (g, "20     50     100     200     500     1k     2k     5k     10k",
              { plot.getX() + 10.0f, plot.getBottom() - 12.0f, plot.getWidth() - 20.0f, 12.0f }, juce::Font (9.5f),
              palette::textDim, juce::Justification::centred);

    g.setColour (palette::panelEdge.withAlpha ((juce::uint8) 0x80));
    g.drawHorizontalLine ((int) lane.getY(), lane.getX(), lane.getRight());
    drawText (g, "DUCK CURVE", lane.reduced (9.0f, 5.0f), juce::Font (10.0f), palette::textDim,
              juce::Justification::topLeft);
    drawText (g, "GR 3.5 dB", lane.reduced (9.0f, 5.0f), juce::Font (10.0f), palette::duck.brighter (0.2f),
              juce::Justification::topRight);
}

// Value texts as long as the parameters get, to see that they fit their readouts.
const char* const sampleValues[] = { "100 Hz",  "-24.0 dB", "20.0:1", "30 Hz",    "20.00 kHz",
                                     "2.00 ms", "200.0 ms", "1000.0 ms", "24.0 dB", "6.0 dB",
                                     "100 %",   "-12.0 dB", "-24.0 dB", "55.5 %",  "0.0 dB" };
} // namespace

bool writePreview (const juce::File& folder, const juce::File& previewFile)
{
    // Loading through the plug-in's own cache means the preview shows only what the plug-in would
    // find in the folder.
    skin::SkinCache cache;
    cache.load (folder);

    const auto canvas = windowCanvas (cache);
    const auto height = (float) canvas.getHeight();
    // The image is created transparent, then filled with the editor's window colour, so the margin
    // around the panel looks as the window would.
    juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (palette::windowBackground);
    // After this shift, design coordinates draw offset by the crop corner. With the canvas at
    // (120, 190), the base's pixel (150, 215) lands at (30, 25).
    g.setOrigin (-canvas.getPosition());

    g.drawImageAt (cache.base, 0, 0);
    g.drawImageAt (cache.shadow, 0, 0);
    // The lit power art is scaled into the LED rectangle over the base's unlit button.
    g.drawImage (cache.powerOn, powerLedRect.toFloat());
    drawVisualizerMock (g);

    // The label size follows the crop height: a crop 1000 units high gives 13.5.
    const auto labelFont = juce::Font (height * 0.0135f);
    int i = 0;
    for (const auto& knob : knobArt())
    {
        // This spreads the knobs over the strip so that neighbours show different positions. Knobs
        // 0 to 4 get frames 11, 48, 85, 122 and 31, since 159 wraps past 128.
        const auto frame = (i * 37 + 11) % 128;
        const auto it = cache.knobs.find (knob.stripName);
        // A knob whose strip the cache lacks is skipped, but its value text is still drawn.
        if (it != cache.knobs.end())
            drawFrame (g, it->second, frame, knob.bounds);
        drawText (g, sampleValues[i], valueLabelFor (knob.bounds).toFloat(), labelFont, palette::editorText,
                  juce::Justification::centred);
        ++i;
    }

    // The two-frame strips are off then on, so auto gain shows off and listen shows on. Frame 45
    // puts the slider part way along its strip.
    drawFrame (g, cache.toggleBypass, 0, autoGainRect);
    drawFrame (g, cache.toggleListen, 1, listenRect);
    drawFrame (g, cache.slider, 45, lookaheadRect);
    drawText (g, "3.54 ms", lookaheadLabelRect().toFloat(), labelFont, palette::editorText, juce::Justification::centred);

    drawFrame (g, cache.selector, 0, characterRect);
    // The character and preset names are inset from the left of their rectangles so the text
    // clears the frame's edge.
    drawText (g, "Opto", characterRect.toFloat().reduced (12.0f, 0.0f), juce::Font (height * 0.017f, juce::Font::bold),
              palette::editorText, juce::Justification::centredLeft);
    drawText (g, "Punchy Sub Tuck", presetBoxRect.toFloat().reduced (8.0f, 0.0f), juce::Font (height * 0.016f),
              juce::Colour (0xFF4A4A4A), juce::Justification::centredLeft);

    return writePngIfChanged (image, previewFile);
}
} // namespace sorvil::skingen
