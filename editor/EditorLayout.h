#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the window's controls lie over the artwork, in design units (1 unit = 1 pixel
// of base.png). The editor places its controls by this table and the skin generator
// paints and sizes the artwork by it, so the two cannot drift apart.
namespace sorvil::layout
{
inline constexpr int designWidth = 1000;
inline constexpr int designHeight = 1400;

struct KnobPlace
{
    const char* paramId;
    const char* stripName; // key of the knob's filmstrip in the skin cache
    juce::Rectangle<int> bounds;
};

// The 15 knobs, in the order the editor creates them.
inline const KnobPlace knobTable[] = {
    { "focus", "Knob_Freq_filmstrip", { 212, 584, 124, 112 } },
    { "threshold", "Knob_Threshold_filmstrip", { 438, 584, 124, 112 } },
    { "ratio", "Knob_Ratio_filmstrip", { 664, 584, 124, 112 } },
    { "sc_hpf", "Knob_SCHP_filmstrip", { 195, 851, 58, 51 } },
    { "sc_lpf", "Knob_SCLP_filmstrip", { 288, 851, 58, 51 } },
    { "attack", "Knob_Attack_filmstrip", { 419, 804, 58, 51 } },
    { "hold", "Knob_Hold_filmstrip", { 523, 804, 58, 51 } },
    { "release", "Knob_Release_filmstrip", { 419, 903, 58, 51 } },
    { "knee", "Knob_Knee_filmstrip", { 523, 903, 58, 51 } },
    { "depth", "Knob_Depth_filmstrip", { 654, 804, 58, 51 } },
    { "stereo_link", "Knob_StereoLink_filmstrip", { 747, 804, 58, 51 } },
    { "makeup", "Knob_Makeup_filmstrip", { 700, 902, 58, 51 } }, // y 902, as the artwork has it
    { "input", "Knob_In_filmstrip", { 225, 1054, 75, 68 } },
    { "mix", "Knob_Mix_filmstrip", { 463, 1054, 74, 68 } },
    { "output", "Knob_Out_filmstrip", { 700, 1054, 75, 68 } },
};

inline const juce::Rectangle<int> autoGainRect { 644, 964, 21, 21 };
inline const juce::Rectangle<int> listenRect { 757, 964, 22, 21 }; // 22 wide, not 21
inline const juce::Rectangle<int> characterRect { 181, 791, 179, 29 };
inline const juce::Rectangle<int> lookaheadRect { 193, 958, 164, 22 };
inline const juce::Rectangle<int> visualizerRect { 200, 352, 602, 170 };
inline const juce::Rectangle<int> powerLedRect { 196, 253, 40, 40 };
inline const juce::Rectangle<int> powerZoneRect { 180, 244, 74, 62 };
inline const juce::Rectangle<int> menuZoneRect { 369, 283, 27, 22 };
inline const juce::Rectangle<int> saveZoneRect { 402, 283, 25, 22 };
inline const juce::Rectangle<int> presetBoxRect { 428, 283, 142, 22 };
inline const juce::Rectangle<int> prevZoneRect { 572, 283, 22, 22 };
inline const juce::Rectangle<int> nextZoneRect { 595, 283, 22, 22 };

// A knob's value label: one unit below it, 12 units wider on each side.
inline juce::Rectangle<int> knobLabelRect (juce::Rectangle<int> knob)
{
    return { knob.getX() - 12, knob.getBottom() + 1, knob.getWidth() + 24, 19 };
}

// The lookahead slider's value label: one unit below it, as wide as the slider.
inline juce::Rectangle<int> sliderLabelRect (juce::Rectangle<int> slider)
{
    return { slider.getX(), slider.getBottom() + 1, slider.getWidth(), 17 };
}
} // namespace sorvil::layout
