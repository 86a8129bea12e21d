// What the visualizer draws, in drawing order: the spectrum lane, then the
// duck-curve lane.
#include "HeroVisualizer.h"

#include "../../processor/PluginProcessor.h"
#include "Palette.h"
#include "VisualizerGeometry.h"
#include "VisualizerLabels.h"
#include "VisualizerText.h"

namespace sorvil::ui
{
namespace
{
// One grid line every 12 dB; the axis runs from 0 to -72 dB, so neither lane edge gets a line.
constexpr float gridDb[] = { -60.0f, -48.0f, -36.0f, -24.0f, -12.0f };
// The threshold line's pattern: 5 px drawn, then a 4 px gap.
constexpr float thresholdDashes[] = { 5.0f, 4.0f };
// The frequencies that get a label along the bottom of the spectrum lane.
constexpr int labelHz[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000 };

constexpr float spectrumStroke = 1.6f;
constexpr float duckCurveStroke = 1.5f;
constexpr float backingCorner = 2.0f;
constexpr float duckTextInsetX = 9.0f;
constexpr float duckTextInsetY = 5.0f;

// Collision columns: both spectra above the floor, full strength 42 dB higher.
constexpr float collisionFloorDb = -54.0f;
constexpr float collisionRangeDb = 42.0f;
// Columns at or below the focus frequency, the band that gets ducked, are drawn almost three times
// as strong as those above it.
constexpr float collisionAlphaBelowFocus = 0.5f;
constexpr float collisionAlphaAboveFocus = 0.18f;
// Each column covers two pixels, so the loop samples only every second point of the curves.
constexpr int collisionColumnWidth = 2;

// Butt ends stop each stroke exactly at its path's end points; curved joints round the corners
// between segments.
juce::PathStrokeType strokeOf (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt };
}

juce::ColourGradient verticalGradient (juce::Colour colour, juce::uint8 topAlpha, juce::uint8 bottomAlpha,
                                       juce::Rectangle<float> r)
{
    // The fade spans the whole rectangle from top to bottom, whatever the height of the path it
    // fills.
    return { colour.withAlpha (topAlpha), r.getCentreX(), r.getY(),
             colour.withAlpha (bottomAlpha), r.getCentreX(), r.getBottom(), false };
}

void fillAndOutline (juce::Graphics& g, const juce::Path& path, const juce::ColourGradient& fill,
                     juce::Colour outline, float thickness)
{
    g.setGradientFill (fill);
    g.fillPath (path);
    g.setColour (outline);
    // The stroke goes after the fill so that the outline stays on top of the fill's edge.
    g.strokePath (path, strokeOf (thickness));
}

// A text on its backing, so that the curves under it leave it readable.
void drawOnBacking (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                    juce::Justification justification, juce::Colour colour, float scale)
{
    // The width comes from the current font, so callers set the font first; the backing then fits
    // the text, not the whole area.
    const auto width = g.getCurrentFont().getStringWidthFloat (text);
    g.setColour (col::well);
    g.fillRoundedRectangle (backingFor (area, width, justification, scale), backingCorner * scale);
    g.setColour (colour);
    // The final true lets drawText end the text in an ellipsis when it is too long for the area.
    g.drawText (text, area, justification, true);
}

void drawLegend (juce::Graphics& g, const Legend& legend, float scale)
{
    // Indexed by entry, so they follow the order of the labels layoutLegend assigns: collision,
    // kick, bass.
    const juce::Colour swatches[] = { col::accent2, col::orange, col::accent };
    const auto pad = backingPad * scale;
    g.setColour (col::well);
    // One shared backing goes under the whole legend before any entry, padded half as much
    // vertically as horizontally.
    g.fillRoundedRectangle (legend.bounds.expanded (pad, pad * 0.5f), backingCorner * scale);

    for (size_t i = 0; i < legend.entries.size(); ++i)
    {
        const auto& entry = legend.entries[i];
        g.setColour (col::textDim);
        g.drawText (entry.label, entry.text, juce::Justification::centredLeft, true);
        g.setColour (swatches[i]);
        g.fillRect (entry.swatch);
    }
}
} // namespace

void HeroVisualizer::paint (juce::Graphics& g)
{
    // Whatever the size, nothing lands outside the component.
    g.saveState();
    // saveState pairs with the restoreState at the end, so this clip never reaches the caller's
    // context.
    g.reduceClipRegion (getLocalBounds());

    // Only the spectrum lane is skipped when empty; the duck lane checks its own width and relies
    // on its clip.
    if (plotArea.getWidth() > 0 && plotArea.getHeight() > 0)
        drawSpectrumLane (g);
    drawDuckLane (g);

    g.restoreState();
}

juce::RectangleList<float> HeroVisualizer::layoutGrid() const
{
    // 2-pixel dashes with 3-pixel gaps, 1 pixel thick, as one list that fills in one go.
    constexpr float dash = 2.0f, gap = 3.0f;
    juce::RectangleList<float> dashes;
    const auto p = plotArea.toFloat();
    for (auto db : gridDb)
    {
        const auto y = yForDb (db);
        // For example, a 96 px lane gets dashes at 0, 5, ..., 95, and the last one is cut to 1 px
        // by the jmin.
        for (auto x = p.getX(); x < p.getRight(); x += dash + gap)
            dashes.addWithoutMerging ({ x, y - 0.5f, juce::jmin (dash, p.getRight() - x), 1.0f });
    }
    return dashes;
}

void HeroVisualizer::drawSpectrumLane (juce::Graphics& g)
{
    const auto p = plotArea.toFloat();

    g.setColour (col::panelEdge.withAlpha ((juce::uint8) 0x59));
    g.fillRectList (gridDashes);

    // The curves go first so that the threshold and focus markers lie over them.
    drawSpectrum (g);

    const auto focus = focusHz();
    const auto fx = xForHz (focus);

    const auto yT = yForDb (thresholdDb());
    g.setColour (col::accent2.withAlpha ((juce::uint8) 0xE6));
    g.drawDashedLine ({ p.getX(), yT, p.getRight(), yT }, thresholdDashes, juce::numElementsInArray (thresholdDashes), 1.3f);

    g.setColour (col::accent);
    // A 1.5 px line centred on the focus x; the 8 px dot's top sits 1 px above the lane.
    g.fillRect (juce::Rectangle<float> (fx - 0.75f, p.getY(), 1.5f, p.getHeight()));
    g.fillEllipse (fx - 4.0f, p.getY() - 1.0f, 8.0f, 8.0f);

    // The texts go last, each on its backing, so that no curve runs through them.
    g.setFont (frequencyFontHeight * textScale);
    for (auto hz : labelHz)
        drawOnBacking (g, text::frequencyLabel (hz), frequencyLabelArea (p, xForHz ((float) hz), textScale),
                       juce::Justification::centred,
                       col::textDim, textScale);

    g.setFont (markerFontHeight * textScale);
    // layoutLegend measures its labels with the marker font set just above; the threshold tag and
    // focus label are then moved out of the legend's way.
    const auto legend = layoutLegend (p, g.getCurrentFont(), textScale);
    drawLegend (g, legend, textScale);
    drawOnBacking (g, "thresh", thresholdTagArea (p, yT, legend.bounds, textScale), juce::Justification::centredRight,
                   col::accent2, textScale);

    const auto focusText = text::focusLabel (focus);
    // The focus text is measured with the marker font, so its backing and its placement beside the
    // line fit the string actually drawn.
    const auto focusArea = focusLabelArea (p, fx, g.getCurrentFont().getStringWidthFloat (focusText), legend.bounds,
                                           textScale);
    drawOnBacking (g, focusText, focusArea, juce::Justification::centredLeft, col::accent, textScale);
}

void HeroVisualizer::drawSpectrum (juce::Graphics& g)
{
    const auto p = plotArea.toFloat();
    // A rate of 0, before the processor is prepared, still yields a usable bin width, since
    // binWidthHz counts it as 8 kHz.
    const auto binHz = binWidthHz (processor.publishedSampleRate.load (std::memory_order_acquire));
    // Both curves get width + 1 points, at least 2, so both share bassCurve's size and
    // kickCurve[0] exists; the two calls run in turn, so sharing the scratch is fine.
    resampleSpectrum (bassDb, plotArea.getWidth(), binHz, bassCurve, smoothScratch);
    resampleSpectrum (kickDb, plotArea.getWidth(), binHz, kickCurve, smoothScratch);
    const auto numPoints = (int) bassCurve.size();

    const auto focus = focusHz();
    const auto fx = xForHz (focus);

    // The band below the focus line is the one that gets ducked.
    g.setColour (col::accent.withAlpha ((juce::uint8) 0x1A));
    // xForHz clamps to the axis, so fx never lies left of the lane and the width here is never
    // negative.
    g.fillRect (juce::Rectangle<float> (p.getX(), p.getY(), fx - p.getX(), p.getHeight()));

    for (int i = 0; i < numPoints - 1; i += collisionColumnWidth)
    {
        // The quieter spectrum decides, so a column lights only where both spectra pass the floor;
        // bass -30 dB and kick -40 dB give strength 14/42 ≈ 0.33, times 0.5 below the focus.
        const auto m = juce::jmin (bassCurve[(size_t) i], kickCurve[(size_t) i]);
        // Written as a negation so that NaN is skipped too.
        if (! (m > collisionFloorDb))
            continue;
        // The column's frequency on the log axis, compared with the focus to pick its alpha.
        const auto f = hzAtFraction ((float) i / p.getWidth());
        const auto strength = juce::jmin ((m - collisionFloorDb) / collisionRangeDb, 1.0f);
        const auto factor = f <= focus ? collisionAlphaBelowFocus : collisionAlphaAboveFocus;
        g.setColour (col::accent2.withAlpha (strength * factor));
        // Whole pixels: the renderer fills these without building an edge table.
        g.fillRect (juce::Rectangle<int> (plotArea.getX() + i, plotArea.getY(), collisionColumnWidth, plotArea.getHeight()));
    }

    juce::Path bass;
    // The bass path runs from the bottom-left corner through one point per pixel and back down at
    // the right, so it closes into an area to fill.
    bass.startNewSubPath (p.getX(), p.getBottom());
    for (int i = 0; i < numPoints; ++i)
        bass.lineTo (p.getX() + (float) i, yForDb (bassCurve[(size_t) i]));
    bass.lineTo (p.getRight(), p.getBottom());
    bass.closeSubPath();
    fillAndOutline (g, bass, verticalGradient (col::accent, 0x66, 0x05, p), col::accent, spectrumStroke);

    juce::Path kick;
    // The kick curve stays an open path and is only stroked, never filled.
    kick.startNewSubPath (p.getX(), yForDb (kickCurve[0]));
    for (int i = 1; i < numPoints; ++i)
        kick.lineTo (p.getX() + (float) i, yForDb (kickCurve[(size_t) i]));
    g.setColour (col::orange);
    g.strokePath (kick, strokeOf (spectrumStroke));
}

void HeroVisualizer::drawDuckLane (juce::Graphics& g)
{
    const auto lane = grArea.toFloat();

    if (grArea.getWidth() > 0)
    {
        g.setColour (col::panelEdge.withAlpha ((juce::uint8) 0x80));
        // The divider along the lane's top is drawn only when the lane has width.
        g.drawHorizontalLine (grArea.getY(), lane.getX(), lane.getRight());
    }

    g.saveState();
    juce::Path clip;
    clip.addRoundedRectangle (lane, 6.0f);
    g.reduceClipRegion (clip);

    // The history is copied fresh on each paint, straight from the audio thread's ring.
    copyGainReductionRing (processor.grRing, processor.grWriteIndex, grHistory);

    // Starts and ends above the lane so that the clip hides the path's top edge.
    juce::Path curve;
    curve.startNewSubPath (lane.getX(), lane.getY() - 2.0f);
    // Spreads the 600 entries from the lane's left edge to its right; a 300 px lane gives a step
    // of 300/599 ≈ 0.50 px.
    const auto step = lane.getWidth() / (float) (historySize - 1);
    // More reduction puts the curve lower, so the area filled down from the top grows with the
    // ducking.
    for (int i = 0; i < historySize; ++i)
        curve.lineTo (lane.getX() + (float) i * step, duckCurveY (lane, grHistory[(size_t) i]));
    curve.lineTo (lane.getRight(), lane.getY() - 2.0f);
    curve.closeSubPath();
    fillAndOutline (g, curve, verticalGradient (col::accent2, 0x73, 0x0D, lane), col::accent2, duckCurveStroke);

    // The text box sits at the lane's top, inset by the scaled margins, 1.2 font heights tall.
    const auto textBox = lane.reduced (duckTextInsetX * textScale, duckTextInsetY * textScale)
                             .withHeight (duckTextFontHeight * 1.2f * textScale);
    g.setFont (duckTextFontHeight * textScale);
    drawOnBacking (g, "DUCK CURVE", textBox, juce::Justification::centredLeft, col::textDim, textScale);
    // Both texts share one box, the label at the left and the value at the right, each on a
    // backing fitted to its own width.
    drawOnBacking (g, text::gainReduction (processor.engine.gainReductionDb.load()), textBox,
                   juce::Justification::centredRight, col::accent2.brighter (0.2f), textScale);

    g.restoreState();
}
} // namespace sorvil::ui
