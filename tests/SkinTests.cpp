/*
 * Tests how skin images are found, loaded, cut into frames, shared and regenerated. Helpers write
 * solid PNGs into temporary folders, so FilmstripImage and SkinCache can be fed strips with chosen
 * part widths, or missing and undecodable files, and the frame lookup rules can be checked case by
 * case. Other tests read the generated skin beside the test executable, loaded once per process.
 * They check image sizes, transparency, brightness under texts and differences between frames.
 * Some tests launch child processes, either a copy of this executable without a skin or the skin
 * generator, and inspect their output and files. The last group uses the process-wide image
 * store's counters to check that caches share one decode.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "processor/SkinCache.h"
#include "processor/SkinImageStore.h"
#include "support/TestHelpers.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using sorvil::skin::FilmstripImage;
using sorvil::skin::SkinCache;
using sorvil::test::TemporaryFolder;

namespace
{
void writePng (const juce::File& file, int width, int height, juce::Colour colour = juce::Colours::red)
{
    // Filled with one colour so tests can tell images apart by a single pixel.
    juce::Image image (juce::Image::ARGB, width, height, false);
    image.clear (image.getBounds(), colour);
    file.getParentDirectory().createDirectory();
    // Deleted first because a FileOutputStream opened on an existing file appends to it instead of
    // replacing it. Creating the parent folder lets callers pass paths inside a subfolder that
    // does not exist yet.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// A four-part strip whose part files hold the given widths (0: no file).
FilmstripImage loadQuarters (const juce::File& folder, std::array<int, 4> widths, int height)
{
    // Only parts with a positive width get a file, so a zero leaves that part missing. Names come
    // from partFileName so they match what loadQ looks for.
    for (int k = 0; k < 4; ++k)
        if (widths[(size_t) k] > 0)
            writePng (folder.getChildFile (sorvil::skin::partFileName ("Knob_Freq_filmstrip", k)), widths[(size_t) k],
                      height);

    FilmstripImage strip;
    strip.loadQ (folder, "Knob_Freq_filmstrip");
    return strip;
}

// A frame counts as drawn when getFrame returns a non-empty frame.
bool drawsFrame (const FilmstripImage& strip, int frame) { return ! strip.getFrame (frame).isEmpty(); }

bool sameFrame (const FilmstripImage::Frame& a, const FilmstripImage::Frame& b)
{
    // Compares the image pointer and source rectangle, so two frames match only when they point at
    // the same part and the same region, not merely equal pixels.
    return a.image == b.image && a.source == b.source;
}

bool framePixelsEqual (const FilmstripImage::Frame& a, const FilmstripImage::Frame& b)
{
    // Image handles share their pixels: copies only to satisfy BitmapData's signature.
    auto imageA = *a.image, imageB = *b.image;
    const juce::Image::BitmapData pa (imageA, a.source.getX(), a.source.getY(), a.source.getWidth(),
                                      a.source.getHeight(), juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (imageB, b.source.getX(), b.source.getY(), b.source.getWidth(),
                                      b.source.getHeight(), juce::Image::BitmapData::readOnly);
    // Different sizes or pixel formats count as different without comparing any bytes.
    if (pa.width != pb.width || pa.height != pb.height || pa.pixelStride != pb.pixelStride)
        return false;

    for (int y = 0; y < pa.height; ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (pa.width * pa.pixelStride)) != 0)
            return false;
    return true;
}

// The bounding box of pixels with alpha 9 or more: what the editor crops to.
juce::Rectangle<int> opaqueArea (const juce::Image& image)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // Starts with an inverted box; maxX still at -1 afterwards means no pixel passed, which yields
    // an empty rectangle.
    int minX = INT_MAX, minY = INT_MAX, maxX = -1, maxY = -1;
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.getPixelColour (x, y).getAlpha() >= 9)
            {
                minX = std::min (minX, x);
                maxX = std::max (maxX, x);
                minY = std::min (minY, y);
                maxY = std::max (maxY, y);
            }
    // Pixels passing at x 2 to 5 on row 3 only give a rectangle at (2, 3), 4 wide and 1 high.
    return maxX < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (minX, minY, maxX - minX + 1, maxY - minY + 1);
}

// The generated skin, found the way the plug-in finds its own: beside this executable.
juce::File generatedSkin() { return sorvil::skin::findResourceFolder(); }

// The 70 files of a skin, relative to its resource folder.
juce::StringArray skinFileNames()
{
    using namespace sorvil::skin;
    // Strips live in the filmstrips subfolder; the base, shadow and power-on images sit directly
    // in the resource folder.
    const auto inStrips = [] (const juce::String& name) { return juce::String (filmstripFolderName) + "/" + name; };
    juce::StringArray names { baseFileName, shadowFileName, powerOnFileName, inStrips (toggleBypassFileName),
                              inStrips (toggleListenFileName), inStrips (selectorFileName) };
    // The knob names plus the slider each contribute four part files: 6 fixed files plus 16 strips
    // of 4 parts gives the 70 names.
    juce::StringArray quarterStrips (knobNames, (int) std::size (knobNames));
    quarterStrips.add (sliderStripName);
    for (const auto& strip : quarterStrips)
        for (int k = 0; k < 4; ++k)
            names.add (inStrips (partFileName (strip, k)));
    return names;
}

bool sameBytes (const juce::File& a, const juce::File& b)
{
    juce::MemoryBlock bytesA, bytesB;
    // An unreadable or empty first file counts as a mismatch, so two missing files never compare
    // equal.
    return a.loadFileAsData (bytesA) && b.loadFileAsData (bytesB) && bytesA.getSize() > 0 && bytesA == bytesB;
}

const SkinCache& generatedCache()
{
    // Loaded once on first use through a function-local static, whose initialisation C++ makes
    // thread-safe, and shared read-only by every test that calls this.
    static const SkinCache cache = [] {
        SkinCache c;
        c.load (generatedSkin());
        return c;
    }();
    return cache;
}

void expectAllNull (const SkinCache& cache)
{
    EXPECT_TRUE (cache.base.isNull());
    EXPECT_TRUE (cache.shadow.isNull());
    EXPECT_TRUE (cache.powerOn.isNull());
    // Even with nothing loaded, the knob map holds one entry per knob name; each entry just cannot
    // draw.
    EXPECT_EQ (cache.knobs.size(), std::size (sorvil::skin::knobNames));
    for (const auto& [name, strip] : cache.knobs)
        EXPECT_FALSE (strip.canDraw()) << name;
    for (const auto* strip : { &cache.slider, &cache.toggleBypass, &cache.toggleListen, &cache.selector })
    {
        EXPECT_FALSE (strip->canDraw());
        EXPECT_EQ (strip->frameW, 0);
        EXPECT_EQ (strip->frameH, 0);
        EXPECT_TRUE (strip->getFrame (0).isEmpty());
    }
}
} // namespace

//==============================================================================
TEST (SkinFolder, LookupOrderForBundleTrees)
{
    // Each case builds a bundle-like tree with only the named folders. The lookup prefers
    // Contents/Resources, then Resources beside the executable, then falls back to the
    // executable's own folder.
    struct Case
    {
        const char* name;
        bool contentsResources;
        bool besideResources;
        const char* expected; // relative to the temporary root
    };
    const Case cases[] = {
        { "both: the bundle's contents win", true, true, "Bundle/Contents/Resources" },
        { "only beside the executable", false, true, "Bundle/Contents/MacOS/Resources" },
        { "neither: the executable's folder", false, false, "Bundle/Contents/MacOS" },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder temp;
        const auto executable = temp.folder.getChildFile ("Bundle/Contents/MacOS/Sorvil");
        // The executable only needs to exist as a file; File::create also makes its missing parent
        // folders.
        executable.create();
        if (c.contentsResources)
            temp.folder.getChildFile ("Bundle/Contents/Resources").createDirectory();
        if (c.besideResources)
            temp.folder.getChildFile ("Bundle/Contents/MacOS/Resources").createDirectory();

        EXPECT_EQ (sorvil::skin::findResourceFolderFor (executable), temp.folder.getChildFile (c.expected)) << c.name;
    }
}

TEST (SkinFolder, AFileNamedResourcesIsNotAFolder)
{
    TemporaryFolder temp;
    const auto executable = temp.folder.getChildFile ("Contents/bin/Sorvil");
    executable.create();
    // A plain file stands where the preferred folder would be, so the lookup must check for a
    // directory and fall through to bin/Resources.
    temp.folder.getChildFile ("Contents/Resources").create();
    temp.folder.getChildFile ("Contents/bin/Resources").createDirectory();

    EXPECT_EQ (sorvil::skin::findResourceFolderFor (executable), temp.folder.getChildFile ("Contents/bin/Resources"));
}

TEST (SkinFolder, TestsFindTheGeneratedSkinBesideThem)
{
    const auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // Tests find the skin the same way the plug-in does, so the build must place the generated
    // skin in a Resources folder beside the test binary.
    EXPECT_EQ (generatedSkin(), exe.getSiblingFile ("Resources"));
    EXPECT_TRUE (generatedSkin().getChildFile ("base.png").existsAsFile());
}

//==============================================================================
TEST (FilmstripFrames, SizesComeFromPartZero)
{
    struct Case
    {
        int part0Width, height, frameW;
    };
    // The frame width is part 0's width divided by 32 frames per part, rounded down. 4000/32 gives
    // 125, 4031/32 also gives 125 with 31 spare columns, and 32/32 gives 1.
    const Case cases[] = { { 4000, 120, 125 }, { 4031, 120, 125 }, { 32, 7, 1 } };

    for (const auto& c : cases)
    {
        TemporaryFolder temp;
        // All four parts get the same width, so only part 0's size matters here.
        const auto strip = loadQuarters (temp.folder, { c.part0Width, c.part0Width, c.part0Width, c.part0Width }, c.height);
        EXPECT_EQ (strip.numParts, 4);
        EXPECT_EQ (strip.numFrames, 128);
        EXPECT_EQ (strip.framesPerPart, 32);
        EXPECT_EQ (strip.frameW, c.frameW) << c.part0Width;
        EXPECT_EQ (strip.frameH, c.height) << c.part0Width;

        // Frame f is frame f % 32 of part f / 32; the spare columns of a part are never shown.
        for (int f = 0; f < 128; ++f)
        {
            const auto frame = strip.getFrame (f);
            ASSERT_FALSE (frame.isEmpty()) << f;
            // Frame f lies in part f/32 at column (f%32)*frameW. For example, frame 70 is frame 6
            // of part 2, starting at x 750 when frames are 125 wide.
            EXPECT_EQ (frame.image, &strip.parts[(size_t) (f / 32)]);
            EXPECT_EQ (frame.source, juce::Rectangle<int> ((f % 32) * c.frameW, 0, c.frameW, c.height));
            // With a 4031-wide part the last 31 columns must never be shown.
            EXPECT_LE (frame.source.getRight(), 32 * c.frameW);
        }
    }
}

TEST (FilmstripFrames, TwoFrameStrip)
{
    TemporaryFolder temp;
    // 101 pixels over two frames gives a frame width of 50, leaving one column unused.
    writePng (temp.folder.getChildFile ("Toggle_Bypass_filmstrip.png"), 101, 21);
    FilmstripImage strip;
    strip.loadSingle (temp.folder, "Toggle_Bypass_filmstrip.png");

    EXPECT_EQ (strip.numParts, 1);
    EXPECT_EQ (strip.numFrames, 2);
    EXPECT_EQ (strip.framesPerPart, 2);
    EXPECT_EQ (strip.frameW, 50);
    EXPECT_EQ (strip.frameH, 21);
    EXPECT_EQ (strip.getFrame (0).source, juce::Rectangle<int> (0, 0, 50, 21));
    EXPECT_EQ (strip.getFrame (1).source, juce::Rectangle<int> (50, 0, 50, 21));
    // Frame 2 is past the last frame and must clamp to frame 1.
    EXPECT_TRUE (sameFrame (strip.getFrame (2), strip.getFrame (1)));
}

TEST (FilmstripFrames, MissingPartsDrawNothingForTheirFrames)
{
    struct Case
    {
        const char* name;
        std::array<int, 4> widths;
        int firstBlank, lastBlank; // frames that draw nothing
    };
    // Part 0 at 3200 wide gives 100-pixel frames. Part 1 at 1600 then holds only 16 of its 32
    // frames, so frames 32 to 47 draw and 48 to 63 are blank. Part 0 at 31 wide gives 31/32 = 0,
    // which blanks every frame even though the other parts exist.
    const Case cases[] = {
        { "part 0 missing: nothing at all", { 0, 3200, 3200, 3200 }, 0, 127 },
        { "part 2 missing: frames 64 to 95", { 3200, 3200, 0, 3200 }, 64, 95 },
        { "part 3 missing: frames 96 to 127", { 3200, 3200, 3200, 0 }, 96, 127 },
        { "part 1 narrower than part 0: its frames beyond it", { 3200, 1600, 3200, 3200 }, 48, 63 },
        { "part 0 narrower than its frames: no frame width", { 31, 3200, 3200, 3200 }, 0, 127 },
    };

    for (const auto& c : cases)
    {
        TemporaryFolder temp;
        const auto strip = loadQuarters (temp.folder, c.widths, 40);
        for (int f = 0; f < 128; ++f)
            EXPECT_EQ (drawsFrame (strip, f), f < c.firstBlank || f > c.lastBlank) << c.name << ", frame " << f;
    }
}

TEST (FilmstripFrames, PartZeroMissingLeavesNoSize)
{
    TemporaryFolder temp;
    const auto strip = loadQuarters (temp.folder, { 0, 3200, 3200, 3200 }, 40);
    // The size is read from part 0 only, so the three other parts cannot supply one.
    EXPECT_EQ (strip.frameW, 0);
    EXPECT_EQ (strip.frameH, 0);
    EXPECT_FALSE (strip.canDraw());
}

TEST (FilmstripFrames, FramesAreClampedIntoTheStrip)
{
    TemporaryFolder temp;
    const auto strip = loadQuarters (temp.folder, { 3200, 3200, 3200, 3200 }, 40);

    // Indices from just below zero down to INT_MIN, and from 128 up to INT_MAX, must clamp to the
    // first and last frames rather than wrap or reach outside the parts.
    for (int outside : { -1, -32, INT_MIN })
        EXPECT_TRUE (sameFrame (strip.getFrame (outside), strip.getFrame (0))) << outside;
    for (int outside : { 128, 160, 1000, INT_MAX })
        EXPECT_TRUE (sameFrame (strip.getFrame (outside), strip.getFrame (127))) << outside;
    // The last frame comes from the fourth part, confirming the clamp lands at the strip's far
    // end.
    EXPECT_EQ (strip.getFrame (127).image, &strip.parts[3]);
}

TEST (FilmstripFrames, DefaultStripDrawsNothing)
{
    // A default strip describes 128 frames in a single part but has no image, so every lookup, in
    // range or not, is empty.
    const FilmstripImage strip;
    EXPECT_EQ (strip.numParts, 1);
    EXPECT_EQ (strip.numFrames, 128);
    EXPECT_EQ (strip.framesPerPart, 128);
    EXPECT_FALSE (strip.canDraw());
    for (int f : { INT_MIN, 0, 64, 127, INT_MAX })
        EXPECT_TRUE (strip.getFrame (f).isEmpty());
}

TEST (FilmstripFrames, ProportionToFrame)
{
    FilmstripImage strip;
    // The expected frames match round(p * 127) clamped into 0..127. 0.5 gives 63.5, expected as
    // 64; 0.25 gives 31.75, expected as 32; 0.248 gives 31.496, expected as 31. Values beyond
    // either end land on 0 or 127, and NaN lands on 0.
    const std::pair<double, int> cases[] = { { 0.0, 0 },    { 1.0, 127 },  { 0.5, 64 },           { 0.25, 32 },
                                             { 0.248, 31 }, { -0.01, 0 },  { 1.01, 127 },         { -1e300, 0 },
                                             { 1e300, 127 }, { std::nan (""), 0 } };
    for (const auto& [p, frame] : cases)
        EXPECT_EQ (strip.frameForProportion (p), frame) << p;
}

TEST (FilmstripFrames, UndecodableFilesLoadAsNull)
{
    TemporaryFolder temp;
    const auto folder = temp.folder;
    // Text under a .png name: decoding fails, and the part must stay a null image.
    folder.getChildFile ("Toggle_Bypass_filmstrip.png").replaceWithText ("not an image");
    FilmstripImage strip;
    strip.loadSingle (folder, "Toggle_Bypass_filmstrip.png");
    EXPECT_TRUE (strip.parts[0].isNull());
    EXPECT_FALSE (strip.canDraw());
}

//==============================================================================
TEST (SkinCacheLoad, EmptyOrMissingFolderLeavesEverythingNull)
{
    TemporaryFolder temp;
    // An existing empty folder and a path that does not exist must both give the all-null cache.
    for (const auto& folder : { temp.folder, temp.folder.getChildFile ("missing") })
    {
        SkinCache cache;
        cache.load (folder);
        expectAllNull (cache);
    }
}

TEST (SkinCacheLoad, KnobStripsAreKeyedByName)
{
    TemporaryFolder temp;
    const auto strips = temp.folder.getChildFile ("filmstrips");
    // Four parts of 32 frames at 58 by 51, the small knobs' frame size.
    for (int k = 0; k < 4; ++k)
        writePng (strips.getChildFile (sorvil::skin::partFileName ("Knob_Depth_filmstrip", k)), 32 * 58, 51);
    writePng (temp.folder.getChildFile ("base.png"), 10, 14);

    SkinCache cache;
    cache.load (temp.folder);
    EXPECT_TRUE (cache.base.isValid());
    EXPECT_TRUE (cache.shadow.isNull());
    EXPECT_TRUE (cache.knobs.at ("Knob_Depth_filmstrip").canDraw());
    // A knob with no files still has a map entry, so at() does not throw, but it cannot draw.
    EXPECT_FALSE (cache.knobs.at ("Knob_Freq_filmstrip").canDraw());
}

//==============================================================================
namespace
{
// The name of a four-part strip and the size of one frame in it.
struct ExpectedStrip
{
    juce::String name;
    int frameW, frameH;
};

// Every strip sized to its control's rectangle in the window's design space.
std::vector<ExpectedStrip> expectedKnobStrips()
{
    return { { "Knob_Freq_filmstrip", 124, 112 },     { "Knob_Threshold_filmstrip", 124, 112 },
             { "Knob_Ratio_filmstrip", 124, 112 },    { "Knob_SCHP_filmstrip", 58, 51 },
             { "Knob_SCLP_filmstrip", 58, 51 },       { "Knob_Attack_filmstrip", 58, 51 },
             { "Knob_Hold_filmstrip", 58, 51 },       { "Knob_Release_filmstrip", 58, 51 },
             { "Knob_Knee_filmstrip", 58, 51 },       { "Knob_Depth_filmstrip", 58, 51 },
             { "Knob_StereoLink_filmstrip", 58, 51 }, { "Knob_Makeup_filmstrip", 58, 51 },
             { "Knob_In_filmstrip", 75, 68 },         { "Knob_Mix_filmstrip", 74, 68 },
             { "Knob_Out_filmstrip", 75, 68 } };
}

std::vector<ExpectedStrip> expectedQuarterStrips()
{
    auto strips = expectedKnobStrips();
    // The slider is cut into four parts like the knobs, so it joins their file-size checks.
    strips.push_back ({ "Slider_filmstrip", 164, 22 });
    return strips;
}
} // namespace

TEST (GeneratedSkin, AllSeventyFilesDecodeAtTheirDesignSizes)
{
    const auto folder = generatedSkin();
    const auto strips = folder.getChildFile ("filmstrips");

    struct File
    {
        juce::File file;
        int width, height;
    };
    // Single-file strips hold two frames side by side, hence twice the frame width.
    std::vector<File> files { { folder.getChildFile ("base.png"), 1000, 1400 },
                              { folder.getChildFile ("shadow.png"), 1000, 1400 },
                              { folder.getChildFile ("power_on.png"), 40, 40 },
                              { strips.getChildFile ("Toggle_Bypass_filmstrip.png"), 2 * 21, 21 },
                              { strips.getChildFile ("Toggle_Listen_filmstrip.png"), 2 * 22, 21 },
                              { strips.getChildFile ("Selector_filmstrip.png"), 2 * 179, 29 } };
    for (const auto& strip : expectedQuarterStrips())
        for (int k = 0; k < 4; ++k)
            files.push_back ({ strips.getChildFile (sorvil::skin::partFileName (strip.name, k)), 32 * strip.frameW,
                               strip.frameH });

    // 6 fixed files plus 16 four-part strips; a different count means the list above and
    // skinFileNames disagree about the skin.
    ASSERT_EQ (files.size(), 70u);
    for (const auto& f : files)
    {
        const auto image = juce::ImageFileFormat::loadFrom (f.file);
        ASSERT_TRUE (image.isValid()) << f.file.getFullPathName();
        EXPECT_EQ (image.getWidth(), f.width) << f.file.getFileName();
        EXPECT_EQ (image.getHeight(), f.height) << f.file.getFileName();
    }
}

TEST (GeneratedSkin, CacheHoldsEveryStripWithItsFrameSize)
{
    const auto& cache = generatedCache();
    // One entry per knob name; the slider is held separately, not in this map.
    ASSERT_EQ (cache.knobs.size(), 15u);
    for (const auto& expected : expectedKnobStrips())
    {
        const auto& strip = cache.knobs.at (expected.name);
        EXPECT_EQ (strip.frameW, expected.frameW) << expected.name;
        EXPECT_EQ (strip.frameH, expected.frameH) << expected.name;
        for (int f = 0; f < 128; ++f)
            ASSERT_TRUE (drawsFrame (strip, f)) << expected.name << " frame " << f;
    }

    const std::tuple<const FilmstripImage*, int, int> singles[] = {
        { &cache.slider, 164, 22 }, { &cache.toggleBypass, 21, 21 }, { &cache.toggleListen, 22, 21 },
        { &cache.selector, 179, 29 }
    };
    for (const auto& [strip, w, h] : singles)
    {
        EXPECT_EQ (strip->frameW, w);
        EXPECT_EQ (strip->frameH, h);
        // Only the last frame is checked for these strips, which covers the far end of each.
        EXPECT_TRUE (drawsFrame (*strip, strip->numFrames - 1));
    }
}

TEST (GeneratedSkin, PanelIsOpaqueInsideATransparentBorder)
{
    const auto& cache = generatedCache();
    ASSERT_TRUE (cache.base.isValid());
    ASSERT_TRUE (cache.shadow.isValid());
    const juce::Rectangle<int> design (0, 0, 1000, 1400);

    const auto base = opaqueArea (cache.base);
    ASSERT_FALSE (base.isEmpty());
    // The base's opaque area must leave at least a one-pixel transparent margin on every side.
    EXPECT_TRUE (design.reduced (1).contains (base)) << base.toString();

    // The editor's crop (the opaque union plus 3.5 %) stays inside the design space,
    // so the border it trims is really there.
    const auto shadow = opaqueArea (cache.shadow);
    const auto both = shadow.isEmpty() ? base : base.getUnion (shadow);
    // Each side grows by 3.5% of the box: an 800 by 1200 box grows by 28 pixels left and right and
    // 42 top and bottom.
    const auto canvas = both.expanded (juce::roundToInt ((float) both.getWidth() * 0.035f),
                                       juce::roundToInt ((float) both.getHeight() * 0.035f));
    EXPECT_TRUE (design.contains (canvas)) << canvas.toString();
    EXPECT_LT (canvas.getWidth(), 1000);
    EXPECT_LT (canvas.getHeight(), 1400);

    // The shadow is drawn over the base: it must leave the panel itself untouched.
    const juce::Image::BitmapData b (cache.base, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData s (cache.shadow, juce::Image::BitmapData::readOnly);
    // Samples every third pixel both ways to keep the check quick. Wherever the base is fully
    // opaque, the shadow must be fully transparent.
    for (int y = 0; y < 1400; y += 3)
        for (int x = 0; x < 1000; x += 3)
            if (b.getPixelColour (x, y).getAlpha() == 0xFF)
                ASSERT_EQ (s.getPixelColour (x, y).getAlpha(), 0) << x << ", " << y;
}

TEST (GeneratedSkin, EditorTextsReadOnTheirAreas)
{
    // The editor writes dark value labels, preset name and character; the visualizer light texts.
    const auto& cache = generatedCache();
    ASSERT_TRUE (cache.base.isValid());
    auto brightnessAt = [&] (juce::Point<int> p) { return cache.base.getPixelAt (p.x, p.y).getPerceivedBrightness(); };

    const juce::Rectangle<int> knobs[] = { { 212, 584, 124, 112 }, { 195, 851, 58, 51 },  { 419, 903, 58, 51 },
                                           { 747, 804, 58, 51 },   { 700, 902, 58, 51 },  { 225, 1054, 75, 68 },
                                           { 463, 1054, 74, 68 } };
    for (const auto& k : knobs)
    {
        // Each label area sits one pixel below its knob, reaches 12 pixels past it on each side
        // and is 19 high. Its centre must be light enough for the dark text.
        const juce::Rectangle<int> label (k.getX() - 12, k.getBottom() + 1, k.getWidth() + 24, 19);
        EXPECT_GT (brightnessAt (label.getCentre()), 0.6f) << label.toString();
    }
    EXPECT_GT (brightnessAt ({ 275, 989 }), 0.6f);   // lookahead label
    EXPECT_GT (brightnessAt ({ 480, 294 }), 0.6f);   // preset box
    // The area behind the selector's text, checked on the strip's first part.
    EXPECT_GT (cache.selector.parts[0].getPixelAt (60, 14).getPerceivedBrightness(), 0.6f);
    // The visualizer background must stay dark for its light texts.
    EXPECT_LT (brightnessAt ({ 500, 437 }), 0.1f);   // visualizer well
}

TEST (GeneratedSkin, EveryKnobFrameDiffersFromItsNeighbour)
{
    const auto& cache = generatedCache();
    // The slider and every knob strip, each with 128 frames, where neighbouring frames must
    // differ.
    std::vector<const FilmstripImage*> strips { &cache.slider };
    for (const auto& [name, strip] : cache.knobs)
        strips.push_back (&strip);

    for (const auto* strip : strips)
        for (int f = 0; f + 1 < 128; ++f)
        {
            const auto a = strip->getFrame (f), b = strip->getFrame (f + 1);
            ASSERT_FALSE (a.isEmpty() || b.isEmpty());
            // Checks the comparison itself: a frame must equal itself, so the difference expected
            // below is not a helper failure.
            ASSERT_TRUE (framePixelsEqual (a, a));
            EXPECT_FALSE (framePixelsEqual (a, b)) << "frame " << f;
        }

    // Two-frame strips: their two states must not look the same.
    for (const auto* strip : { &cache.toggleBypass, &cache.toggleListen, &cache.selector })
        EXPECT_FALSE (framePixelsEqual (strip->getFrame (0), strip->getFrame (1)));
}

//==============================================================================
namespace
{
void processSomeAudio (SorvilAudioProcessor& processor)
{
    // Eight 256-sample blocks of a sine at 48 kHz; each processed block must stay finite, with or
    // without a skin.
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), 256);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (block * 256 + i)));
        processor.processBlock (buffer, midi);
        ASSERT_TRUE (sorvil::test::allFinite (buffer));
    }
    processor.releaseResources();
}
} // namespace

TEST (SkinInProcessor, ProcessorLoadsTheSkinBesideItsBinary)
{
    SorvilAudioProcessor processor;
    EXPECT_TRUE (processor.skin.base.isValid());
    EXPECT_TRUE (processor.skin.powerOn.isValid());
    EXPECT_TRUE (processor.skin.knobs.at ("Knob_Out_filmstrip").canDraw());
    processSomeAudio (processor);
}

// Run only inside a copy of this executable that has no skin beside it (see below).
TEST (SkinInProcessor, DISABLED_WithoutSkinImages)
{
    SorvilAudioProcessor processor;
    expectAllNull (processor.skin);
    processSomeAudio (processor);
}

TEST (SkinInProcessor, ConstructsAndProcessesWithAnEmptyOrMissingResourceFolder)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    // Once with no Resources folder beside the copy and once with an empty one, both leaving the
    // processor without images.
    for (const bool emptyFolder : { false, true })
    {
        TemporaryFolder temp;
        // The copy sits in a temporary bin folder with no skin, so the lookup in that process
        // finds nothing to load.
        const auto copy = temp.folder.getChildFile ("bin").getChildFile (self.getFileName());
        ASSERT_TRUE (copy.getParentDirectory().createDirectory());
        ASSERT_TRUE (self.copyFileTo (copy));
        // The execute bit is set explicitly so the copy can be started as a program.
        ASSERT_TRUE (copy.setExecutePermission (true));
        if (emptyFolder)
            copy.getSiblingFile ("Resources").createDirectory();

        juce::ChildProcess child;
        // The flag runs that one disabled test in the child; in this process it stays disabled
        // because the skin is present here.
        ASSERT_TRUE (child.start (juce::StringArray { copy.getFullPathName(), "--gtest_also_run_disabled_tests",
                                                      "--gtest_filter=SkinInProcessor.DISABLED_WithoutSkinImages" }));
        // readAllProcessOutput collects the child's output, which is also shown on failure.
        const auto output = child.readAllProcessOutput();
        EXPECT_TRUE (child.waitForProcessToFinish (120000));
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        // An exit code of zero would also come from a filter that matched no test, so the summary
        // line confirms exactly one test ran and passed.
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    }
}

//==============================================================================
// Each built format finds the skin from its own binary, as it does inside a host.
TEST (SkinInFormats, EveryBuiltFormatFindsTheWholeSkin)
{
    // Binary paths come from build definitions, one for each format that was built.
    struct Format
    {
        const char* name;
        juce::String binary;
        juce::String resources; // relative to the binary's folder
    };
    std::vector<Format> formats;
#ifdef SORVIL_STANDALONE_BINARY
    formats.push_back ({ "Standalone", SORVIL_STANDALONE_BINARY, "Resources" });
#endif
#ifdef SORVIL_VST3_BINARY
    // The VST3 binary sits one folder deeper than its Resources folder, hence the parent step.
    formats.push_back ({ "VST3", SORVIL_VST3_BINARY, "../Resources" });
#endif
#ifdef SORVIL_LV2_BINARY
    formats.push_back ({ "LV2", SORVIL_LV2_BINARY, "Resources" });
#endif
    if (formats.empty())
        GTEST_SKIP() << "no plug-in format is built";

    for (const auto& format : formats)
    {
        const juce::File binary (format.binary);
        ASSERT_TRUE (binary.existsAsFile()) << format.name;
        const auto folder = sorvil::skin::findResourceFolderFor (binary);
        EXPECT_EQ (folder, binary.getParentDirectory().getChildFile (format.resources)) << format.name;

        SkinCache cache;
        cache.load (folder);
        EXPECT_TRUE (cache.base.isValid() && cache.shadow.isValid() && cache.powerOn.isValid()) << format.name;
        for (const auto& [name, strip] : cache.knobs)
            EXPECT_TRUE (strip.canDraw()) << format.name << " " << name;
        for (const auto* strip : { &cache.slider, &cache.toggleBypass, &cache.toggleListen, &cache.selector })
            EXPECT_TRUE (strip->canDraw()) << format.name;

        // Not a stale copy: the very files the build generated last.
        for (const auto& name : skinFileNames())
            EXPECT_TRUE (sameBytes (folder.getChildFile (name), generatedSkin().getChildFile (name)))
                << format.name << " " << name;
    }
}

//==============================================================================
// The build copies and redoes nothing for an image whose bytes did not change, so
// the generator leaves such a file untouched, time stamp included.
TEST (SkinGenerator, RewritesOnlyTheImagesThatChanged)
{
    TemporaryFolder temp;
    const auto skin = temp.folder.getChildFile ("skin");
    // Works on a copy, so the generated skin that other tests read stays untouched.
    ASSERT_TRUE (generatedSkin().copyDirectoryTo (skin));

    const juce::String stale = "filmstrips/Knob_Mix_filmstrip_q3.png", missing = "power_on.png";
    // One file gets wrong bytes and one is deleted; both must be written again.
    ASSERT_TRUE (skin.getChildFile (stale).replaceWithText ("not this image"));
    ASSERT_TRUE (skin.getChildFile (missing).deleteFile());
    const juce::Time longAgo (2001, 0, 1, 12, 0);
    // Every other file is stamped with an old time, so any rewrite shows as a changed time stamp.
    for (const auto& name : skinFileNames())
        if (name != missing)
            ASSERT_TRUE (skin.getChildFile (name).setLastModificationTime (longAgo)) << name;

    juce::ChildProcess generator;
    // The generator gets the target folder as its only argument.
    ASSERT_TRUE (generator.start (juce::StringArray { SORVIL_SKIN_GENERATOR, skin.getFullPathName() }));
    const auto output = generator.readAllProcessOutput();
    ASSERT_TRUE (generator.waitForProcessToFinish (120000));
    ASSERT_EQ (generator.getExitCode(), 0u) << output;

    for (const auto& name : skinFileNames())
    {
        const auto file = skin.getChildFile (name);
        EXPECT_TRUE (sameBytes (file, generatedSkin().getChildFile (name))) << name;
        const bool rewritten = name == stale || name == missing;
        // A time other than the old stamp means the generator wrote the file; only the two changed
        // files may show one.
        EXPECT_EQ (file.getLastModificationTime() != longAgo, rewritten) << name;
    }
    // Changed files are written beside themselves and renamed into place: nothing else stays.
    EXPECT_EQ (skin.findChildFiles (juce::File::findFiles, true).size(), skinFileNames().size());
}

//==============================================================================
// One decoded skin per process: every processor's images share their pixels.
namespace
{
using sorvil::skin::SkinImageStore;

bool samePixels (const juce::Image& a, const juce::Image& b)
{
    // True only for the same underlying pixel data object, not merely equal pixels; a null image
    // never counts as shared.
    return a.isValid() && a.getPixelData() == b.getPixelData();
}

void expectSharedSkin (const SkinCache& a, const SkinCache& b)
{
    EXPECT_TRUE (samePixels (a.base, b.base));
    EXPECT_TRUE (samePixels (a.shadow, b.shadow));
    EXPECT_TRUE (samePixels (a.powerOn, b.powerOn));
    for (const auto& [name, strip] : a.knobs)
        for (size_t k = 0; k < strip.parts.size(); ++k)
            EXPECT_TRUE (samePixels (strip.parts[k], b.knobs.at (name).parts[k])) << name << " part " << k;
    EXPECT_TRUE (samePixels (a.slider.parts[3], b.slider.parts[3]));
    EXPECT_TRUE (samePixels (a.selector.parts[0], b.selector.parts[0]));
}

juce::Colour topLeftOf (const juce::Image& image) { return image.getPixelAt (0, 0); }
} // namespace

TEST (SharedSkin, ProcessorsShareOneDecodeOfTheSkin)
{
    auto& store = SkinImageStore::instance();
    SorvilAudioProcessor first;
    // The count is taken after the first processor, which may be the one that decodes the skin.
    const auto decodes = store.numDecoded();
    SorvilAudioProcessor second, third;

    // Building more processors after the first must not decode any file again.
    EXPECT_EQ (store.numDecoded(), decodes); // the later ones decode nothing
    expectSharedSkin (first.skin, second.skin);
    expectSharedSkin (first.skin, third.skin);
    EXPECT_EQ (first.skin.knobs.at ("Knob_Freq_filmstrip").frameW, second.skin.knobs.at ("Knob_Freq_filmstrip").frameW);
}

TEST (SharedSkin, AFolderThatChangesLoadsWhatIsThere)
{
    TemporaryFolder temp;
    const auto base = temp.folder.getChildFile ("base.png");
    const auto toggle = temp.folder.getChildFile ("filmstrips/Toggle_Listen_filmstrip.png");
    writePng (base, 10, 14, juce::Colours::red);
    writePng (toggle, 8, 4, juce::Colours::red);

    SkinCache before;
    before.load (temp.folder);

    // Rewritten at once with the same size and a new colour, or deleted.
    writePng (base, 10, 14, juce::Colours::blue);
    toggle.deleteFile();
    SkinCache after;
    after.load (temp.folder);

    // The new cache sees the current folder: the blue base and no listen toggle.
    EXPECT_EQ (topLeftOf (after.base), juce::Colours::blue);
    EXPECT_FALSE (after.toggleListen.canDraw());
    // An instance made earlier keeps what it loaded.
    EXPECT_EQ (topLeftOf (before.base), juce::Colours::red);
    EXPECT_TRUE (before.toggleListen.canDraw());
}

TEST (SharedSkin, PixelsGoWithTheLastCacheThatShowsThem)
{
    TemporaryFolder temp;
    writePng (temp.folder.getChildFile ("shadow.png"), 12, 12);
    auto& store = SkinImageStore::instance();
    // The count is taken before this test's caches, so images held for other tests do not matter.
    const auto heldBefore = store.numHeld();
    {
        auto first = std::make_unique<SkinCache>();
        first->load (temp.folder);
        SkinCache second;
        second.load (temp.folder);
        // Two caches of the same folder hold one image between them.
        EXPECT_EQ (store.numHeld(), heldBefore + 1);
        first.reset();
        // Destroying one cache must not release an image that another cache still uses.
        EXPECT_EQ (store.numHeld(), heldBefore + 1); // the second still shows it
    }
    // Once the last cache holding the image goes, the store lets it go too.
    EXPECT_EQ (store.numHeld(), heldBefore);
}

// Hosts may build instances on several threads at once: one decode, shared by all.
TEST (SharedSkinThreads, ProcessorsBuiltSideBySideShareOneSkin)
{
    auto& store = SkinImageStore::instance();
    const auto decodes = store.numDecoded();
    constexpr int numThreads = 4;
    std::vector<std::unique_ptr<SorvilAudioProcessor>> processors (numThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < numThreads; ++i)
        threads.emplace_back ([&processors, i] { processors[(size_t) i] = std::make_unique<SorvilAudioProcessor>(); });
    for (auto& t : threads)
        t.join();

    constexpr int skinFiles = 70;
    // Across all four threads there is at most one decode per skin file, and none if the skin was
    // already decoded earlier in the process.
    EXPECT_LE (store.numDecoded() - decodes, skinFiles);
    for (int i = 1; i < numThreads; ++i)
        expectSharedSkin (processors[0]->skin, processors[(size_t) i]->skin);
}
