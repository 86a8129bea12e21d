#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the artwork's pieces lie, in design units (1 unit = 1 pixel of base.png).
// The control rectangles are the editor's: each frame is rendered at its control's size.
namespace sorvil::skingen
{
using Rect = juce::Rectangle<int>;

inline constexpr int designWidth = 1000;
inline constexpr int designHeight = 1400;

// How a knob's value arc runs: from the start of the sweep, or from its top for bipolar gains.
enum class ArcOrigin
{
    start,
    centre
};

// Which palette colour marks a knob's value: the visualizer's meaning of each colour.
enum class ArcTone
{
    focus,     // white, like the focus line
    duck,      // red, like the threshold line and the duck curve
    key,       // orange, like the kick spectrum
    gain       // neutral
};

struct KnobArt
{
    const char* stripName;
    const char* caption;
    Rect bounds;
    ArcTone tone;
    ArcOrigin origin;
};

inline const KnobArt knobArt[] = {
    { "Knob_Freq_filmstrip", "Focus", { 212, 584, 124, 112 }, ArcTone::focus, ArcOrigin::start },
    { "Knob_Threshold_filmstrip", "Threshold", { 438, 584, 124, 112 }, ArcTone::duck, ArcOrigin::start },
    { "Knob_Ratio_filmstrip", "Ratio", { 664, 584, 124, 112 }, ArcTone::duck, ArcOrigin::start },
    { "Knob_SCHP_filmstrip", "SC HP", { 195, 851, 58, 51 }, ArcTone::key, ArcOrigin::start },
    { "Knob_SCLP_filmstrip", "SC LP", { 288, 851, 58, 51 }, ArcTone::key, ArcOrigin::start },
    { "Knob_Attack_filmstrip", "Attack", { 419, 804, 58, 51 }, ArcTone::duck, ArcOrigin::start },
    { "Knob_Hold_filmstrip", "Hold", { 523, 804, 58, 51 }, ArcTone::duck, ArcOrigin::start },
    { "Knob_Release_filmstrip", "Release", { 419, 903, 58, 51 }, ArcTone::duck, ArcOrigin::start },
    { "Knob_Knee_filmstrip", "Knee", { 523, 903, 58, 51 }, ArcTone::duck, ArcOrigin::start },
    { "Knob_Depth_filmstrip", "Depth", { 654, 804, 58, 51 }, ArcTone::duck, ArcOrigin::start },
    { "Knob_StereoLink_filmstrip", "Stereo Link", { 747, 804, 58, 51 }, ArcTone::duck, ArcOrigin::start },
    { "Knob_Makeup_filmstrip", "Makeup", { 700, 902, 58, 51 }, ArcTone::gain, ArcOrigin::centre },
    { "Knob_In_filmstrip", "Input", { 225, 1054, 75, 68 }, ArcTone::gain, ArcOrigin::centre },
    { "Knob_Mix_filmstrip", "Mix", { 463, 1054, 74, 68 }, ArcTone::gain, ArcOrigin::start },
    { "Knob_Out_filmstrip", "Output", { 700, 1054, 75, 68 }, ArcTone::gain, ArcOrigin::centre },
};

// Controls and click zones of the editor.
inline const Rect autoGainRect { 644, 964, 21, 21 };
inline const Rect listenRect { 757, 964, 22, 21 };
inline const Rect characterRect { 181, 791, 179, 29 };
inline const Rect lookaheadRect { 193, 958, 164, 22 };
inline const Rect visualizerRect { 200, 352, 602, 170 };
inline const Rect powerLedRect { 196, 253, 40, 40 };
inline const Rect menuZoneRect { 369, 283, 27, 22 };
inline const Rect saveZoneRect { 402, 283, 25, 22 };
inline const Rect presetBoxRect { 428, 283, 142, 22 };
inline const Rect prevZoneRect { 572, 283, 22, 22 };
inline const Rect nextZoneRect { 595, 283, 22, 22 };

// Where the editor writes a knob's value text: just below the knob.
inline Rect valueLabelFor (Rect knob)
{
    return { knob.getX() - 12, knob.getBottom() + 1, knob.getWidth() + 24, 19 };
}

inline Rect lookaheadLabelRect()
{
    return { lookaheadRect.getX(), lookaheadRect.getBottom() + 1, lookaheadRect.getWidth(), 17 };
}

// The artwork's own furniture.
inline const Rect panelRect { 150, 215, 700, 970 };
inline constexpr float panelCorner = 16.0f;
inline const Rect headerRect { 150, 215, 700, 112 };
inline const Rect presetBarRect { 364, 278, 258, 32 };
inline const Rect visualizerFrameRect { 186, 340, 630, 196 };
inline const Rect detectorPlateRect { 170, 744, 202, 266 };
inline const Rect envelopePlateRect { 397, 744, 208, 266 };
inline const Rect duckingPlateRect { 630, 744, 200, 266 };
inline const Rect outputPlateRect { 170, 1022, 660, 136 };
} // namespace sorvil::skingen
