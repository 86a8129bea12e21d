#pragma once

#include "editor/EditorLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <vector>

// Where the artwork's pieces lie, in design units (1 unit = 1 pixel of base.png).
// The control rectangles are the editor's own table: each frame is rendered at its control's size.
namespace sorvil::skingen
{
using Rect = juce::Rectangle<int>;

using layout::designHeight;
using layout::designWidth;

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

// How each knob looks; where it lies comes from the editor's layout table.
struct KnobStyle
{
    const char* stripName;
    const char* caption;
    ArcTone tone;
    ArcOrigin origin;
};

inline const KnobStyle knobStyles[] = {
    { "Knob_Freq_filmstrip", "Focus", ArcTone::focus, ArcOrigin::start },
    { "Knob_Threshold_filmstrip", "Threshold", ArcTone::duck, ArcOrigin::start },
    { "Knob_Ratio_filmstrip", "Ratio", ArcTone::duck, ArcOrigin::start },
    { "Knob_SCHP_filmstrip", "SC HP", ArcTone::key, ArcOrigin::start },
    { "Knob_SCLP_filmstrip", "SC LP", ArcTone::key, ArcOrigin::start },
    { "Knob_Attack_filmstrip", "Attack", ArcTone::duck, ArcOrigin::start },
    { "Knob_Hold_filmstrip", "Hold", ArcTone::duck, ArcOrigin::start },
    { "Knob_Release_filmstrip", "Release", ArcTone::duck, ArcOrigin::start },
    { "Knob_Knee_filmstrip", "Knee", ArcTone::duck, ArcOrigin::start },
    { "Knob_Depth_filmstrip", "Depth", ArcTone::duck, ArcOrigin::start },
    { "Knob_StereoLink_filmstrip", "Stereo Link", ArcTone::duck, ArcOrigin::start },
    { "Knob_Makeup_filmstrip", "Makeup", ArcTone::gain, ArcOrigin::centre },
    { "Knob_In_filmstrip", "Input", ArcTone::gain, ArcOrigin::centre },
    { "Knob_Mix_filmstrip", "Mix", ArcTone::gain, ArcOrigin::start },
    { "Knob_Out_filmstrip", "Output", ArcTone::gain, ArcOrigin::centre },
};

struct KnobArt
{
    const char* stripName;
    const char* caption;
    Rect bounds;
    ArcTone tone;
    ArcOrigin origin;
};

// Every knob of the editor's layout with its style, in the layout's order. Empty
// when a knob has no style: the generator then refuses to render.
inline std::vector<KnobArt> knobArt()
{
    std::vector<KnobArt> knobs;
    for (const auto& place : layout::knobTable)
    {
        const auto* style = std::find_if (std::begin (knobStyles), std::end (knobStyles),
                                          [&] (const KnobStyle& k) { return juce::String (k.stripName) == place.stripName; });
        if (style == std::end (knobStyles))
            return {};
        knobs.push_back ({ place.stripName, style->caption, place.bounds, style->tone, style->origin });
    }
    return knobs;
}

// Controls and click zones of the editor.
using layout::autoGainRect;
using layout::characterRect;
using layout::listenRect;
using layout::lookaheadRect;
using layout::menuZoneRect;
using layout::nextZoneRect;
using layout::powerLedRect;
using layout::presetBoxRect;
using layout::prevZoneRect;
using layout::saveZoneRect;
using layout::visualizerRect;

// Where the editor writes a knob's value text, and the lookahead's.
inline Rect valueLabelFor (Rect knob) { return layout::knobLabelRect (knob); }
inline Rect lookaheadLabelRect() { return layout::sliderLabelRect (lookaheadRect); }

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
