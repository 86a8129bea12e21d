#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <map>

namespace sorvil::skin
{
// A horizontal strip of equal frames: 128 frames over four files, or 2 in one.
// Loaded once by the processor's constructor, read-only afterwards (any thread may read).
struct FilmstripImage
{
    // Where one frame lies: the part image and the pixel area inside it.
    // A null image means there is nothing to draw for that frame.
    struct Frame
    {
        const juce::Image* image = nullptr;
        juce::Rectangle<int> source;

        bool isEmpty() const noexcept { return image == nullptr; }
    };

    std::array<juce::Image, 4> parts;
    int numParts = 1;
    int numFrames = 128;
    int framesPerPart = 128;
    int frameW = 0;
    int frameH = 0;

    void loadQ (const juce::File& folder, const juce::String& stripName);
    void loadSingle (const juce::File& folder, const juce::String& fileName);

    // False when the strip draws nothing at all (part 0 missing or no frame size).
    bool canDraw() const noexcept;

    // The frame layout: frame f of a four-part strip is frame f % framesPerPart of
    // part f / framesPerPart, otherwise frame f of part 0; frames run left to right.
    // The frame is clamped into the strip. Empty when the strip cannot draw, the
    // frame's part did not load or the frame does not lie inside its part.
    Frame getFrame (int frame) const noexcept;

    // The frame shown for a normalised position 0...1 (rounded, halves away from
    // zero, and clamped): 0 at 0, numFrames - 1 at 1.
    int frameForProportion (double proportion) const noexcept;
};

inline constexpr const char* knobNames[] = {
    "Knob_Freq_filmstrip",   "Knob_Threshold_filmstrip", "Knob_Ratio_filmstrip",      "Knob_SCHP_filmstrip",
    "Knob_SCLP_filmstrip",   "Knob_Attack_filmstrip",    "Knob_Hold_filmstrip",       "Knob_Release_filmstrip",
    "Knob_Knee_filmstrip",   "Knob_Depth_filmstrip",     "Knob_StereoLink_filmstrip", "Knob_Makeup_filmstrip",
    "Knob_In_filmstrip",     "Knob_Mix_filmstrip",       "Knob_Out_filmstrip"
};

// File names inside the resource folder.
inline constexpr const char* baseFileName = "base.png";
inline constexpr const char* shadowFileName = "shadow.png";
inline constexpr const char* powerOnFileName = "power_on.png";
inline constexpr const char* filmstripFolderName = "filmstrips";
inline constexpr const char* sliderStripName = "Slider_filmstrip";
inline constexpr const char* toggleBypassFileName = "Toggle_Bypass_filmstrip.png";
inline constexpr const char* toggleListenFileName = "Toggle_Listen_filmstrip.png";
inline constexpr const char* selectorFileName = "Selector_filmstrip.png";

// The name of part file k (0...3) of a four-part strip: stripName + "_q" + (k + 1) + ".png".
juce::String partFileName (const juce::String& stripName, int part);

// The skin images of one processor, loaded once by its constructor and only read
// afterwards. The pixels are shared with every other processor of the process
// that shows the same files (SkinImageStore).
class SkinCache
{
public:
    SkinCache() = default;
    SkinCache (const SkinCache&) = default;
    SkinCache& operator= (const SkinCache&) = default;
    ~SkinCache();

    // Fills every image from the folder; missing or broken files stay null. Files
    // another processor already decoded are shared, the rest decode in parallel.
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

// The folder holding the skin images for this plug-in binary.
juce::File findResourceFolder();

// The lookup for a given executable: "Resources" in the bundle's contents folder
// (the executable folder's parent), else "Resources" beside the executable, else
// the executable's own folder.
juce::File findResourceFolderFor (const juce::File& executable);
} // namespace sorvil::skin
