// What the visualizer draws, in drawing order: the spectrum lane, then the
// duck-curve lane.
#include "HeroVisualizer.h"

#include "../../processor/PluginProcessor.h"
#include "Palette.h"
#include "VisualizerGeometry.h"
#include "VisualizerText.h"

namespace sorvil::ui
{
namespace
{
constexpr float gridDb[] = { -60.0f, -48.0f, -36.0f, -24.0f, -12.0f };
constexpr float gridDashes[] = { 2.0f, 3.0f };
constexpr float thresholdDashes[] = { 5.0f, 4.0f };
constexpr int labelHz[] = { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000 };

constexpr float spectrumStroke = 1.6f;
constexpr float duckCurveStroke = 1.5f;
constexpr float markerFontHeight = 10.5f; // legend, "thresh", focus label
constexpr float frequencyFontHeight = 9.5f;
constexpr float duckTextFontHeight = 10.0f;

// Collision columns: both spectra above the floor, full strength 42 dB higher.
constexpr float collisionFloorDb = -54.0f;
constexpr float collisionRangeDb = 42.0f;
constexpr float collisionAlphaBelowFocus = 0.5f;
constexpr float collisionAlphaAboveFocus = 0.18f;
constexpr int collisionColumnWidth = 2;

juce::PathStrokeType strokeOf (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt };
}

juce::ColourGradient verticalGradient (juce::Colour colour, juce::uint8 topAlpha, juce::uint8 bottomAlpha,
                                       juce::Rectangle<float> r)
{
    return { colour.withAlpha (topAlpha), r.getCentreX(), r.getY(),
             colour.withAlpha (bottomAlpha), r.getCentreX(), r.getBottom(), false };
}

void fillAndOutline (juce::Graphics& g, const juce::Path& path, const juce::ColourGradient& fill,
                     juce::Colour outline, float thickness)
{
    g.setGradientFill (fill);
    g.fillPath (path);
    g.setColour (outline);
    g.strokePath (path, strokeOf (thickness));
}

// Draws one legend entry ending at `right`; returns where the next one to its left ends.
float drawLegendEntry (juce::Graphics& g, const juce::String& label, juce::Colour swatch, float right, float top)
{
    constexpr float swatchToText = 12.0f, swatchWidth = 8.0f, swatchHeight = 4.0f, textToNextSwatch = 10.0f;
    const auto width = g.getCurrentFont().getStringWidthFloat (label);
    const auto x = right - width;
    g.setColour (col::textDim);
    g.drawText (label, juce::Rectangle<float> (x, top + 3.0f, width + 2.0f, 12.0f), juce::Justification::centredLeft, true);
    g.setColour (swatch);
    g.fillRect (juce::Rectangle<float> (x - swatchToText, top + 7.0f, swatchWidth, swatchHeight));
    return x - swatchToText - textToNextSwatch;
}
} // namespace

void HeroVisualizer::paint (juce::Graphics& g)
{
    // Whatever the size, nothing lands outside the component.
    g.saveState();
    g.reduceClipRegion (getLocalBounds());

    if (plotArea.getWidth() > 0 && plotArea.getHeight() > 0)
        drawSpectrumLane (g);
    drawDuckLane (g);

    g.restoreState();
}

void HeroVisualizer::drawSpectrumLane (juce::Graphics& g)
{
    const auto p = plotArea.toFloat();

    g.setColour (col::panelEdge.withAlpha ((juce::uint8) 0x59));
    for (auto db : gridDb)
    {
        const auto y = yForDb (db);
        g.drawDashedLine ({ p.getX(), y, p.getRight(), y }, gridDashes, juce::numElementsInArray (gridDashes), 1.0f);
    }

    drawSpectrum (g);

    const auto focus = focusHz();
    const auto fx = xForHz (focus);

    g.setFont (markerFontHeight);
    auto legendRight = p.getRight() - 6.0f;
    legendRight = drawLegendEntry (g, "collision", col::accent2, legendRight, p.getY());
    legendRight = drawLegendEntry (g, "kick", col::orange, legendRight, p.getY());
    drawLegendEntry (g, "bass", col::accent, legendRight, p.getY());

    const auto yT = yForDb (thresholdDb());
    g.setColour (col::accent2.withAlpha ((juce::uint8) 0xE6));
    g.drawDashedLine ({ p.getX(), yT, p.getRight(), yT }, thresholdDashes, juce::numElementsInArray (thresholdDashes), 1.3f);
    g.setColour (col::accent2);
    g.drawText ("thresh", juce::Rectangle<float> (p.getRight() - 52.0f, yT - 14.0f, 48.0f, 12.0f),
                juce::Justification::centredRight, true);

    g.setColour (col::accent);
    g.fillRect (juce::Rectangle<float> (fx - 0.75f, p.getY(), 1.5f, p.getHeight()));
    g.fillEllipse (fx - 4.0f, p.getY() - 1.0f, 8.0f, 8.0f);
    g.drawText (text::focusLabel (focus), juce::Rectangle<float> (fx + 6.0f, p.getY() + 2.0f, 120.0f, 12.0f),
                juce::Justification::centredLeft, true);

    g.setColour (col::textDim);
    g.setFont (frequencyFontHeight);
    for (auto hz : labelHz)
        g.drawText (text::frequencyLabel (hz), juce::Rectangle<float> (xForHz ((float) hz) - 14.0f, p.getBottom() - 12.0f, 28.0f, 12.0f),
                    juce::Justification::centred, true);
}

void HeroVisualizer::drawSpectrum (juce::Graphics& g)
{
    const auto p = plotArea.toFloat();
    const auto binHz = binWidthHz (processor.publishedSampleRate.load (std::memory_order_acquire));
    resampleSpectrum (bassDb, plotArea.getWidth(), binHz, bassCurve, smoothScratch);
    resampleSpectrum (kickDb, plotArea.getWidth(), binHz, kickCurve, smoothScratch);
    const auto numPoints = (int) bassCurve.size();

    const auto focus = focusHz();
    const auto fx = xForHz (focus);

    // The band below the focus line is the one that gets ducked.
    g.setColour (col::accent.withAlpha ((juce::uint8) 0x1A));
    g.fillRect (juce::Rectangle<float> (p.getX(), p.getY(), fx - p.getX(), p.getHeight()));

    for (int i = 0; i < numPoints - 1; i += collisionColumnWidth)
    {
        const auto m = juce::jmin (bassCurve[(size_t) i], kickCurve[(size_t) i]);
        if (! (m > collisionFloorDb))
            continue;
        const auto f = hzAtFraction ((float) i / p.getWidth());
        const auto strength = juce::jmin ((m - collisionFloorDb) / collisionRangeDb, 1.0f);
        const auto factor = f <= focus ? collisionAlphaBelowFocus : collisionAlphaAboveFocus;
        g.setColour (col::accent2.withAlpha (strength * factor));
        g.fillRect (juce::Rectangle<float> (p.getX() + (float) i, p.getY(), (float) collisionColumnWidth, p.getHeight()));
    }

    juce::Path bass;
    bass.startNewSubPath (p.getX(), p.getBottom());
    for (int i = 0; i < numPoints; ++i)
        bass.lineTo (p.getX() + (float) i, yForDb (bassCurve[(size_t) i]));
    bass.lineTo (p.getRight(), p.getBottom());
    bass.closeSubPath();
    fillAndOutline (g, bass, verticalGradient (col::accent, 0x66, 0x05, p), col::accent, spectrumStroke);

    juce::Path kick;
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
        g.drawHorizontalLine (grArea.getY(), lane.getX(), lane.getRight());
    }

    g.saveState();
    juce::Path clip;
    clip.addRoundedRectangle (lane, 6.0f);
    g.reduceClipRegion (clip);

    copyGainReductionRing (processor.grRing, processor.grWriteIndex, grHistory);

    // Starts and ends above the lane so that the clip hides the path's top edge.
    juce::Path curve;
    curve.startNewSubPath (lane.getX(), lane.getY() - 2.0f);
    const auto step = lane.getWidth() / (float) (historySize - 1);
    for (int i = 0; i < historySize; ++i)
        curve.lineTo (lane.getX() + (float) i * step, duckCurveY (lane, grHistory[(size_t) i]));
    curve.lineTo (lane.getRight(), lane.getY() - 2.0f);
    curve.closeSubPath();
    fillAndOutline (g, curve, verticalGradient (col::accent2, 0x73, 0x0D, lane), col::accent2, duckCurveStroke);

    const auto textBox = lane.reduced (9.0f, 5.0f);
    g.setFont (duckTextFontHeight);
    g.setColour (col::textDim);
    g.drawText ("DUCK CURVE", textBox, juce::Justification::topLeft, true);
    g.setColour (col::accent2.brighter (0.2f));
    g.drawText (text::gainReduction (processor.engine.gainReductionDb.load()), textBox, juce::Justification::topRight, true);

    g.restoreState();
}
} // namespace sorvil::ui
