/*
 * Sets up the three filmstrip controls and paints each one as a single frame of its strip. Both
 * sliders turn their value into a proportion of their range, and the strip picks the frame for it.
 * The toggle shows frame 0 or frame 1 by its state. With no strip set, a control paints nothing.
 * Mouse handling, including the popup-click rule, belongs to the FilmstripControl base.
 */
#include "FilmstripControls.h"

namespace sorvil::skin
{
namespace
{
void withoutTextBox (juce::Slider& slider)
{
    slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
}

void paintSliderFrame (juce::Graphics& g, juce::Slider& slider, const FilmstripImage* strip)
{
    if (strip == nullptr)
        return;

    // The proportion follows the slider's range: with a linear 0..10 range, a value of 2.5 gives
    // 0.25.
    const auto p = slider.valueToProportionOfLength (slider.getValue());
    drawFrame (g, strip, strip->frameForProportion (p), slider.getLocalBounds());
}
} // namespace

FilmstripKnob::FilmstripKnob()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    withoutTextBox (*this);
    setVelocityBasedMode (false);
    // The rotary arc spans a full turn with stops at both ends, so dragging can't wrap from the
    // top value past the bottom.
    setRotaryParameters (0.0f, juce::MathConstants<float>::twoPi, true);
}

void FilmstripKnob::paint (juce::Graphics& g) { paintSliderFrame (g, *this, strip); }

FilmstripHSlider::FilmstripHSlider()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setSliderStyle (juce::Slider::LinearHorizontal);
    withoutTextBox (*this);
}

void FilmstripHSlider::paint (juce::Graphics& g) { paintSliderFrame (g, *this, strip); }

FilmstripToggle::FilmstripToggle() : FilmstripControl<juce::Button> (juce::String())
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setClickingTogglesState (true);
}

void FilmstripToggle::paintButton (juce::Graphics& g, bool, bool)
{
    if (strip == nullptr)
        return;

    // The clamp keeps a one-frame strip on frame 0 even when the toggle is on.
    const auto frame = juce::jmin (getToggleState() ? 1 : 0, strip->numFrames - 1);
    drawFrame (g, strip, frame, getLocalBounds());
}
} // namespace sorvil::skin
