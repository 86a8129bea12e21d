/*
 * Connects the visualizer to the processor. The constructor looks up the focus and threshold
 * parameters once, and a timer then pumps both analysis taps into their peak-hold spectra and
 * repaints on each tick. On press, the mouse handlers decide whether the gesture moves the focus
 * or the threshold. Each press and drag then maps the pointer through the geometry functions to a
 * parameter value, sent inside one ParameterDrag gesture that the press opens and the release
 * ends. resized recomputes the lanes and the grid dashes that painting reuses.
 */
#include "HeroVisualizer.h"

#include "../../processor/PluginProcessor.h"
#include "VisualizerGeometry.h"
#include "VisualizerLabels.h"

namespace sorvil::ui
{
namespace
{
// The parameter's default stands in should its value ever be missing.
float rawOr (const std::atomic<float>* value, const ParameterLimits& parameter)
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : parameter.defaultValue;
}
} // namespace

HeroVisualizer::HeroVisualizer (SorvilAudioProcessor& p)
    : processor (p),
      focusValue (p.apvts.getRawParameterValue (ids::focus)),
      thresholdValue (p.apvts.getRawParameterValue (ids::threshold)),
      focusParam (p.apvts.getParameter (ids::focus)),
      thresholdParam (p.apvts.getParameter (ids::threshold))
{
    // If a lookup fails in a build without assertions, the getters fall back to the parameter
    // defaults and setParameter ignores the null parameter.
    jassert (focusValue != nullptr && thresholdValue != nullptr && focusParam != nullptr && thresholdParam != nullptr);
    // Ticks can start before the first resized; until then plotArea is empty and paint skips the
    // spectrum lane.
    startTimer (timerIntervalMs);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Stops the ticks in the body, before members such as the analyser and the spectra are destroyed.
HeroVisualizer::~HeroVisualizer() { stopTimer(); }

void HeroVisualizer::timerCallback()
{
    pumpAnalyzers();
    repaint();
}

void HeroVisualizer::pumpAnalyzers()
{
    // One analyser serves both taps in turn, reusing its transform buffers; a tap with no new
    // block leaves its spectrum held.
    analyser.pump (processor.bassTap, bassDb);
    analyser.pump (processor.kickTap, kickDb);
}

void HeroVisualizer::resized()
{
    // layoutGrid reads plotArea, so it must run after plotArea is assigned.
    const auto lanes = layoutLanes (getLocalBounds());
    plotArea = lanes.plot;
    grArea = lanes.gr;
    gridDashes = layoutGrid();
}

void HeroVisualizer::setTextScale (float scale)
{
    // Scales below minTextScale are raised to it, and a repaint follows only a real change, so
    // repeated calls at the floor cost nothing.
    const auto limited = juce::jmax (minTextScale, scale);
    if (limited != textScale)
    {
        textScale = limited;
        repaint();
    }
}

float HeroVisualizer::xForHz (float hz) const { return ui::xForHz (plotArea, hz); }
float HeroVisualizer::yForDb (float db) const { return ui::yForDb (plotArea, db); }

float HeroVisualizer::focusHz() const { return rawOr (focusValue, limits::focus); }
float HeroVisualizer::thresholdDb() const { return rawOr (thresholdValue, limits::threshold); }

void HeroVisualizer::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (isNearFocusLine (e.x, focusX()) ? juce::MouseCursor::LeftRightResizeCursor
                                                    : juce::MouseCursor::UpDownResizeCursor);
}

void HeroVisualizer::mouseDown (const juce::MouseEvent& e)
{
    drag.end();
    // The focus is grabbed only within 14 px of its line and inside the spectrum lane; every other
    // press drags the threshold.
    draggingFocus = isNearFocusLine (e.x, focusX()) && plotArea.contains (e.x, e.y);
    mouseDrag (e); // a press alone already sets a value
}

void HeroVisualizer::mouseDrag (const juce::MouseEvent& e)
{
    // A pointer that pointerInLane rejects, such as one over the duck-curve lane, leaves both
    // parameters untouched.
    const auto pointer = pointerInLane (plotArea, { e.x, e.y });
    if (! pointer.has_value())
        return;

    if (draggingFocus)
        setParameter (focusParam, focusHzForPointer (plotArea, *pointer));
    else
        setParameter (thresholdParam, thresholdDbForPointer (plotArea, *pointer));
    // No repaint here: the next tick shows the new value.
}

void HeroVisualizer::mouseUp (const juce::MouseEvent&)
{
    drag.end();
}

void HeroVisualizer::setParameter (juce::RangedAudioParameter* param, float value)
{
    if (param == nullptr)
        return;
    const auto& range = param->getNormalisableRange();
    // Clamping to the parameter's own range first keeps an axis value outside that range, such as
    // 20 Hz, from normalising outside 0..1.
    drag.set (*param, param->convertTo0to1 (juce::jlimit (range.start, range.end, value)));
}
} // namespace sorvil::ui
