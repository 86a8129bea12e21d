#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SorvilAudioProcessor;

namespace sorvil::ui
{
// PLACEHOLDER: the visualizer work replaces this with the real component.
class HeroVisualizer : public juce::Component, private juce::Timer
{
public:
    explicit HeroVisualizer (SorvilAudioProcessor& p) : processor (p) {}

private:
    void timerCallback() override {}
    SorvilAudioProcessor& processor;
};
} // namespace sorvil::ui
