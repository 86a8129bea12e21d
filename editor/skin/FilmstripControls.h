#pragma once

#include "FilmstripControl.h"

namespace sorvil::skin
{
// A rotary knob drawn as one of its strip's frames (up or right raises it).
class FilmstripKnob : public FilmstripControl<juce::Slider>
{
public:
    FilmstripKnob();
    void paint (juce::Graphics& g) override;
};

// A horizontal slider drawn as one of its strip's frames.
class FilmstripHSlider : public FilmstripControl<juce::Slider>
{
public:
    FilmstripHSlider();
    void paint (juce::Graphics& g) override;
};

// A switch: frame 0 when off, frame 1 when on, whatever the mouse does over it.
class FilmstripToggle : public FilmstripControl<juce::Button>
{
public:
    FilmstripToggle();
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;
};
} // namespace sorvil::skin
