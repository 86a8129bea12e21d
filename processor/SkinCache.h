#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>

namespace sorvil::skin
{
// A horizontal strip of equal frames: 128 frames over four files, or 2 in one.
struct FilmstripImage
{
    std::array<juce::Image, 4> parts;
    int numParts = 1;
    int numFrames = 128;
    int framesPerPart = 128;
    int frameW = 0;
    int frameH = 0;

    void loadQ (const juce::File& folder, const juce::String& stripName);
    void loadSingle (const juce::File& folder, const juce::String& fileName);
};

inline constexpr const char* knobNames[] = {
    "Knob_Freq_filmstrip",   "Knob_Threshold_filmstrip", "Knob_Ratio_filmstrip",      "Knob_SCHP_filmstrip",
    "Knob_SCLP_filmstrip",   "Knob_Attack_filmstrip",    "Knob_Hold_filmstrip",       "Knob_Release_filmstrip",
    "Knob_Knee_filmstrip",   "Knob_Depth_filmstrip",     "Knob_StereoLink_filmstrip", "Knob_Makeup_filmstrip",
    "Knob_In_filmstrip",     "Knob_Mix_filmstrip",       "Knob_Out_filmstrip"
};

// The skin images of one processor, loaded once by its constructor and only read afterwards.
class SkinCache
{
public:
    void load (const juce::File& resourceFolder);

    juce::Image base;
    juce::Image shadow;
    juce::Image powerOn;
    std::map<juce::String, FilmstripImage> knobs;
    FilmstripImage slider;
    FilmstripImage toggleBypass;
    FilmstripImage toggleListen;
    FilmstripImage selector;
};

juce::File findResourceFolder();
} // namespace sorvil::skin
