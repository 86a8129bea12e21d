/*
 * Paints the static panel art at design size. renderBase builds the background layer by layer:
 * body, grain, seam, rim light and screws, then the header, visualizer well, plates, knob
 * captions, seats and readouts, and the switch recesses. renderShadow makes a separate drop-shadow
 * layer with the panel's own footprint cleared. renderPowerOn paints the lit power button alone at
 * its own size. Positions come from the layout rectangles, and the knob seats and slider groove
 * reuse ControlArt's geometry, so the wells line up with the control frames drawn over them.
 */
#include "PanelArt.h"

#include "ControlArt.h"
#include "SkinLayout.h"
#include "SkinPainting.h"
#include "SkinPalette.h"

namespace sorvil::skingen
{
namespace
{
juce::Image blankImage (int width, int height)
{
    // The true argument clears the image to transparent, so everything outside the panel stays
    // empty.
    return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

juce::Path panelShape()
{
    juce::Path p;
    p.addRoundedRectangle (panelRect.toFloat(), panelCorner);
    return p;
}

void drawPanelBody (juce::Image& image)
{
    {
        // This Graphics lives in its own block, so it is done with the image before addGrain
        // receives it. The second Graphics below then draws on top of the grain.
        juce::Graphics g (image);
        const auto panel = panelRect.toFloat();
        g.setColour (palette::outline);
        g.fillPath (panelShape());

        // The body is inset 1.5 px with its corner reduced by the same 1.5, so the outline rim
        // keeps an even width round the corners.
        const auto body = panel.reduced (1.5f);
        g.setGradientFill (juce::ColourGradient::vertical (palette::panelTop, body.getY(), palette::panelBottom,
                                                           body.getBottom()));
        g.fillRoundedRectangle (body, panelCorner - 1.5f);

        // The header is a darker band across the top.
        g.saveState();
        // Clipped to headerRect, the same rounded body is filled again with the header gradient,
        // so the band keeps the panel's rounded top corners. The save and restore pair lifts the
        // clip again.
        g.reduceClipRegion (headerRect);
        g.setGradientFill (juce::ColourGradient::vertical (palette::headerTop, body.getY(), palette::headerBottom,
                                                           (float) headerRect.getBottom()));
        g.fillRoundedRectangle (body, panelCorner - 1.5f);
        g.restoreState();
    }

    // Grain is added after the body and header fills but before the seam, rim light and screws,
    // which stay free of it.
    addGrain (image, panelRect.toFloat(), 0x50A1, 3.2f);

    juce::Graphics g (image);
    const auto body = panelRect.toFloat().reduced (1.5f);
    const auto seam = (float) headerRect.getBottom();
    g.setColour (palette::outline);
    // A dark line just above the header's bottom edge and a faint light line just below it read as
    // a cut seam.
    g.fillRect (Area (body.getX(), seam - 1.0f, body.getWidth(), 1.0f));
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.fillRect (Area (body.getX(), seam, body.getWidth(), 1.0f));

    // Light catches the panel's upper rim.
    g.setColour (juce::Colours::white.withAlpha (0.10f));
    // The rim highlight stops panelCorner short of each end, so it does not run into the rounded
    // corners.
    g.fillRect (Area (body.getX() + panelCorner, body.getY(), body.getWidth() - 2.0f * panelCorner, 1.0f));

    const auto inset = 13.0f;
    const auto top = body.getY() + inset;
    const auto bottom = body.getBottom() - inset;
    // Screws sit 13 px in from each corner of the body.
    drawScrew (g, { body.getX() + inset, top }, 5.0f, 0.6f);
    drawScrew (g, { body.getRight() - inset, top }, 5.0f, 2.1f);
    drawScrew (g, { body.getX() + inset, bottom }, 5.0f, 1.3f);
    drawScrew (g, { body.getRight() - inset, bottom }, 5.0f, 0.2f);
}

void drawMenuIcon (juce::Graphics& g, Area zone)
{
    const auto c = zone.getCentre();
    // Three 12 × 1.6 px bars, 4 px apart, centred in the zone.
    g.setColour (palette::icon);
    for (int i = -1; i <= 1; ++i)
        g.fillRoundedRectangle (Area (c.x - 6.0f, c.y - 0.8f + 4.0f * (float) i, 12.0f, 1.6f), 0.8f);
}

void drawSaveIcon (juce::Graphics& g, Area zone)
{
    // A floppy disk: the body with a clipped corner, its shutter and its label.
    const auto c = zone.getCentre();
    const Area disk (c.x - 6.0f, c.y - 6.0f, 12.0f, 12.0f);
    juce::Path body;
    body.startNewSubPath (disk.getX(), disk.getY());
    body.lineTo (disk.getRight() - 3.0f, disk.getY());
    // The 3 px diagonal cuts the disk's top right corner.
    body.lineTo (disk.getRight(), disk.getY() + 3.0f);
    body.lineTo (disk.getRight(), disk.getBottom());
    body.lineTo (disk.getX(), disk.getBottom());
    body.closeSubPath();
    g.setColour (palette::icon);
    g.strokePath (body, juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered));
    // The shutter is the solid block on the top edge, and the label is the larger block in the
    // lower half.
    g.fillRect (Area (disk.getX() + 3.0f, disk.getY(), 5.0f, 3.5f));
    g.fillRect (Area (disk.getX() + 2.5f, disk.getY() + 7.0f, 7.0f, 5.0f));
}

void drawArrowIcon (juce::Graphics& g, Area zone, bool pointsLeft)
{
    const auto c = zone.getCentre();
    const auto dir = pointsLeft ? -1.0f : 1.0f;
    juce::Path arrow;
    // The tip sits 3.5 px toward the pointing side. The base is 2.5 px the other way and 9 px
    // tall.
    arrow.addTriangle (c.x + 3.5f * dir, c.y, c.x - 2.5f * dir, c.y - 4.5f, c.x - 2.5f * dir, c.y + 4.5f);
    g.setColour (palette::icon);
    g.fillPath (arrow);
}

void drawHeader (juce::Graphics& g)
{
    fillRecess (g, powerLedRect.toFloat().expanded (3.0f), 23.0f, palette::well);
    // The base shows the power button unlit. renderPowerOn supplies the lit look at the same size.
    drawPowerButton (g, powerLedRect.toFloat(), false);

    fillRecess (g, presetBarRect.toFloat(), 6.0f, palette::well);
    // All four preset bar zones share the same button face under their icons.
    for (auto zone : { menuZoneRect, saveZoneRect, prevZoneRect, nextZoneRect })
        fillButtonFace (g, zone.toFloat(), 4.0f);
    drawMenuIcon (g, menuZoneRect.toFloat());
    drawSaveIcon (g, saveZoneRect.toFloat());
    drawArrowIcon (g, prevZoneRect.toFloat(), true);
    drawArrowIcon (g, nextZoneRect.toFloat(), false);
    fillReadout (g, presetBoxRect.toFloat(), 3.0f);

    drawLabel (g, "FOCUSED SIDECHAIN DUCKING", Area (364.0f, 252.0f, 258.0f, 16.0f), artFont (9.5f, true, 0.3f),
               palette::textDim.withAlpha (0.7f));

    // Product mark: a low band ducking under the kick, then the names.
    const Area mark (664.0f, 250.0f, 30.0f, 30.0f);
    // A curve that starts 9 px down the mark's left edge, dips to 4 px above its bottom at the
    // centre and rises back symmetrically. It is stroked wide and faint, then narrow and solid.
    juce::Path dip;
    dip.startNewSubPath (mark.getX(), mark.getY() + 9.0f);
    dip.cubicTo (mark.getX() + 9.0f, mark.getY() + 9.0f, mark.getX() + 9.0f, mark.getBottom() - 4.0f,
                 mark.getCentreX(), mark.getBottom() - 4.0f);
    dip.cubicTo (mark.getRight() - 9.0f, mark.getBottom() - 4.0f, mark.getRight() - 9.0f, mark.getY() + 9.0f,
                 mark.getRight(), mark.getY() + 9.0f);
    g.setColour (palette::duck.withAlpha (0.25f));
    g.strokePath (dip, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (palette::duck);
    g.strokePath (dip, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // The name labels are left-justified from x = 700, just right of the mark that ends at x =
    // 694.
    drawLabel (g, "Sorvil", Area (700.0f, 242.0f, 130.0f, 40.0f), artFont (34.0f, true, 0.01f), palette::logo,
               juce::Justification::centredLeft);
    drawLabel (g, "TOLLMARK", Area (701.0f, 284.0f, 130.0f, 14.0f), artFont (10.5f, true, 0.42f), palette::textDim,
               juce::Justification::centredLeft);
}

void drawVisualizerWell (juce::Graphics& g)
{
    drawPlate (g, visualizerFrameRect.toFloat());
    // The visualizer recess is 4 px larger than the visualizer's own rectangle on every side.
    fillRecess (g, visualizerRect.toFloat().expanded (4.0f), 7.0f, palette::well);
}

void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> control, bool large)
{
    const auto height = large ? 18.0f : 15.0f;
    // The caption box sits just above the control and is 30 px wider on each side, so longer
    // captions are not cut. A large knob at y = 100 gets a box from y = 78 to 96.
    const Area area ((float) control.getX() - 30.0f, (float) control.getY() - height - (large ? 4.0f : 3.0f),
                     (float) control.getWidth() + 60.0f, height);
    drawLabel (g, text, area, artFont (large ? 15.5f : 12.5f, true, 0.02f), palette::caption);
}

void drawKnobSeat (juce::Graphics& g, const KnobArt& knob)
{
    // A shallow well under each knob body, so the knob sits in the panel.
    const auto k = knobGeometry (knob.bounds.toFloat());
    // knobGeometry is run on the same bounds as the knob strip, so the well is centred under the
    // drawn body. Its radius is the body radius plus max (2, 7%): a body radius of 34.5 gives
    // about 36.9.
    const auto r = k.bodyRadius + juce::jmax (2.0f, k.bodyRadius * 0.07f);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillEllipse (k.centre.x - r, k.centre.y - r, r * 2.0f, r * 2.0f);
}

void drawKnobs (juce::Graphics& g)
{
    for (const auto& knob : knobArt())
    {
        // Frames wider than 100 px count as large knobs and get the bigger, taller caption.
        const auto large = knob.bounds.getWidth() > 100;
        drawCaption (g, knob.caption, knob.bounds, large);
        drawKnobSeat (g, knob);
        fillReadout (g, valueReadoutFor (knob.bounds));
    }
}

void drawDetectorPlate (juce::Graphics& g)
{
    drawPlate (g, detectorPlateRect.toFloat(), "DETECTOR");

    // The label sits in a 15 px band 18 px above the character box, matching the other captions'
    // size.
    drawLabel (g, "Character", Area ((float) characterRect.getX(), (float) characterRect.getY() - 18.0f,
                                     (float) characterRect.getWidth(), 15.0f),
               artFont (12.5f, true, 0.02f), palette::caption);
    fillRecess (g, characterRect.toFloat().expanded (2.0f), 5.0f, palette::well);

    drawCaption (g, "Lookahead", lookaheadRect, false);
    // The groove uses the same sliderTrack rectangle as the slider frames.
    fillRecess (g, sliderTrack (lookaheadRect.toFloat()), 3.0f, palette::groove);
    fillReadout (g, lookaheadLabelRect().toFloat().withSizeKeepingCentre (104.0f, 15.0f));
}

void drawSwitchWithCaption (juce::Graphics& g, juce::Rectangle<int> rect, const juce::String& caption)
{
    fillRecess (g, rect.toFloat().expanded (2.0f), 6.0f, palette::well);
    // A 90 px caption box, centred under the switch and 3 px below its bottom edge.
    const Area below ((float) rect.getCentreX() - 45.0f, (float) rect.getBottom() + 3.0f, 90.0f, 14.0f);
    drawLabel (g, caption, below, artFont (12.0f, true, 0.02f), palette::caption);
}
} // namespace

juce::Rectangle<float> valueReadoutFor (juce::Rectangle<int> knob)
{
    const auto label = valueLabelFor (knob).toFloat();
    const auto width = juce::jmin (label.getWidth() - 6.0f, 106.0f);
    // The readout is 6 px narrower than the label, capped at 106 px, and 3 px shorter, about the
    // same centre. A 120 × 20 label gives 106 × 17, and an 80 × 20 label gives 74 × 17.
    return label.withSizeKeepingCentre (width, label.getHeight() - 3.0f);
}

juce::Image renderBase()
{
    auto image = blankImage (designWidth, designHeight);
    // The body is painted before this Graphics exists, because drawPanelBody makes its own
    // contexts and adds grain between them.
    drawPanelBody (image);

    juce::Graphics g (image);
    drawHeader (g);
    drawVisualizerWell (g);
    drawDetectorPlate (g);
    drawPlate (g, envelopePlateRect.toFloat(), "ENVELOPE");
    drawPlate (g, duckingPlateRect.toFloat(), "DUCKING");
    drawPlate (g, outputPlateRect.toFloat());
    drawKnobs (g);

    // After the readouts: the listen switch reaches into the makeup knob's readout.
    drawSwitchWithCaption (g, autoGainRect, "Auto Gain");
    drawSwitchWithCaption (g, listenRect, "Listen");
    return image;
}

juce::Image renderShadow()
{
    auto image = blankImage (designWidth, designHeight);
    {
        juce::Graphics g (image);
        // The shadow is blurred over 22 px and dropped 14 px, at 90% black.
        drawSoftShadow (g, panelShape(), juce::Colours::black.withAlpha (0.9f), 22, { 0, 14 });
    }

    // Clear the shadow wherever the panel covers it, edge pixels in proportion.
    juce::Image mask (juce::Image::SingleChannel, designWidth, designHeight, true, juce::SoftwareImageType());
    {
        juce::Graphics g (mask);
        g.setColour (juce::Colours::white);
        // The panel is filled white into a single-channel mask, so each pixel's alpha is its
        // coverage, with partial values on antialiased edges.
        g.fillPath (panelShape());
    }

    const juce::Image::BitmapData maskPixels (mask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto covered = maskPixels.getPixelColour (x, y).getFloatAlpha();
            // Pixels outside the panel are left as they are. A covered pixel's shadow alpha is
            // scaled by 1 - coverage, so alpha 0.6 at coverage 0.5 becomes 0.3, and full coverage
            // clears it.
            if (covered > 0.0f)
                pixels.setPixelColour (x, y, pixels.getPixelColour (x, y).withMultipliedAlpha (1.0f - covered));
        }

    return image;
}

juce::Image renderPowerOn()
{
    // The image has the power button rectangle's size and is drawn at its own origin, so it can be
    // laid exactly over the unlit button in the base.
    auto image = blankImage (powerLedRect.getWidth(), powerLedRect.getHeight());
    juce::Graphics g (image);
    drawPowerButton (g, image.getBounds().toFloat(), true);
    return image;
}
} // namespace sorvil::skingen
