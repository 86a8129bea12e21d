/*
 * Draws one frame of each control for the skin generator: rotary knobs with a value arc, the
 * lookahead slider, LED switches, the character selector and the power button, all from Graphics
 * calls and palette colours. knobGeometry fits a knob's arc and body into its frame. drawKnob
 * strokes the groove and value arc on that geometry, then passes the same geometry and pointer
 * angle to drawKnobBody. Shadows and button faces come from shared painting helpers. Within each
 * function, later fills cover earlier ones, so the order of calls sets which layer shows.
 */
#include "ControlArt.h"

#include "SkinPalette.h"

namespace sorvil::skingen
{
namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// Below the centre the body reaches further than the open end of the arc.
constexpr float bodyToArc = 0.76f;
// Pixels kept free under the knob for its drop shadow, taken from the height available to the
// radius in knobGeometry.
constexpr float shadowRoom = 4.0f;

// JUCE measures the angle clockwise from twelve o'clock, so 0 is straight up, the same convention
// knobSweep uses.
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float angle)
{
    return centre.getPointOnCircumference (radius, angle);
}

juce::Path arcPath (juce::Point<float> centre, float radius, float from, float to)
{
    juce::Path p;
    // Angles follow the same clockwise-from-top convention, and true starts the arc as a new
    // subpath.
    p.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
    return p;
}

juce::Path circle (juce::Point<float> centre, float radius)
{
    juce::Path p;
    p.addEllipse (centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f);
    return p;
}

Area circleArea (juce::Point<float> centre, float radius)
{
    return { centre.x - radius, centre.y - radius, radius * 2.0f, radius * 2.0f };
}

// Two passes: a translucent stroke 2.6 times as thick at 16% alpha forms the halo, then the line
// itself in full colour goes on top so the halo never dims it.
void strokeGlowing (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float thickness)
{
    const auto ends = juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (colour.withAlpha (0.16f));
    g.strokePath (path, juce::PathStrokeType (thickness * 2.6f, juce::PathStrokeType::curved,
                                              juce::PathStrokeType::rounded));
    g.setColour (colour);
    g.strokePath (path, ends);
}

void drawKnobBody (juce::Graphics& g, const KnobGeometry& k, float angle)
{
    const auto r = k.bodyRadius;
    const auto c = k.centre;

    // Blur and offset grow with the radius but stay at least 2 and 1 px. For r = 40, blur is
    // roundToInt (4.8) = 5 and the offset is roundToInt (2.4) = 2.
    drawSoftShadow (g, circle (c, r), juce::Colours::black.withAlpha (0.7f), juce::jmax (2, juce::roundToInt (r * 0.12f)),
                    { 0, juce::jmax (1, juce::roundToInt (r * 0.06f)) });

    // Skirt: a lathe-turned ring, lit from above.
    g.setColour (palette::outline);
    // The outline disc is 0.8 px larger and is painted first, so the metal gradient leaves a thin
    // dark rim.
    g.fillEllipse (circleArea (c, r + 0.8f));
    g.setGradientFill (juce::ColourGradient::vertical (palette::metalLight, c.y - r, palette::metalDark, c.y + r));
    g.fillEllipse (circleArea (c, r));

    // Grip grooves turn with the knob.
    const auto grooves = juce::jlimit (18, 48, juce::roundToInt (r * 0.9f));
    // The groove count follows size within 18 to 48: r = 30 gives 27 grooves, r = 10 gives 18 and
    // r = 60 gives 48. Grooves run from just outside the cap (0.8 r) to just inside the skirt's
    // edge.
    const auto capRadius = r * 0.8f;
    for (int i = 0; i < grooves; ++i)
    {
        // Adding the pointer angle rotates every groove with the knob, so successive frames show
        // the grip turning.
        const auto a = angle + twoPi * (float) i / (float) grooves;
        g.setColour (juce::Colours::black.withAlpha (0.38f));
        g.drawLine (juce::Line<float> (onCircle (c, capRadius + 1.0f, a), onCircle (c, r - 0.6f, a)), 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        // Each dark groove gets a faint light line half a groove pitch further round, which reads
        // as a ridge between grooves.
        const auto b = a + twoPi / (float) grooves * 0.5f;
        g.drawLine (juce::Line<float> (onCircle (c, capRadius + 1.0f, b), onCircle (c, r - 0.6f, b)), 1.0f);
    }

    // Cap: slightly dished, so its gradient runs the other way.
    g.setColour (palette::outline.withAlpha (0.8f));
    g.fillEllipse (circleArea (c, capRadius + 0.8f));
    g.setGradientFill (juce::ColourGradient::vertical (palette::capTop, c.y - capRadius, palette::capBottom,
                                                       c.y + capRadius));
    g.fillEllipse (circleArea (c, capRadius));
    // A radial highlight centred 0.55 cap radii above the centre that fades to nothing 0.95 cap
    // radii away, giving the cap a soft top light.
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.09f), c.x, c.y - capRadius * 0.55f,
                                             juce::Colours::white.withAlpha (0.0f), c.x, c.y + capRadius * 0.4f, true));
    g.fillEllipse (circleArea (c, capRadius));
    // The rim's gradient is transparent at the top and brightest at the bottom, the reverse of the
    // cap fill, so the dished edge catches light low.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.0f), c.y - capRadius,
                                                       juce::Colours::white.withAlpha (0.16f), c.y + capRadius));
    g.drawEllipse (circleArea (c, capRadius - 0.5f), 1.0f);

    // Pointer from near the middle over the edge of the cap.
    const auto width = juce::jmax (1.6f, r * 0.075f);
    // The pointer width is at least 1.6 px and otherwise 7.5% of the body radius (r = 40 gives 3
    // px). It runs from 0.34 r out to 0.93 r, past the cap's 0.8 r edge.
    const juce::Line<float> pointer (onCircle (c, r * 0.34f, angle), onCircle (c, r * 0.93f, angle));
    juce::Path line;
    line.startNewSubPath (pointer.getStart());
    line.lineTo (pointer.getEnd());
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    // The shadow stroke is 1.4 px wider and shifted 0.6 px down, drawn first so the pointer covers
    // all but its lower edge.
    g.strokePath (line, juce::PathStrokeType (width + 1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (0.0f, 0.6f));
    g.setColour (palette::pointer);
    g.strokePath (line, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawPowerSymbol (juce::Graphics& g, juce::Point<float> c, float radius, float thickness, juce::Colour colour)
{
    // The arc runs clockwise from 0.62 rad right of the top round to 0.62 rad left of it, leaving
    // a gap at the top. The stem runs from 1.25 radii above the centre down to 0.15 above it.
    juce::Path symbol = arcPath (c, radius, 0.62f, twoPi - 0.62f);
    symbol.startNewSubPath (c.x, c.y - radius * 1.25f);
    symbol.lineTo (c.x, c.y - radius * 0.15f);
    g.setColour (colour);
    g.strokePath (symbol, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

KnobGeometry knobGeometry (Area frame)
{
    const auto thickness = juce::jmax (2.5f, frame.getWidth() * 0.035f);
    const auto pad = juce::jmax (1.5f, thickness * 0.8f); // room for the value arc's glow
    const auto fromWidth = (frame.getWidth() - thickness) * 0.5f - pad;
    // The height needed is pad plus half the thickness plus radius above the centre, then
    // bodyRadius (0.76 radius) plus shadowRoom below it. Solving for radius gives this. The arc's
    // open ends sit only about 0.71 radius below the centre (cos 45°), so the body sets the
    // bottom.
    const auto fromHeight = (frame.getHeight() - pad - thickness * 0.5f - shadowRoom) / (1.0f + bodyToArc);
    // For a 100 × 100 frame: thickness is 3.5, pad 2.8, fromWidth 45.45 and fromHeight 51.96. So
    // the radius is 45.45, the centre sits 50 px below the frame top and bodyRadius is about 34.5.
    const auto radius = juce::jmin (fromWidth, fromHeight);

    return { { frame.getCentreX(), frame.getY() + pad + thickness * 0.5f + radius },
             radius,
             thickness,
             radius * bodyToArc };
}

void drawKnob (juce::Graphics& g, Area frame, float proportion, const KnobArt& art)
{
    const auto k = knobGeometry (frame);
    // Proportion 0 gives -knobSweep (lower left), 1 gives +knobSweep (lower right) and 0.5 points
    // straight up.
    const auto angle = -knobSweep + proportion * 2.0f * knobSweep;
    const auto tone = toneColour (art.tone);

    g.setColour (palette::groove);
    // The groove spans the full sweep, 1 px thicker than the base arc thickness, while the value
    // arc on top uses only 0.7 of it.
    g.strokePath (arcPath (k.centre, k.arcRadius, -knobSweep, knobSweep),
                  juce::PathStrokeType (k.arcThickness + 1.0f, juce::PathStrokeType::curved,
                                        juce::PathStrokeType::rounded));

    // Bipolar knobs fill from the top (angle 0) toward the pointer, and others fill from the left
    // end. Sorting into lo and hi keeps the clockwise arc between the two whichever side the
    // pointer is on.
    const auto from = art.origin == ArcOrigin::centre ? 0.0f : -knobSweep;
    const auto lo = juce::jmin (from, angle);
    const auto hi = juce::jmax (from, angle);
    // An arc under 0.004 rad is skipped, so a knob resting at its origin shows no stray rounded
    // stroke.
    if (hi - lo > 0.004f)
        strokeGlowing (g, arcPath (k.centre, k.arcRadius, lo, hi), tone, k.arcThickness * 0.7f);

    // Bipolar knobs mark their centre.
    if (art.origin == ArcOrigin::centre)
    {
        g.setColour (tone.withAlpha (0.5f));
        // A dot at angle 0 on the arc marks the top, sized at 0.22 of the arc thickness.
        g.fillEllipse (circleArea (onCircle (k.centre, k.arcRadius, 0.0f), k.arcThickness * 0.22f));
    }

    // The body is drawn after every arc layer.
    drawKnobBody (g, k, angle);
}

Area sliderTrack (Area frame)
{
    // The 9 px inset on each side keeps the 12 px thumb, centred on the value, inside the frame at
    // both ends: its edges reach frame x + 3 and right - 3.
    const auto inset = 9.0f;
    return { frame.getX() + inset, frame.getCentreY() - 3.0f, frame.getWidth() - 2.0f * inset, 6.0f };
}

void drawSliderFrame (juce::Graphics& g, Area frame, float proportion)
{
    const auto track = sliderTrack (frame);
    // Proportion 0 puts the thumb centre at the track's left end, and 1 puts it at the right end.
    const auto x = track.getX() + proportion * track.getWidth();

    // The fill runs from 1 px inside the track's left end to the thumb centre. At proportion 0 its
    // width is -1, so the check below draws nothing.
    const auto fill = Area (track.getX() + 1.0f, track.getCentreY() - 1.5f, x - track.getX() - 1.0f, 3.0f);
    if (fill.getWidth() > 0.0f)
    {
        g.setColour (palette::duck.withAlpha (0.18f));
        // A faint band 2 px taller above and below forms the glow behind the solid fill.
        g.fillRoundedRectangle (fill.expanded (0.0f, 2.0f), 2.5f);
        g.setColour (palette::duck);
        g.fillRoundedRectangle (fill, 1.5f);
    }

    const Area thumb (x - 6.0f, frame.getY() + 2.0f, 12.0f, frame.getHeight() - 4.0f);
    juce::Path thumbShape;
    thumbShape.addRoundedRectangle (thumb, 2.5f);
    drawSoftShadow (g, thumbShape, juce::Colours::black.withAlpha (0.7f), 2, { 0, 1 });
    fillButtonFace (g, thumb, 2.5f);
    g.setColour (palette::pointer);
    // The thumb's centre line is inset 4 px from its top and bottom.
    g.fillRoundedRectangle (Area (x - 0.9f, thumb.getY() + 4.0f, 1.8f, thumb.getHeight() - 8.0f), 0.9f);
}

void drawSwitch (juce::Graphics& g, Area frame, bool on, juce::Colour led)
{
    const auto body = frame.reduced (1.0f);
    juce::Path shape;
    shape.addRoundedRectangle (body, 4.0f);
    drawSoftShadow (g, shape, juce::Colours::black.withAlpha (0.6f), 2, { 0, 1 });
    fillButtonFace (g, body, 4.0f);

    if (on) // pushed in: the face sinks into shadow
    {
        g.setColour (juce::Colours::black.withAlpha (0.28f));
        g.fillRoundedRectangle (body.reduced (1.0f), 3.0f);
    }

    const auto c = body.getCentre();
    // The LED radius is a fifth of the switch body's shorter side, with a 1 px outline ring under
    // it.
    const auto radius = juce::jmin (body.getWidth(), body.getHeight()) * 0.2f;
    g.setColour (palette::outline);
    g.fillEllipse (circleArea (c, radius + 1.0f));

    if (on)
    {
        // Lit: a halo fading out at 2.6 radii, then the LED itself, brightened toward a point
        // slightly above centre.
        g.setGradientFill (juce::ColourGradient (led.withAlpha (0.65f), c.x, c.y, led.withAlpha (0.0f), c.x + radius * 2.6f,
                                                 c.y, true));
        g.fillEllipse (circleArea (c, radius * 2.6f));
        g.setGradientFill (juce::ColourGradient (led.brighter (0.8f), c.x, c.y - radius * 0.3f, led, c.x + radius, c.y, true));
        g.fillEllipse (circleArea (c, radius));
    }
    else
    {
        g.setColour (palette::ledOff);
        g.fillEllipse (circleArea (c, radius));
        g.setColour (juce::Colours::white.withAlpha (0.12f));
        // Unlit: a small dim disc up and to the left of centre acts as a glass reflection.
        g.fillEllipse (circleArea (c.translated (-radius * 0.25f, -radius * 0.3f), radius * 0.35f));
    }
}

void drawSelector (juce::Graphics& g, Area frame, bool pressed)
{
    const auto box = frame.reduced (1.0f);
    fillReadout (g, box, 3.5f);

    if (pressed)
    {
        g.setColour (juce::Colours::black.withAlpha (0.12f));
        g.fillRoundedRectangle (box, 3.5f);
    }

    // The drop-down mark sits in its own cell at the right end.
    const auto cell = box.withLeft (box.getRight() - 24.0f);
    g.setColour (palette::editorText.withAlpha (0.35f));
    // A 1 px divider at the cell's left edge, inset 5 px top and bottom.
    g.fillRect (Area (cell.getX(), cell.getY() + 5.0f, 1.0f, cell.getHeight() - 10.0f));

    const auto c = cell.getCentre().translated (0.5f, 0.0f);
    juce::Path mark;
    // With dir 1 the triangle's base is above and its tip below, so it points down. When pressed,
    // dir -1 flips it to point up.
    const auto dir = pressed ? -1.0f : 1.0f;
    mark.addTriangle (c.x - 4.5f, c.y - 2.2f * dir, c.x + 4.5f, c.y - 2.2f * dir, c.x, c.y + 2.8f * dir);
    g.setColour (palette::editorText);
    g.fillPath (mark);
}

void drawPowerButton (juce::Graphics& g, Area frame, bool lit)
{
    const auto c = frame.getCentre();
    // The radius leaves a 3 px margin inside the frame, where the 1 px outline and the 2 px-down
    // shadow fall.
    const auto radius = frame.getWidth() * 0.5f - 3.0f;

    drawSoftShadow (g, circle (c, radius), juce::Colours::black.withAlpha (0.7f), 3, { 0, 2 });
    g.setColour (palette::outline);
    g.fillEllipse (circleArea (c, radius + 1.0f));
    g.setGradientFill (juce::ColourGradient::vertical (palette::metalLight, c.y - radius, palette::metalDark, c.y + radius));
    g.fillEllipse (circleArea (c, radius));
    g.setGradientFill (juce::ColourGradient::vertical (palette::capTop, c.y - radius, palette::capBottom, c.y + radius));
    // The cap is inset 2.5 px, so a ring of the metal gradient shows around it.
    g.fillEllipse (circleArea (c, radius - 2.5f));

    const auto symbolRadius = radius * 0.42f;
    // Lit: a radial glow over the cap and a bright ring, then the symbol twice, wide and faint
    // then narrow and bright, to form its glow.
    if (lit)
    {
        g.setGradientFill (juce::ColourGradient (palette::duck.withAlpha (0.45f), c.x, c.y, palette::duck.withAlpha (0.0f),
                                                 c.x + radius, c.y, true));
        g.fillEllipse (circleArea (c, radius - 2.5f));
        g.setColour (palette::duck.withAlpha (0.8f));
        g.drawEllipse (circleArea (c, radius - 1.2f), 1.4f);
        drawPowerSymbol (g, c, symbolRadius, 5.0f, palette::duck.withAlpha (0.3f));
        drawPowerSymbol (g, c, symbolRadius, 2.2f, palette::duck.brighter (0.5f));
    }
    else
    {
        drawPowerSymbol (g, c, symbolRadius, 2.2f, palette::icon.withAlpha (0.55f));
    }
}
} // namespace sorvil::skingen
