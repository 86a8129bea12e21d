/*
 * Checks the plug-in editor from the outside, the way a host and a user meet it. The tests cover
 * its layout, how it crops to the artwork, the filmstrip controls, the value labels and typed
 * values, parameter attachments in both directions, painting, a lifecycle run against a live audio
 * thread, text fitting, and a disabled screenshot run. OpenEditor creates and deletes the editor
 * through the processor, and BareProcessor starts with an empty skin, so layouts follow the
 * 1000x1400 design canvas alone. Coded strips put the frame index into the red channel, so one
 * snapshot pixel tells which frame a control drew. Checks that depend on the editor's timer pump
 * the message loop until a condition holds or a generous timeout passes.
 */
#include <gtest/gtest.h>

#include "editor/PluginEditor.h"
#include "editor/ui/FittedText.h"
#include "editor/ui/VisualizerLabels.h"
#include "render/DemoSignal.h"
#include "processor/PresetManager.h"
#include "support/EditorTestAccess.h"
#include "support/TestHelpers.h"

#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <thread>

//==============================================================================
// Every skin image reaches the program through open(): counting the PNG files
// opened while the editor lives proves that it decodes none of its own.
namespace
{
// Counting is switched on only inside the lifecycle test, so files opened by other tests or by the
// test framework are not counted.
std::atomic<bool> countPngOpens { false };
// Atomic because open() can be called from any thread, including the audio thread and the
// framework's own threads.
std::atomic<int> pngOpens { 0 };

// A null path counts as no match. The suffix test ignores case, so "Knob.PNG" is counted as well
// as "knob.png".
bool isPngPath (const char* path)
{
    return path != nullptr && juce::String (juce::CharPointer_UTF8 (path)).endsWithIgnoreCase (".png");
}
} // namespace

// Defining open() with C linkage in the test program makes calls to open() resolve here first. The
// next definition in lookup order, the C library's, does the real work, so the only change is the
// counting.
extern "C" int open (const char* path, int flags, ...)
{
    using OpenFn = int (*) (const char*, int, ...);
    // The lookup runs once, on the first call, and function-local static initialisation is
    // thread-safe. RTLD_NEXT skips this definition and finds the next one.
    static const auto realOpen = reinterpret_cast<OpenFn> (dlsym (RTLD_NEXT, "open"));

    // A mode argument is passed only when the file may be created. Reading a variadic argument
    // that was never passed is undefined, so the flags decide first whether to read it.
    mode_t mode = 0;
    // O_TMPFILE is tested with == because it spans several bits, one of which it shares with
    // O_DIRECTORY. A plain directory open must not count as a temporary-file open.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE)
    {
        va_list args;
        va_start (args, flags);
        // A mode_t passed through "..." arrives promoted to int, so it is read as int and
        // converted back.
        mode = static_cast<mode_t> (va_arg (args, int));
        va_end (args);
    }

    // The count is taken before the real call, so a PNG path counts even when opening it fails.
    if (countPngOpens && isPngPath (path))
        ++pngOpens;

    // When no mode was passed, 0 is forwarded; the real open() ignores the mode in that case.
    return realOpen (path, flags, mode);
}

//==============================================================================
namespace
{
using Editor = SorvilAudioProcessorEditor;
using sorvil::skin::FilmstripHSlider;
using sorvil::skin::FilmstripImage;
using sorvil::skin::FilmstripKnob;
using sorvil::skin::FilmstripToggle;

// Matches the number of rows in knobDesigns and knobLabelDesigns.
constexpr int numKnobs = 15;
// 1 visualizer, 30 children for the 15 knobs and their labels, 4 for the switches, slider and
// slider label, 7 zones and the resize corner, 43 in all.
constexpr int numChildren = 1 + 2 * numKnobs + 4 + 7 + 1; // ... + the resize corner

// The knobs in stacking order, with their design rectangles.
struct KnobDesign
{
    // Compared with the paramId of the FilmstripKnob at the same position.
    const char* paramId;
    // Given in design units of the 1000x1400 canvas, where one unit is one pixel at the design
    // size.
    juce::Rectangle<int> bounds;
    // What the label shows at the parameter's default value once the first tick has run.
    const char* defaultText;
};

// Row i describes knob i, which is child knobChild(i); the rows follow the editor's stacking
// order.
const KnobDesign knobDesigns[numKnobs] = {
    { "focus", { 212, 584, 124, 112 }, "100 Hz" },        { "threshold", { 438, 584, 124, 112 }, "-24.0 dB" },
    { "ratio", { 664, 584, 124, 112 }, "4.0:1" },         { "sc_hpf", { 195, 851, 58, 51 }, "30 Hz" },
    { "sc_lpf", { 288, 851, 58, 51 }, "1.50 kHz" },       { "attack", { 419, 804, 58, 51 }, "2.00 ms" },
    { "hold", { 523, 804, 58, 51 }, "0.00 ms" },          { "release", { 419, 903, 58, 51 }, "140.0 ms" },
    { "knee", { 523, 903, 58, 51 }, "6.0 dB" },           { "depth", { 654, 804, 58, 51 }, "6.0 dB" },
    { "stereo_link", { 747, 804, 58, 51 }, "100 %" },     { "makeup", { 700, 902, 58, 51 }, "0.0 dB" },
    { "input", { 225, 1054, 75, 68 }, "0.0 dB" },         { "mix", { 463, 1054, 74, 68 }, "100 %" },
    { "output", { 700, 1054, 75, 68 }, "0.0 dB" },
};

// Value labels under the knobs, in the same order.
const juce::Rectangle<int> knobLabelDesigns[numKnobs] = {
    { 200, 697, 148, 19 }, { 426, 697, 148, 19 }, { 652, 697, 148, 19 }, { 183, 903, 82, 19 },
    { 276, 903, 82, 19 },  { 407, 856, 82, 19 },  { 511, 856, 82, 19 },  { 407, 955, 82, 19 },
    { 511, 955, 82, 19 },  { 642, 856, 82, 19 },  { 735, 856, 82, 19 },  { 688, 954, 82, 19 },
    { 213, 1123, 99, 19 }, { 451, 1123, 98, 19 }, { 688, 1123, 99, 19 },
};

// The children after the knobs: switches, slider, its label and the seven zones.
const juce::Rectangle<int> otherDesigns[] = {
    { 644, 964, 21, 21 }, { 757, 964, 22, 21 }, { 193, 958, 164, 22 }, { 193, 981, 164, 17 },
    { 180, 244, 74, 62 }, { 369, 283, 27, 22 }, { 402, 283, 25, 22 },  { 428, 283, 142, 22 },
    { 572, 283, 22, 22 }, { 595, 283, 22, 22 }, { 181, 791, 179, 29 },
};

// The visualizer's rectangle at the design size; it is child 0.
const juce::Rectangle<int> visualizerDesign { 200, 352, 602, 170 };

// Indexes follow the child order: the visualizer, then a knob and its label for each knob, then
// the other controls. That gives autoGain 31, listen 32, lookahead 33, lookahead label 34 and
// zones 35 to 41, with the corner at 42.
enum ChildIndex
{
    visualizerChild = 0,
    autoGainChild = 1 + 2 * numKnobs,
    listenChild,
    lookaheadChild,
    lookaheadLabelChild,
    firstZoneChild,
};

// Knob i is child 1 + 2i and its label the child just after it, so knob 0 is child 1 with its
// label at 2, and knob 14 is child 29 with its label at 30.
int knobChild (int i) { return 1 + 2 * i; }
int knobLabelChild (int i) { return 2 + 2 * i; }

// The editor as a host holds it: created through the processor, deleted after
// telling the processor.
struct OpenEditor
{
    // The cast gives null when the processor's editor is of another type. Most tests then
    // dereference it directly; the lifecycle test asserts it first.
    explicit OpenEditor (SorvilAudioProcessor& p) : processor (p)
    {
        editor = dynamic_cast<Editor*> (processor.createEditorIfNeeded());
    }

    ~OpenEditor()
    {
        // The processor is told before the editor is destroyed, so it lets go of its pointer while
        // the editor still exists.
        processor.editorBeingDeleted (editor);
        delete editor;
    }

    // Indexes come from ChildIndex, knobChild and knobLabelChild, which rely on the child order
    // checked in the layout tests.
    juce::Component& child (int index) const { return *editor->getChildComponent (index); }
    template <typename T>
    T& childAs (int index) const
    {
        // A reference dynamic_cast throws std::bad_cast on a type mismatch, so a wrong child type
        // fails the test through an exception.
        return dynamic_cast<T&> (child (index));
    }

    // Waits for the editor's first tick, which fills every label at once.
    bool waitForFirstTick() const
    {
        // Knob 0's label stands for all of them, because the first tick fills every label
        // together; until then its text is empty.
        auto& label = childAs<juce::Label> (knobLabelChild (0));
        // Gives the result of pumping the message loop until the label has text, bounded by
        // tickTimeoutMs, so a caller's ASSERT fails if the tick never arrives.
        return sorvil::test::pumpMessagesUntil ([&] { return label.getText().isNotEmpty(); }, tickTimeoutMs);
    }

    // Ten seconds. The conditions are met within a few ticks on an idle machine.
    static constexpr int tickTimeoutMs = 10000; // generous: loaded machines and sanitizers

    SorvilAudioProcessor& processor;
    Editor* editor = nullptr;
};

// A processor whose skin holds only what a test puts there.
struct BareProcessor : SorvilAudioProcessor
{
    // The skin is cleared after the base constructor has filled it. The editor then finds no
    // artwork and lays out on the whole design canvas.
    BareProcessor() { skin = {}; }
};

// A transparent ARGB image with only `area` filled, in grey 90 at the given alpha. The tests use
// it to place opaque artwork where they want it.
juce::Image filledImage (int w, int h, juce::Rectangle<int> area, juce::uint8 alpha)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (area, juce::Colour ((juce::uint8) 90, 90, 90, alpha));
    return image;
}

// Waits until the editor's timer shows the parameter's own text in the label.
bool labelShowsItsValue (const juce::Label& label, const juce::RangedAudioParameter& param)
{
    // Compares against the parameter's own text, so the test relies on no formatting rules of its
    // own.
    return sorvil::test::pumpMessagesUntil ([&] { return label.getText() == param.getCurrentValueAsText(); },
                                            OpenEditor::tickTimeoutMs);
}

// The value in the parameter's own units, not normalised: a focus set to 250 Hz reads 250.
float raw (SorvilAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

//==============================================================================
// Coded strips: frame f is filled with red = f, so a rendered pixel names its frame.
juce::Colour frameColour (int frame) { return juce::Colour ((juce::uint8) frame, (juce::uint8) 0x80, (juce::uint8) 0x40); }

// Frames are 6x6 pixels, so the pixel a control shows at its centre is (3, 3) at that size.
constexpr int frameSize = 6;

// Lays the frames side by side in one row. firstFrame lets part k carry global frame numbers 32k
// to 32k + 31, so the red channel names the frame across all parts.
juce::Image codedPart (int firstFrame, int frames)
{
    juce::Image image (juce::Image::ARGB, frames * frameSize, frameSize, true);
    for (int i = 0; i < frames; ++i)
        image.clear ({ i * frameSize, 0, frameSize, frameSize }, frameColour (firstFrame + i));
    return image;
}

// A failing ASSERT returns only from this helper. The test then fails at its next check, such as
// the frame width of the loaded strip.
void writePng (const juce::Image& image, const juce::File& file)
{
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
}

// The frame a control shows: the red of its middle pixel, or -1 when it draws nothing there.
int shownFrame (juce::Component& c)
{
    // The snapshot renders the control alone over transparency, so an alpha of 0 means nothing was
    // painted at that point.
    const auto image = c.createComponentSnapshot (c.getLocalBounds());
    // At 6x6 this samples (3, 3); at 2x2 it samples (1, 1).
    const auto pixel = image.getPixelAt (c.getWidth() / 2, c.getHeight() / 2);
    return pixel.getAlpha() == 0 ? -1 : (int) pixel.getRed();
}

// Checks every pixel; a single one with nonzero alpha means the control drew something.
bool drawsNothing (juce::Component& c)
{
    const auto image = c.createComponentSnapshot (c.getLocalBounds());
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

// The event has its press at the component's centre and its current position at pos, both times
// now, one click, and c as both event component and originator.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> pos, juce::ModifierKeys mods, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    const auto down = c.getLocalBounds().getCentre().toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             pos,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &c,
             &c,
             now,
             down,
             now,
             1,
             dragged };
}

// Press in the middle, drag by `delta`, release.
void pressDragRelease (juce::Component& c, juce::ModifierKeys mods, juce::Point<float> delta)
{
    // Calls the handlers directly, bypassing the desktop's mouse dispatch; the drag is a single
    // step to centre + delta.
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (mouseEvent (c, centre, mods, false));
    c.mouseDrag (mouseEvent (c, centre + delta, mods, true));
    c.mouseUp (mouseEvent (c, centre + delta, mods, true));
}

// Press and release in the middle, without moving.
void click (juce::Component& c, juce::ModifierKeys mods)
{
    // Down and up at the same point with no drag flag, which controls treat as a click.
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    c.mouseDown (mouseEvent (c, centre, mods, false));
    c.mouseUp (mouseEvent (c, centre, mods, false));
}
} // namespace

//==============================================================================
TEST (EditorLayout, WithoutSkinOpensAt586x820WithItsLimits)
{
    // With no artwork the editor opens on the whole canvas at height 820, and 820 * 1000 / 1400 =
    // 585.7 rounds to a width of 586.
    BareProcessor p;
    OpenEditor open (p);
    auto& e = *open.editor;

    EXPECT_EQ (e.getWidth(), 586);
    EXPECT_EQ (e.getHeight(), 820);
    // Stops the test here if the count differs, since every child index used below would then
    // point at the wrong control.
    ASSERT_EQ (e.getNumChildComponents(), numChildren);
    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (&open.child (numChildren - 1)), nullptr);

    auto* c = e.getConstrainer();
    // Both limits keep the canvas ratio: 430/602 and 1200/1680 both come to about 0.714.
    EXPECT_EQ (c->getMinimumWidth(), 430);
    EXPECT_EQ (c->getMinimumHeight(), 602);
    EXPECT_EQ (c->getMaximumWidth(), 1200);
    EXPECT_EQ (c->getMaximumHeight(), 1680);
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 1000.0 / 1400.0);
    EXPECT_TRUE (e.isResizable());

    // At height 820 the scale is 820/1400, about 0.586. The visualizer then becomes x 200*0.586 =
    // 117, y 352*0.586 = 206, width 602*0.586 = 352.6 → 353 and height 170*0.586 = 99.6 → 100.
    const struct
    {
        int child;
        juce::Rectangle<int> expected;
    } cases[] = {
        { visualizerChild, { 117, 206, 353, 100 } },  { knobChild (0), { 124, 342, 73, 66 } },
        { knobLabelChild (0), { 117, 408, 87, 11 } }, { lookaheadChild, { 113, 561, 96, 13 } },
        { lookaheadLabelChild, { 113, 575, 96, 10 } },
    };
    for (const auto& c2 : cases)
        EXPECT_EQ (open.child (c2.child).getBounds(), c2.expected) << "child " << c2.child;

    // Label font height is 0.0135 times the window height: 820 * 0.0135 = 11.07.
    EXPECT_NEAR (open.childAs<juce::Label> (knobLabelChild (0)).getFont().getHeight(), 11.07f, 1e-4f);
}

TEST (EditorLayout, AtDesignSizeEveryChildIsItsDesignRectangle)
{
    BareProcessor p;
    OpenEditor open (p);
    // At 1000x1400 the scale is 1, so each child sits exactly on its design rectangle.
    open.editor->setSize (1000, 1400);

    EXPECT_EQ (open.child (visualizerChild).getBounds(), visualizerDesign);
    for (int i = 0; i < numKnobs; ++i)
    {
        EXPECT_EQ (open.child (knobChild (i)).getBounds(), knobDesigns[i].bounds) << knobDesigns[i].paramId;
        EXPECT_EQ (open.child (knobLabelChild (i)).getBounds(), knobLabelDesigns[i]) << knobDesigns[i].paramId;
        EXPECT_EQ (open.childAs<FilmstripKnob> (knobChild (i)).paramId, knobDesigns[i].paramId);
    }
    for (int i = 0; i < (int) std::size (otherDesigns); ++i)
        EXPECT_EQ (open.child (autoGainChild + i).getBounds(), otherDesigns[i]) << "child " << autoGainChild + i;

    // The resize corner is an 18x18 square in the bottom-right corner.
    EXPECT_EQ (open.child (numChildren - 1).getBounds(), juce::Rectangle<int> (982, 1382, 18, 18));

    // The label font has a floor of 8 pixels.
    for (const auto& size : { std::pair { 423, 592 }, std::pair { 424, 593 } })
    {
        // These sizes straddle the floor: 592 * 0.0135 = 7.99 is raised to 8, while 593 * 0.0135 =
        // 8.006 stays as computed.
        open.editor->setSize (size.first, size.second);
        EXPECT_NEAR (open.childAs<juce::Label> (knobLabelChild (3)).getFont().getHeight(),
                     std::max ((float) size.second * 0.0135f, 8.0f), 1e-4f);
    }
}

TEST (EditorLayout, CanvasCropsToTheOpaqueArtwork)
{
    using R = juce::Rectangle<int>;
    // The fallback canvas, used when no artwork counts as opaque.
    const R whole { 0, 0, 1000, 1400 };

    // Each case gives the artwork, the canvas expected from it, and the default window size at
    // height 820 or at the width limit.
    const struct
    {
        const char* name;
        juce::Image base, shadow;
        R canvas;
        int width, height;
    } cases[] = {
        { "opaque base", filledImage (1000, 1400, { 100, 100, 800, 1200 }, 255), {}, { 72, 58, 856, 1284 }, 547, 820 },
        { "alpha 9 is opaque", filledImage (1000, 1400, { 100, 100, 800, 1200 }, 9), {}, { 72, 58, 856, 1284 }, 547, 820 },
        { "alpha 8 is transparent", filledImage (1000, 1400, { 100, 100, 800, 1200 }, 8), {}, whole, 586, 820 },
        { "shadow alone", {}, filledImage (1000, 1400, { 100, 100, 800, 1200 }, 255), { 72, 58, 856, 1284 }, 547, 820 },
        { "union of both",
          filledImage (1000, 1400, { 100, 100, 400, 1200 }, 255),
          filledImage (1000, 1400, { 500, 100, 400, 600 }, 255),
          { 72, 58, 856, 1284 },
          547,
          820 },
        { "margins cut at the edges", filledImage (1000, 1400, { 0, 0, 500, 700 }, 255), {}, { 0, 0, 518, 724 }, 587, 820 },
        { "no alpha channel", juce::Image (juce::Image::RGB, 1000, 1400, true), {}, whole, 586, 820 },
        // Mended: these broke the size limits or divided by zero.
        { "too small for the limits", filledImage (1000, 1400, { 400, 600, 50, 50 }, 255), {}, whole, 586, 820 },
        { "opaque only outside the design", filledImage (1200, 1600, { 1100, 1500, 50, 50 }, 255), {}, whole, 586, 820 },
        { "very wide artwork", filledImage (1000, 1400, { 0, 600, 1000, 100 }, 255), {}, { 0, 596, 1000, 108 }, 1200, 130 },
    };

    BareProcessor p; // each case opens a new editor, which crops anew
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The skin images are set before the editor is created, because the editor crops when it
        // is constructed.
        p.skin.base = c.base;
        p.skin.shadow = c.shadow;
        OpenEditor open (p);
        auto& e = *open.editor;

        // Canvas 856x1284 at height 820 gives 820 * 856 / 1284 = 546.7 → 547. The wide canvas
        // 1000x108 is held to the 1200 width limit, giving 1200 * 108 / 1000 = 129.6 → 130.
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);

        auto* limits = e.getConstrainer();
        EXPECT_GE (limits->getMaximumWidth(), limits->getMinimumWidth());
        EXPECT_GE (e.getWidth(), limits->getMinimumWidth());
        EXPECT_LE (e.getWidth(), limits->getMaximumWidth());
        EXPECT_GE (e.getHeight(), limits->getMinimumHeight());
        EXPECT_LE (e.getHeight(), limits->getMaximumHeight());
        // The window ratio follows the cropped canvas, not the 1000x1400 design.
        EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), (double) c.canvas.getWidth() / c.canvas.getHeight());

        // At the canvas's own size one pixel is one design unit, offset by the canvas.
        e.setSize (c.canvas.getWidth(), c.canvas.getHeight());
        // With the canvas shifted to (72, 58), the visualizer's x of 200 lands at 128.
        EXPECT_EQ (open.child (visualizerChild).getBounds(), visualizerDesign - c.canvas.getPosition());
        EXPECT_EQ (open.child (knobChild (14)).getBounds(), knobDesigns[14].bounds - c.canvas.getPosition());
    }
}

//==============================================================================
TEST (FilmstripControls, ShowTheFrameOfTheirValue)
{
    // The parts are written as real PNG files, so the strips go through the same loading path as a
    // skin.
    sorvil::test::TemporaryFolder temp;
    // Four parts of 32 frames, frames 0 to 127 in all, under the names partFileName gives for
    // "Strip".
    for (int k = 0; k < 4; ++k)
        writePng (codedPart (32 * k, 32), temp.folder.getChildFile (sorvil::skin::partFileName ("Strip", k)));
    // A two-frame switch strip: frame 0 for off and frame 1 for on.
    writePng (codedPart (0, 2), temp.folder.getChildFile ("Switch.png"));

    FilmstripImage strip, switchStrip;
    strip.loadQ (temp.folder, "Strip");
    switchStrip.loadSingle (temp.folder, "Switch.png");
    // A frame width of 6 shows the parts were found and decoded; without this the frame checks
    // below would mean nothing.
    ASSERT_EQ (strip.frameW, frameSize);

    FilmstripKnob knob;
    FilmstripHSlider slider;
    // The knob and the slider share one strip and get the same range and size, so they must show
    // the same frames.
    for (auto* s : { (juce::Slider*) &knob, (juce::Slider*) &slider })
    {
        s->setRange (0.0, 1.0);
        s->setBounds (0, 0, frameSize, frameSize);
    }
    knob.setStrip (&strip);
    slider.setStrip (&strip);

    // The pair 0.248 and 0.25 straddles the boundary between part 0 and part 1 (frames 31 and 32),
    // and 1.0 must land on frame 127, the last one.
    const struct
    {
        double position;
        int frame;
    } cases[] = { { 0.0, 0 }, { 0.248, 31 }, { 0.25, 32 }, { 0.5, 64 }, { 1.0, 127 } };

    for (const auto& c : cases)
    {
        knob.setValue (c.position);
        slider.setValue (c.position);
        EXPECT_EQ (shownFrame (knob), c.frame) << "knob at " << c.position;
        EXPECT_EQ (shownFrame (slider), c.frame) << "slider at " << c.position;
    }

    FilmstripToggle toggle;
    toggle.setBounds (0, 0, frameSize, frameSize);
    toggle.setStrip (&switchStrip);
    EXPECT_EQ (shownFrame (toggle), 0);
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (shownFrame (toggle), 1);

    // Squeezed into 2 pixels, the whole frame still shows.
    knob.setValue (1.0);
    // The 6x6 frame is drawn into 2x2. The tolerance allows for resampling at the edges of the
    // solid frame.
    knob.setBounds (0, 0, 2, 2);
    EXPECT_NEAR (shownFrame (knob), 127, 2);
}

TEST (FilmstripControls, BrokenStripsDrawNothing)
{
    // One valid 32-frame part, reused as all four parts.
    const auto part = codedPart (0, 32);
    // Builds a strip that would draw correctly, 4 parts of 32 frames of 6x6, then applies the
    // single change under test.
    auto strip = [&] (auto change) {
        FilmstripImage s;
        s.parts = { part, part, part, part };
        s.numParts = 4;
        s.framesPerPart = 32;
        s.frameW = frameSize;
        s.frameH = frameSize;
        change (s);
        return s;
    };

    const struct
    {
        const char* name;
        FilmstripImage strip;
    } cases[] = {
        { "frameW 0", strip ([] (auto& s) { s.frameW = 0; }) },
        { "frameH 0", strip ([] (auto& s) { s.frameH = 0; }) },
        { "no part 0", strip ([] (auto& s) { s.parts[0] = {}; }) },
        { "no frames per part", strip ([] (auto& s) { s.framesPerPart = 0; }) },
        { "frames past the last part", strip ([] (auto& s) { s.framesPerPart = 16; }) },
        { "missing last part", strip ([] (auto& s) { s.parts[3] = {}; }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FilmstripKnob knob;
        knob.setRange (0.0, 1.0);
        knob.setValue (1.0);
        knob.setBounds (0, 0, frameSize, frameSize);
        knob.setStrip (&c.strip);
        EXPECT_TRUE (drawsNothing (knob));
    }

    // These controls never get a strip, so they paint with a null strip pointer.
    FilmstripKnob knob;
    knob.setBounds (0, 0, frameSize, frameSize);
    FilmstripToggle toggle;
    toggle.setBounds (0, 0, frameSize, frameSize);
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (drawsNothing (knob)) << "null strip";
    EXPECT_TRUE (drawsNothing (toggle)) << "null strip";
}

TEST (FilmstripControls, PopupClicksGoToTheCallbackAndNeverMoveTheControl)
{
    // Right button alone, and Ctrl with the left button, both count as popup clicks when a
    // callback is set.
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    const auto ctrlLeft = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    // popup marks the cases where the callback should receive the click instead of the control.
    const struct
    {
        const char* name;
        juce::ModifierKeys mods;
        bool withCallback;
        bool popup;
    } cases[] = {
        { "right click", right, true, true },
        { "ctrl click", ctrlLeft, true, true },
        { "left click", left, true, false },
        { "right click without callback", right, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray popups;
        // The callback is set only in the withCallback cases. The right click without a callback
        // must therefore behave like an ordinary mouse action.
        auto attach = [&] (auto& control, const char* id) {
            control.setBounds (0, 0, 100, 100);
            control.setVisible (true);
            control.paramId = id;
            if (c.withCallback)
                control.onPopupMenu = [&popups] (const juce::String& paramId) { popups.add (paramId); };
        };

        FilmstripKnob knob;
        attach (knob, "focus");
        knob.setRange (0.0, 1.0);
        knob.setValue (0.5);
        // A double click that got through would jump the knob to 0.9.
        knob.setDoubleClickReturnValue (true, 0.9);
        // A normal drag down first: a popup drag up must not take over its state.
        pressDragRelease (knob, left, { -40.0f, 40.0f });
        // The value left by the ordinary drag, which any popup action must keep.
        const auto before = knob.getValue();
        // A drag up would raise the value if it reached the slider.
        pressDragRelease (knob, c.mods, { 40.0f, -40.0f });
        if (c.popup) // a second popup click in quick succession is no double click
        {
            // A second popup click and then a direct double-click call. Only the click may reach
            // the callback, and neither may move the knob to 0.9.
            click (knob, c.mods);
            knob.mouseDoubleClick (mouseEvent (knob, knob.getLocalBounds().getCentre().toFloat(), c.mods, false));
        }

        FilmstripToggle toggle;
        attach (toggle, "listen");
        click (toggle, c.mods);

        if (c.popup)
        {
            // The popups expected are the drag's press, the second click and the toggle's click;
            // the double click adds none.
            EXPECT_EQ (popups, juce::StringArray ("focus", "focus", "listen"));
            EXPECT_EQ (knob.getValue(), before);
            EXPECT_FALSE (toggle.getToggleState());
        }
        else
        {
            EXPECT_TRUE (popups.isEmpty());
            // Without a popup, the drags move the knob, and the toggle's click flips it on.
            EXPECT_NE (knob.getValue(), before);
            EXPECT_TRUE (toggle.getToggleState());
        }
    }
}

//==============================================================================
TEST (EditorValueLabels, ShowTheDefaultTextsAfterTheFirstTick)
{
    BareProcessor p;
    OpenEditor open (p);

    // Labels stay empty until the first tick fills them.
    EXPECT_TRUE (open.childAs<juce::Label> (knobLabelChild (0)).getText().isEmpty());
    ASSERT_TRUE (open.waitForFirstTick());

    for (int i = 0; i < numKnobs; ++i)
        EXPECT_EQ (open.childAs<juce::Label> (knobLabelChild (i)).getText(), knobDesigns[i].defaultText)
            << knobDesigns[i].paramId;
    EXPECT_EQ (open.childAs<juce::Label> (lookaheadLabelChild).getText(), "0.00 ms");

    // Host changes reach the labels at the next tick.
    p.apvts.getParameter ("ratio")->setValueNotifyingHost (1.0f);
    // Normalised 1.0 is the top of the ratio range, which the label shows as "20.0:1".
    auto& ratio = open.childAs<juce::Label> (knobLabelChild (2));
    EXPECT_TRUE (labelShowsItsValue (ratio, *p.apvts.getParameter ("ratio")));
    EXPECT_EQ (ratio.getText(), "20.0:1");
}

TEST (EditorValueLabels, TypedValuesGoThroughTheParametersOwnConversionAsOneGesture)
{
    // Counts value changes and gesture edges, so an accepted entry shows up as exactly one change
    // inside one begin/end pair.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override { ++gestures; }
        int changes = 0, gestures = 0;
    };

    // In the focus rows the limit is 1200 Hz, and typed values in other units go through the
    // parameter's own conversion. Typing the text the label already shows sends nothing.
    const struct
    {
        int child;
        const char* paramId;
        const char* typed;
        bool accepted;
        float rawAfter;
    } cases[] = {
        { knobLabelChild (0), "focus", "250", true, 250.0f },
        { knobLabelChild (0), "focus", "450 Hz", true, 450.0f },
        { knobLabelChild (0), "focus", "5000", true, 1200.0f }, // limited by the parameter
        { knobLabelChild (4), "sc_lpf", "2 kHz", true, 2000.0f }, // the unit the label shows
        { knobLabelChild (4), "sc_lpf", "1.50kHz", false, 1500.0f }, // the value it holds: nothing to send
        { knobLabelChild (1), "threshold", "-10.5 dB", true, -10.5f },
        { knobLabelChild (1), "threshold", "-inf dB", true, -60.0f }, // the parameter's own text
        { lookaheadLabelChild, "lookahead", "5", true, 5.0f },
        // Mended: non-finite numbers used to reach the parameter.
        { knobLabelChild (0), "focus", "nan", false, 100.0f },
        { knobLabelChild (0), "focus", "inf", false, 100.0f },
        { knobLabelChild (0), "focus", "-inf", false, 100.0f },
        { knobLabelChild (1), "threshold", "inf", false, -24.0f },
        { knobLabelChild (1), "threshold", "NaN dB", false, -24.0f },
        // Mended: a text without a number used to set the parameter's bottom.
        { knobLabelChild (2), "ratio", "abc", false, 4.0f },
    };

    // Typing needs the editor on screen: the label's text box takes the keyboard focus.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    BareProcessor p;
    OpenEditor open (p);
    // On the desktop and visible, so the label's text editor can take the keyboard focus.
    open.editor->addToDesktop (0);
    open.editor->setVisible (true);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.paramId) + " <- " + c.typed);
        auto* param = p.apvts.getParameter (c.paramId);
        auto& label = open.childAs<juce::Label> (c.child);
        // Each case starts from the default, whatever the case before it left behind.
        param->setValueNotifyingHost (param->getDefaultValue());
        // Waits for the label to catch up before typing, so textBefore matches what the label
        // shows.
        ASSERT_TRUE (labelShowsItsValue (label, *param));

        const auto textBefore = param->getCurrentValueAsText();
        Counter counter;
        // Added after the reset, so the reset's own change is not counted.
        param->addListener (&counter);

        label.showEditor();
        auto* typing = label.getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);
        typing->setText (c.typed, false);
        // The return key commits the typed text.
        typing->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        const auto committed = [&] { return ! label.isBeingEdited(); };
        // The commit can finish on a later message, so the loop pumps until the label has left
        // editing mode.
        EXPECT_TRUE (sorvil::test::pumpMessagesUntil (committed, OpenEditor::tickTimeoutMs));
        // Removed before counter goes out of scope at the end of this iteration, so the parameter
        // keeps no dangling listener.
        param->removeListener (&counter);

        EXPECT_FLOAT_EQ (raw (p, c.paramId), c.rawAfter);
        EXPECT_EQ (counter.changes, c.accepted ? 1 : 0);
        EXPECT_EQ (counter.gestures, c.accepted ? 2 : 0); // one change gesture: its begin and its end

        // A rejected entry puts the previous text back in the label.
        if (! c.accepted)
            EXPECT_EQ (label.getText(), textBefore);

        // Whether accepted or not, the label ends up showing the parameter's own text.
        EXPECT_TRUE (labelShowsItsValue (label, *param));
    }
}

TEST (EditorAttachments, FollowTheHostBothWays)
{
    BareProcessor p;
    OpenEditor open (p);

    auto& focus = open.childAs<FilmstripKnob> (knobChild (0));
    auto& lookahead = open.childAs<FilmstripHSlider> (lookaheadChild);
    auto& autoGain = open.childAs<FilmstripToggle> (autoGainChild);
    auto& listen = open.childAs<FilmstripToggle> (listenChild);

    // Host automation arrives on a thread of its own.
    std::thread host ([&] {
        // convertTo0to1 maps 300 Hz to the normalised value that setValueNotifyingHost takes.
        // Normalised 0.5 on lookahead reads back below as 5 ms.
        p.apvts.getParameter ("focus")->setValueNotifyingHost (p.apvts.getParameter ("focus")->convertTo0to1 (300.0f));
        p.apvts.getParameter ("lookahead")->setValueNotifyingHost (0.5f);
        p.apvts.getParameter ("auto_gain")->setValueNotifyingHost (1.0f);
        p.apvts.getParameter ("listen")->setValueNotifyingHost (1.0f);
    });
    // Joined before any checking, so all four changes are in place; the controls then follow on
    // the message thread.
    host.join();

    // The controls update asynchronously, so the check is repeated while messages are pumped.
    const auto controlsFollowed = [&] {
        return std::abs (focus.getValue() - 300.0) < 1e-3 && std::abs (lookahead.getValue() - 5.0) < 1e-3
               && autoGain.getToggleState() && listen.getToggleState();
    };
    EXPECT_TRUE (sorvil::test::pumpMessagesUntil (controlsFollowed, OpenEditor::tickTimeoutMs));

    // Synchronous notification sends each value through its attachment at once, so the raw values
    // can be read with no pumping.
    focus.setValue (800.0, juce::sendNotificationSync);
    lookahead.setValue (2.5, juce::sendNotificationSync);
    autoGain.setToggleState (false, juce::sendNotificationSync);
    listen.setToggleState (false, juce::sendNotificationSync);

    EXPECT_FLOAT_EQ (raw (p, "focus"), 800.0f);
    EXPECT_FLOAT_EQ (raw (p, "lookahead"), 2.5f);
    // Switching the toggles off stores 0 in their parameters.
    EXPECT_EQ (raw (p, "auto_gain"), 0.0f);
    EXPECT_EQ (raw (p, "listen"), 0.0f);
}

//==============================================================================
TEST (EditorPainting, PowerLightSelectorAndMakeupDisc)
{
    // Grey base and a green power-light image, so a sampled pixel shows which one was drawn.
    const auto grey = juce::Colour ((juce::uint8) 90, 90, 90);
    const auto green = juce::Colour (0xFF00FF00);

    BareProcessor p;
    p.skin.base = juce::Image (juce::Image::ARGB, 1000, 1400, true);
    p.skin.base.clear (p.skin.base.getBounds(), grey);
    p.skin.powerOn = juce::Image (juce::Image::ARGB, 40, 40, true);
    p.skin.powerOn.clear (p.skin.powerOn.getBounds(), green);
    // A one-part selector with frames coded 200 and 201, so frame 0 reads as red 200.
    p.skin.selector.parts[0] = codedPart (200, 2);
    p.skin.selector.numParts = 1;
    p.skin.selector.numFrames = p.skin.selector.framesPerPart = 2;
    p.skin.selector.frameW = p.skin.selector.frameH = frameSize;

    OpenEditor open (p);
    // At the design size the sample points below are in design units.
    open.editor->setSize (1000, 1400);

    // Points inside the power light, the makeup disc and the character box.
    const juce::Point<int> powerLight { 216, 273 }, makeupDisc { 730, 931 }, characterBox { 320, 805 };

    const struct
    {
        float bypass, autoGain;
        bool lightOn, discOn;
    } cases[] = { { 0.0f, 0.0f, true, false }, { 1.0f, 1.0f, false, true } };

    for (const auto& c : cases)
    {
        p.apvts.getParameter ("bypass")->setValueNotifyingHost (c.bypass);
        p.apvts.getParameter ("auto_gain")->setValueNotifyingHost (c.autoGain);
        // The snapshot is taken straight after the parameters are set, without pumping messages in
        // between.
        const auto image = open.editor->createComponentSnapshot (open.editor->getLocalBounds());

        EXPECT_EQ (image.getPixelAt (powerLight.x, powerLight.y), c.lightOn ? green : grey);
        const auto disc = image.getPixelAt (makeupDisc.x, makeupDisc.y);
        EXPECT_NEAR (disc.getRed(), c.discOn ? 45 : 90, 1); // half-black over grey 90
        EXPECT_EQ (image.getPixelAt (characterBox.x, characterBox.y), frameColour (200)); // frame 0
    }
}

//==============================================================================
TEST (EditorLifecycle, OpenResizeAndCloseWhileAudioRuns)
{
    // The full processor, with its real skin, so the editor shows real artwork while PNG opens are
    // counted.
    SorvilAudioProcessor p;
    constexpr int blockSize = 256;
    // Prepared before the audio thread starts calling processBlock.
    p.prepareToPlay (48000.0, blockSize);

    std::atomic<bool> running { true };
    // Plays a continuous sine through every channel and automates focus at each block, until
    // running turns false.
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()),
                                         blockSize);
        juce::MidiBuffer midi;
        auto* focus = p.apvts.getParameter ("focus");
        for (int block = 0; running; ++block)
        {
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, std::sin ((float) (block * blockSize + i) * 0.01f));
            p.processBlock (buffer, midi);
            // Focus sweeps from normalised 0 to 0.99 once every 100 blocks.
            focus->setValueNotifyingHost ((float) (block % 100) / 100.0f); // host automation
            // Gives up the time slice so the message thread is not starved by the busy loop.
            std::this_thread::yield();
        }
    });

    // Counting covers only the three editor lifetimes below.
    countPngOpens = true;
    for (int round = 0; round < 3; ++round)
    {
        OpenEditor open (p);
        ASSERT_NE (open.editor, nullptr);
        // The smallest, largest and a middle size, all at the 1000:1400 ratio.
        for (const auto& size : { std::pair { 430, 602 }, std::pair { 1200, 1680 }, std::pair { 700, 980 } })
        {
            open.editor->setSize (size.first, size.second);
            // The snapshot makes the editor paint at each size.
            open.editor->createComponentSnapshot (open.editor->getLocalBounds());
            // The condition is never true, so this pumps for the full 50 ms and lets timers and
            // async updates run.
            sorvil::test::pumpMessagesUntil ([] { return false; }, 50);
        }
    }
    countPngOpens = false;

    // The audio thread stops only after every editor is gone, so opening and closing both overlap
    // processing.
    running = false;
    audio.join();
    // Any PNG opened while an editor lived would show up here.
    EXPECT_EQ (pngOpens.load(), 0);
}

//==============================================================================
namespace
{
// Every window height from the smallest to the largest the editor allows, in steps.
std::vector<int> editorHeights (const Editor& editor)
{
    // getConstrainer is not const, hence the cast; the limits are only read.
    const auto* limits = const_cast<Editor&> (editor).getConstrainer();
    std::vector<int> heights;
    // Steps of 7 from the minimum; from 602 the loop stops at 1673, one step short of 1680.
    for (int h = limits->getMinimumHeight(); h < limits->getMaximumHeight(); h += 7)
        heights.push_back (h);
    // The maximum is added after the loop, so it is always tested, and only once.
    heights.push_back (limits->getMaximumHeight());
    return heights;
}

void setEditorHeight (Editor& editor, int height)
{
    // The width comes from the fixed ratio: 0.714 * 820 = 585.7 → 586.
    const auto aspect = editor.getConstrainer()->getFixedAspectRatio();
    editor.setSize (juce::roundToInt (aspect * height), height);
}
} // namespace

TEST (EditorText, VisualizerTextsGrowWithTheWindowAndTheTagStaysClearOfTheLegend)
{
    SorvilAudioProcessor p;
    OpenEditor open (p);
    auto& vis = open.childAs<sorvil::ui::HeroVisualizer> (0);
    EXPECT_FLOAT_EQ (vis.getTextScale(), 1.0f); // the default size shows the texts at their own sizes

    auto lastScale = 0.0f;
    for (const auto height : editorHeights (*open.editor))
    {
        setEditorHeight (*open.editor, height);
        const auto scale = vis.getTextScale();
        // The text scale may stay the same as the window grows, but never shrinks.
        EXPECT_GE (scale, lastScale) << height;
        lastScale = scale;

        const auto plot = vis.getPlotArea().toFloat();
        // Marker texts use the scaled marker height, as the visualizer does.
        const auto font = juce::Font (sorvil::ui::markerFontHeight * scale);
        const auto legend = sorvil::ui::layoutLegend (plot, font, scale).bounds;
        // The legend must fit in the visualizer before the tag and label checks against it mean
        // anything.
        ASSERT_TRUE (vis.getLocalBounds().toFloat().contains (legend)) << height;

        // Every quarter decibel from -60 to 0, 241 threshold positions for the tag.
        for (auto db = -60.0f; db <= 0.0f; db += 0.25f)
        {
            const auto tag = sorvil::ui::thresholdTagArea (plot, vis.yForDb (db), legend, scale);
            EXPECT_FALSE (tag.intersects (legend)) << height << " px, " << db << " dB";
            EXPECT_FALSE (sorvil::ui::backingsMeet (tag, legend, scale)) << height << " px, " << db << " dB";
            EXPECT_TRUE (vis.getLocalBounds().toFloat().contains (tag)) << height << " px, " << db << " dB";
        }

        // Focus frequencies from 20 to 1200 Hz in 5% steps, labelled with the text the visualizer
        // shows.
        for (auto hz = 20.0f; hz <= 1200.0f; hz *= 1.05f)
        {
            const auto text = "Focus " + juce::String (juce::roundToInt (hz)) + " Hz";
            const auto label = sorvil::ui::focusLabelArea (plot, vis.xForHz (hz), font.getStringWidthFloat (text), legend, scale);
            EXPECT_FALSE (label.intersects (legend)) << height << " px, " << hz << " Hz";
        }
    }
    EXPECT_GT (lastScale, 1.4f); // the largest window shows them about half as large again
}

TEST (EditorText, EveryFactoryPresetNameShowsInFullAtTheDefaultSize)
{
    SorvilAudioProcessor p;
    OpenEditor open (p);
    // Test access to the editor's private preset name font and area.
    const auto font = EditorTestAccess::presetNameFont (*open.editor);
    const auto area = EditorTestAccess::presetNameArea (*open.editor);

    for (const auto& preset : sorvil::factoryPresets())
    {
        // fitLine gives back the font to use, squeezed horizontally if needed, and whether the
        // text had to be cut.
        const auto fitted = sorvil::ui::fitLine (preset.name, font, area.getWidth());
        EXPECT_FALSE (fitted.cut) << preset.name;
        EXPECT_LE (fitted.font.getStringWidthFloat (preset.name), area.getWidth()) << preset.name;
        // Squeezing stops at minSqueeze; past that the name is cut instead.
        EXPECT_GE (fitted.font.getHorizontalScale(), sorvil::ui::minSqueeze) << preset.name;
    }

    // Short names keep the font as it is; only a much longer user name is cut.
    const struct
    {
        juce::String name;
        bool squeezed, cut;
    } cases[] = {
        { "Init", false, false },
        { "Distorted 808 Control", true, false },
        { "My very long user preset name for the late mix", true, true },
    };
    for (const auto& c : cases)
    {
        const auto fitted = sorvil::ui::fitLine (c.name, font, area.getWidth());
        EXPECT_EQ (fitted.font.getHorizontalScale() < 1.0f, c.squeezed) << c.name;
        EXPECT_EQ (fitted.cut, c.cut) << c.name;
        // When no squeeze is needed, the font comes back exactly as given.
        if (! c.squeezed)
            EXPECT_EQ (fitted.font, font) << c.name;
    }
}

// Looking at the window as a user does: the editor at its smallest, default and
// largest size while the demo's kick ducks its bass, written as PNG files into the
// folder that SORVIL_SCREENSHOT_DIR names. Run by hand:
//   SORVIL_SCREENSHOT_DIR=/tmp/shots build/bin/EditorTests --gtest_also_run_disabled_tests \
//       --gtest_filter=EditorScreens.DISABLED_SmallestDefaultLargestWhileDucking
TEST (EditorScreens, DISABLED_SmallestDefaultLargestWhileDucking)
{
    const juce::File folder (juce::SystemStats::getEnvironmentVariable ("SORVIL_SCREENSHOT_DIR", {}));
    // Without the variable the path is empty and the test stops before writing anything.
    ASSERT_TRUE (folder.getFullPathName().isNotEmpty() && folder.createDirectory());

    SorvilAudioProcessor p;
    // Stereo main plus a mono key gives the three input channels that the buffer below fills.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (p.setBusesLayout (layout));
    // With the longest factory name in the preset box.
    const auto& presets = sorvil::factoryPresets();
    // The longest name in bytes, to show the hardest case for the name box.
    const auto longest = std::max_element (presets.begin(), presets.end(), [] (const auto& a, const auto& b)
                                           { return std::strlen (a.name) < std::strlen (b.name); });
    p.presetManager.loadFactoryPreset ((int) std::distance (presets.begin(), longest));
    // Values chosen so the kick in the demo signal makes the compressor duck the bass.
    p.apvts.getParameter ("threshold")->setValueNotifyingHost (p.apvts.getParameter ("threshold")->convertTo0to1 (-30.0f));
    p.apvts.getParameter ("focus")->setValueNotifyingHost (p.apvts.getParameter ("focus")->convertTo0to1 (140.0f));
    constexpr int blockSize = 512;
    p.prepareToPlay (sorvil::render::demoSampleRate, blockSize);
    const auto demo = sorvil::render::makeDemoSignal();

    OpenEditor open (p);
    auto& vis = open.childAs<sorvil::ui::HeroVisualizer> (0);
    const auto* limits = open.editor->getConstrainer();
    const int heights[] = { limits->getMinimumHeight(), open.editor->getHeight(), limits->getMaximumHeight() };
    const char* names[] = { "smallest", "default", "largest" };

    // Play until a kick has just hit: the duck curve and the readout show it.
    juce::AudioBuffer<float> buffer (3, blockSize);
    juce::MidiBuffer midi;
    // Channels 0 and 1 take the bass, channel 2 the kick. Positions wrap modulo (bass length -
    // blockSize), so a block never reads past the end of the bass.
    const auto playBlocks = [&] (int count, int& position)
    {
        for (int b = 0; b < count; ++b, position += blockSize)
        {
            for (int ch = 0; ch < 3; ++ch)
                buffer.copyFrom (ch, 0, ch < 2 ? demo.bass : demo.kick, ch < 2 ? ch : 0,
                                 position % (demo.bass.getNumSamples() - blockSize), blockSize);
            p.processBlock (buffer, midi);
            // Feeds the visualizer from the processor after every block, without going through the
            // message loop.
            vis.pumpAnalyzers();
        }
    };

    int position = 0;
    // 300 blocks of warm-up before the first shot.
    playBlocks (300, position);
    for (size_t i = 0; i < std::size (heights); ++i)
    {
        // Plays at most 2000 more blocks, stopping once gain reduction reaches 3 dB, so each shot
        // shows a duck.
        for (int b = 0; b < 2000 && p.engine.gainReductionDb.load() < 3.0f; ++b)
            playBlocks (1, position);
        setEditorHeight (*open.editor, heights[i]);
        const auto image = open.editor->createComponentSnapshot (open.editor->getLocalBounds());
        const auto file = folder.getChildFile (juce::String ("editor-") + names[i] + ".png");
        // A FileOutputStream writes at the end of an existing file, so any old image is deleted
        // first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out)) << file.getFullPathName();
        // Five more blocks after each shot, so the next shot catches a new duck and not the same
        // one.
        playBlocks (5, position);
    }
    // Pairs the prepareToPlay above.
    p.releaseResources();
}
