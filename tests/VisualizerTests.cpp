/*
 * Checks the hero visualizer against a real processor: its lane and axis geometry, the spectrum
 * analysers, mouse drags and cursor zones, label text, palette, painting, the gain reduction
 * history copy and the thread hand-off. Tests feed spectra by filling a processor's analysis tap
 * block and setting its ready flag; `pumpAnalyzers` then takes the block, clears the flag and
 * updates the held spectra. Painting is checked by calling `paint` into a transparent ARGB image
 * and comparing pixels with an expected image or with exact colours and alphas. Most tests use the
 * fixture, a fresh processor with a visualizer at the editor's 353 x 100 size.
 */
#include <gtest/gtest.h>

#include "editor/ui/GainReductionHistory.h"
#include "editor/ui/HeroVisualizer.h"
#include "editor/ui/Palette.h"
#include "editor/ui/FftAnalyser.h"
#include "editor/ui/VisualizerGeometry.h"
#include "editor/ui/VisualizerLabels.h"
#include "editor/ui/VisualizerText.h"
#include "host/HostStandIn.h"
#include "processor/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace sorvil::ui;

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Reads the parameter in its own units, such as Hz for focus and dB for threshold.
float rawValue (SorvilAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

void setRawValue (SorvilAudioProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    // Converts a value in the parameter's units to 0..1 before setting it, so tests can write 100
    // Hz or -24 dB directly.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// The tap's block must be fully written before this store. Release ordering makes those writes
// visible to a reader that acquires `ready`.
void publish (sorvil::AnalysisTap& tap) { tap.ready.store (true, std::memory_order_release); }

void publishSine (sorvil::AnalysisTap& tap, int bin)
{
    // Exactly `bin` whole cycles over `fftSize` samples put all of the energy on that one bin, at
    // full-scale amplitude 1.
    for (int n = 0; n < fftSize; ++n)
        tap.block[(size_t) n] = (float) std::sin (twoPi * bin * n / fftSize);
    publish (tap);
}

void publishSilence (sorvil::AnalysisTap& tap)
{
    tap.block.fill (0.0f);
    publish (tap);
}

// An impulse has a flat spectrum: every bin reads the same level. Its height
// allows for the analysis window (a Hann window scaled to a mean of 1).
void publishFlatSpectrum (sorvil::AnalysisTap& tap, float levelDb)
{
    const auto hann = [] (int n) { return 0.5 - 0.5 * std::cos (twoPi * n / (fftSize - 1)); };
    double windowSum = 0.0;
    for (int n = 0; n < fftSize; ++n)
        windowSum += hann (n);
    constexpr int centre = fftSize / 2;
    // The Hann value at the centre is about 1 and the window's mean about 0.5, so `windowAtCentre`
    // is about 2.
    const auto windowAtCentre = hann (centre) * fftSize / windowSum;

    tap.block.fill (0.0f);
    // The impulse sits at the centre, where the window is largest, and its height is `numBins`
    // times the target gain divided by `windowAtCentre`.
    tap.block[centre] = (float) (numBins * juce::Decibels::decibelsToGain ((double) levelDb) / windowAtCentre);
    publish (tap);
}

juce::MouseEvent mouseAt (juce::Component& c, int x, int y)
{
    const juce::Point<float> pos ((float) x, (float) y);
    const auto now = juce::Time::getCurrentTime();
    // Both the event component and the originator are `c`, the mouse-down position is the event
    // position itself, and the event has one click, no modifiers and no drag flag.
    return { juce::Desktop::getInstance().getMainMouseSource(), pos, {}, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &c, &c, now, pos, now, 1, false };
}

juce::Image render (juce::Component& c, int width, int height)
{
    // Only `c`'s own `paint` runs, on a cleared transparent image, so child components and the
    // normal repaint path are left out.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    c.paint (g);
    return image;
}

juce::Image render (juce::Component& c) { return render (c, c.getWidth(), c.getHeight()); }

// Pixels of `area` that differ between two images.
int countDifferences (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int differences = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            differences += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return differences;
}

int countPixelsOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y) == colour ? 1 : 0;
    return n;
}

// Colours read back from faint pixels lose a little precision.
bool isCloseTo (juce::Colour a, juce::Colour b)
{
    // Each colour channel may differ by up to 6, but alpha must match exactly.
    constexpr int tolerance = 6;
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && a.getAlpha() == b.getAlpha();
}

// The 353 x 100 size of the fixture matches the editor's visualizer.
struct VisualizerTest : ::testing::Test
{
    SorvilAudioProcessor processor;
    HeroVisualizer vis { processor };

    VisualizerTest() { vis.setSize (353, 100); }
};
} // namespace

//==============================================================================
TEST_F (VisualizerTest, LanesAndAxesAtTheEditorSize)
{
    // An 8-pixel margin surrounds the lanes: 353 - 16 = 337 wide. The gain reduction lane starts
    // at 62 + 5 = 67 and ends at 92, which leaves 8 pixels below it.
    EXPECT_EQ (vis.getPlotArea(), juce::Rectangle<int> (8, 8, 337, 54));
    EXPECT_EQ (vis.getGrArea(), juce::Rectangle<int> (8, 67, 337, 25));

    const auto plot = vis.getPlotArea().toFloat();
    // The frequency axis is logarithmic from 20 Hz to 20 kHz, with fraction log(hz / 20) /
    // log(1000). 1 kHz gives log10(50) / 3 = 0.566 and 10 kHz gives log10(500) / 3 = 0.900.
    const struct { float hz, fraction; } xs[] = {
        { 20.0f, 0.0f }, { 1000.0f, 0.566f }, { 10000.0f, 0.900f }, { 20000.0f, 1.0f },
        { 5.0f, 0.0f }, { 40000.0f, 1.0f }, // limited to the axis
    };
    for (auto c : xs)
        EXPECT_NEAR ((vis.xForHz (c.hz) - plot.getX()) / plot.getWidth(), c.fraction, 0.0005f) << c.hz;

    // The level axis is linear from 0 dB at the top to -72 dB at the bottom, so -24 dB sits a
    // third of the way down; values outside that range clamp.
    const struct { float db, fraction; } ys[] = {
        { 0.0f, 0.0f }, { -24.0f, 1.0f / 3.0f }, { -72.0f, 1.0f }, { 6.0f, 0.0f }, { -100.0f, 1.0f },
    };
    for (auto c : ys)
        EXPECT_NEAR ((vis.yForDb (c.db) - plot.getY()) / plot.getHeight(), c.fraction, 1.0e-6f) << c.db;
}

TEST (VisualizerGeometry, LanesNeverNegativeOrOutsideTheBounds)
{
    // The sizes include zero and sizes too small to hold the 8-pixel margins.
    for (auto size : { juce::Point<int> (0, 0), { 10, 10 }, { 16, 16 }, { 17, 17 }, { 20, 24 }, { 353, 18 }, { 1000, 400 } })
    {
        const juce::Rectangle<int> bounds (size.x, size.y);
        const auto lanes = layoutLanes (bounds);
        for (auto lane : { lanes.plot, lanes.gr })
        {
            EXPECT_GE (lane.getWidth(), 0);
            EXPECT_GE (lane.getHeight(), 0);
            if (! lane.isEmpty())
                EXPECT_TRUE (bounds.contains (lane)) << size.toString();
        }
        // When both lanes exist, the 5-pixel gap between them is kept.
        if (! lanes.gr.isEmpty() && ! lanes.plot.isEmpty())
            EXPECT_EQ (lanes.gr.getY(), lanes.plot.getBottom() + 5);
    }
}

//==============================================================================
TEST_F (VisualizerTest, FullScaleSineOnABinReadsZeroDecibels)
{
    constexpr int bin = 100;
    publishSine (processor.bassTap, bin);
    vis.pumpAnalyzers();

    // A sine on bin 100 reads 0 dB within 0.05, and ten bins away it falls below -60 dB.
    EXPECT_NEAR (vis.getBassSpectrum()[bin], 0.0f, 0.05f);
    EXPECT_LT (vis.getBassSpectrum()[bin + 10], -60.0f);
    EXPECT_FALSE (processor.bassTap.ready.load()); // taken
    EXPECT_EQ (vis.getKickSpectrum(), silentSpectrum()); // nothing published there
}

TEST_F (VisualizerTest, PeakHoldFallsPerBlockToTheFloor)
{
    constexpr int bin = 300;
    publishSine (processor.kickTap, bin);
    vis.pumpAnalyzers();
    const auto peak = vis.getKickSpectrum()[bin];

    // Ticks without a new block hold the spectrum where it is.
    vis.pumpAnalyzers();
    EXPECT_EQ (vis.getKickSpectrum()[bin], peak);

    for (int block = 1; block <= 50; ++block)
    {
        publishSilence (processor.kickTap);
        vis.pumpAnalyzers();
        // Each taken silent block lowers the held peak by 2.2 dB, down to a floor of -100. From
        // about 0 dB the floor is reached at block 46, so after 50 blocks every bin equals the
        // silent spectrum.
        EXPECT_NEAR (vis.getKickSpectrum()[bin], std::max (peak - 2.2f * (float) block, -100.0f), 1.0e-3f) << block;
    }
    EXPECT_EQ (vis.getKickSpectrum(), silentSpectrum());
}

TEST_F (VisualizerTest, TakingBlocksAllocatesNothing)
{
    publishSine (processor.bassTap, 50);
    publishSine (processor.kickTap, 60);
    // The first pump may allocate while setting up the transform, so only the second pump is
    // counted.
    vis.pumpAnalyzers(); // first use of the transform

    publishSine (processor.bassTap, 50);
    publishSine (processor.kickTap, 60);
    sorvil::test::AllocationCounter allocations;
    vis.pumpAnalyzers();
    EXPECT_EQ (allocations.count(), 0u);
}

TEST (FftAnalyser, NonFiniteSamplesShowAsSilence)
{
    FftAnalyser analyser;
    sorvil::AnalysisTap tap;
    auto spectrum = silentSpectrum();
    tap.block.fill (std::numeric_limits<float>::infinity());
    publish (tap);
    // The pump still reports that it took the block, but infinite samples leave every bin at
    // `silenceDb`.
    EXPECT_TRUE (analyser.pump (tap, spectrum));
    for (auto level : spectrum)
        ASSERT_EQ (level, silenceDb);
}

TEST (FftAnalyser, BinWidthFallsBackBelowEightKilohertz)
{
    // Rates that are non-finite, non-positive or under 8 kHz fall back to 8000 / 4096 = 1.953125
    // Hz; other rates give rate / 4096, for example 44100 / 4096, which is about 10.77 Hz.
    const struct { double rate; float binHz; } cases[] = {
        { 0.0, 1.953125f }, { -1.0, 1.953125f }, { std::nan (""), 1.953125f }, { 4000.0, 1.953125f },
        { 44100.0, 44100.0f / 4096.0f }, { 96000.0, 96000.0f / 4096.0f },
    };
    for (auto c : cases)
        EXPECT_FLOAT_EQ (binWidthHz (c.rate), c.binHz) << c.rate;
}

TEST (FftAnalyser, ResamplingAndSmoothing)
{
    std::vector<float> out, scratch;

    // A constant spectrum stays constant, edges included.
    Spectrum flat;
    flat.fill (-30.0f);
    resampleSpectrum (flat, 337, binWidthHz (44100.0), out, scratch);
    // A lane 337 pixels wide yields 338 points, one for each pixel edge.
    ASSERT_EQ (out.size(), 338u);
    for (auto v : out)
        EXPECT_FLOAT_EQ (v, -30.0f);

    // A sloped spectrum on a lane 1 pixel wide: two points, smoothed as (3a + 2b) / 5
    // and (2a + 3b) / 5. At 22050 Hz, 20 kHz lies past the last bin shown.
    Spectrum slope;
    for (size_t k = 0; k < slope.size(); ++k)
        slope[k] = -0.01f * (float) k;
    const auto binHz = binWidthHz (22050.0);
    // `a` is the slope at the bin position of 20 Hz. At 22050 Hz, 20 kHz would be bin 3715 of
    // about 5.38 Hz each, so the upper point uses the clamped position 2046.999 for `b`.
    const auto a = -0.01f * (20.0f / binHz);
    const auto b = -0.01f * 2046.999f;
    // Widths of 1, 0 and -5 all yield two points.
    for (int width : { 1, 0, -5 }) // no lane width divides by zero
    {
        resampleSpectrum (slope, width, binHz, out, scratch);
        ASSERT_EQ (out.size(), 2u);
        EXPECT_NEAR (out[0], (3.0f * a + 2.0f * b) / 5.0f, 1.0e-3f);
        EXPECT_NEAR (out[1], (2.0f * a + 3.0f * b) / 5.0f, 1.0e-3f);
    }
}

//==============================================================================
TEST_F (VisualizerTest, DragsSetFocusAndThreshold)
{
    // The lane is 340 wide, so its middle is pixel 170.
    vis.setSize (356, 100); // a lane 340 x 54: its middle lies on a pixel
    const auto plot = vis.getPlotArea();
    ASSERT_EQ (plot, juce::Rectangle<int> (8, 8, 340, 54));

    // The focus line's pixel column for the current focus, which is where a press starts a focus
    // drag.
    const auto focusLine = [this] { return juce::roundToInt (vis.xForHz (rawValue (processor, "focus"))); };
    const struct
    {
        const char* what;
        bool pressOnFocusLine; // else the press lands where the drag goes
        juce::Point<int> drag;
        const char* changed; // the parameter the drag sets, or none when it is ignored
        float value;
    } cases[] = {
        { "focus at the left edge", true, { 8, 30 }, "focus", 20.0f },
        { "focus in the middle", true, { 8 + 170, 30 }, "focus", 632.46f },
        { "focus from 59.3 % on", true, { 8 + 202, 30 }, "focus", 1200.0f },
        { "focus left of the lane", true, { -20, 30 }, "focus", 20.0f },
        { "focus into the duck lane", true, { 8 + 170, 80 }, nullptr, 0.0f },
        { "focus right of the lane", true, { 350, 30 }, nullptr, 0.0f },
        { "threshold at the top edge", false, { 300, 8 }, "threshold", 0.0f },
        { "threshold at half height", false, { 300, 8 + 27 }, "threshold", -36.0f },
        { "threshold at 5/6 height", false, { 300, 8 + 45 }, "threshold", -60.0f },
        { "threshold near the bottom", false, { 300, 61 }, "threshold", -60.0f },
        { "threshold above the lane", false, { 300, 2 }, "threshold", 0.0f },
        { "press in the duck lane", false, { 300, 80 }, nullptr, 0.0f },
        { "press right of the lane", false, { 350, 30 }, nullptr, 0.0f },
    };
    for (const auto& c : cases)
    {
        // Each case starts from the same focus and threshold.
        setRawValue (processor, "focus", 100.0f);
        setRawValue (processor, "threshold", -24.0f);
        const auto press = c.pressOnFocusLine ? juce::Point<int> (focusLine(), 30) : c.drag;
        vis.mouseDown (mouseAt (vis, press.x, press.y));
        // The values are read after the press because a threshold press may already set the
        // threshold before any drag.
        const auto focusAfterPress = rawValue (processor, "focus");
        const auto thresholdAfterPress = rawValue (processor, "threshold");
        vis.mouseDrag (mouseAt (vis, c.drag.x, c.drag.y));

        for (auto* id : { "focus", "threshold" })
        {
            // The unchanged parameter is compared with its value after the press, so only the
            // drag's own effect is tested.
            const auto before = juce::String (id) == "focus" ? focusAfterPress : thresholdAfterPress;
            if (c.changed == nullptr || juce::String (id) != c.changed)
                EXPECT_EQ (rawValue (processor, id), before) << c.what << ": " << id;
            else
                EXPECT_NEAR (rawValue (processor, id), c.value, 0.5f) << c.what; // focus moves in 1 Hz steps
        }
        if (! c.pressOnFocusLine && c.changed == nullptr) // such a press alone changes nothing either
        {
            EXPECT_EQ (focusAfterPress, 100.0f) << c.what;
            EXPECT_EQ (thresholdAfterPress, -24.0f) << c.what;
        }
    }

    // Near the focus line but above the lane: a threshold drag, applied as on the top edge.
    setRawValue (processor, "threshold", -24.0f);
    // At the focus line's x but above the plot lane, the press is taken as a threshold press and
    // sets 0 dB at once, while focus stays put.
    vis.mouseDown (mouseAt (vis, focusLine(), 2));
    EXPECT_FLOAT_EQ (rawValue (processor, "focus"), 100.0f);
    EXPECT_FLOAT_EQ (rawValue (processor, "threshold"), 0.0f);
}

TEST_F (VisualizerTest, CursorZones)
{
    // Before any move the cursor is the pointing hand.
    EXPECT_TRUE (vis.getMouseCursor() == juce::MouseCursor::PointingHandCursor);

    const auto focusX = vis.xForHz (100.0f);
    // A move within 13 pixels of the focus line shows the left-right cursor, in either lane, and
    // anywhere else shows up-down.
    const struct { int x, y; bool nearFocus; } moves[] = {
        { juce::roundToInt (focusX), 30, true },
        { (int) std::ceil (focusX + 13.0f), 30, true },
        { (int) std::ceil (focusX + 14.0f), 30, false },
        { (int) std::floor (focusX - 13.0f), 80, true }, // the duck lane too
        { 300, 30, false },
        { 300, 80, false },
    };
    for (auto m : moves)
    {
        vis.mouseMove (mouseAt (vis, m.x, m.y));
        EXPECT_TRUE (vis.getMouseCursor() == (m.nearFocus ? juce::MouseCursor::LeftRightResizeCursor
                                                          : juce::MouseCursor::UpDownResizeCursor))
            << m.x << ", " << m.y;
    }

    // Exactly 14 pixels away is outside the zone.
    EXPECT_FALSE (isNearFocusLine (114, 100.0f));
    // With the line at x 100, x 113 is inside and x 86 and x 114 are not, so the zone holds only
    // distances under 14.
    EXPECT_FALSE (isNearFocusLine (86, 100.0f));
    EXPECT_TRUE (isNearFocusLine (113, 100.0f));
}

//==============================================================================
TEST (VisualizerText, Builders)
{
    // Focus labels round to whole hertz (1199.6 gives 1200). Gain reduction shows one decimal,
    // with -0 and NaN both shown as 0.0. Frequency labels use "k" from 1000 up.
    const struct { juce::String built, expected; } cases[] = {
        { text::focusLabel (100.0f), "Focus 100 Hz" },
        { text::focusLabel (1199.6f), "Focus 1200 Hz" },
        { text::gainReduction (0.0f), "GR 0.0 dB" },
        { text::gainReduction (12.34f), "GR 12.3 dB" },
        { text::gainReduction (3.5f), "GR 3.5 dB" },
        { text::gainReduction (-0.0f), "GR 0.0 dB" },
        { text::gainReduction (std::nanf ("")), "GR 0.0 dB" },
        { text::frequencyLabel (20), "20" },
        { text::frequencyLabel (500), "500" },
        { text::frequencyLabel (1000), "1k" },
        { text::frequencyLabel (10000), "10k" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.built, c.expected);
}

TEST (VisualizerPalette, Colours)
{
    EXPECT_EQ (col::panelEdge.getARGB(), 0xFF2B313Du);
    EXPECT_EQ (col::textDim.getARGB(), 0xFFB8B8B8u);
    EXPECT_EQ (col::accent.getARGB(), 0xFFFFFFFFu);
    EXPECT_EQ (col::accent2.getARGB(), 0xFFFF3B30u);
    EXPECT_EQ (col::orange.getARGB(), 0xFFF2B32Eu);
    // The brighter shade of `accent2` is the colour of the gain reduction readout checked below.
    EXPECT_EQ (col::accent2.brighter (0.2f).getARGB(), 0xFFFF5B52u);
}

// Each text is drawn over the curves on its backing: inside the backing it looks
// exactly like the same text drawn alone on the backing colour, whatever runs under it.
TEST_F (VisualizerTest, PaintedTextsSitOnTheirBackingsOverTheCurves)
{
    vis.setSize (600, 300);
    // The readout value 12.34 is what produces the "GR 12.3 dB" text below.
    processor.engine.gainReductionDb.store (12.34f);
    // Loud spectra and a deep duck curve run through every text row.
    publishFlatSpectrum (processor.bassTap, -3.0f);
    publishFlatSpectrum (processor.kickTap, -6.0f);
    vis.pumpAnalyzers();
    // 20 dB in every ring entry draws a deep duck curve under the duck lane's texts.
    for (auto& entry : processor.grRing)
        entry.store (20.0f);
    const auto image = render (vis);

    const auto plot = vis.getPlotArea().toFloat();
    const auto scale = vis.getTextScale();
    const auto legend = layoutLegend (plot, juce::Font (markerFontHeight), scale).bounds;
    const auto focusFont = juce::Font (markerFontHeight);
    // "DUCK CURVE" and the GR readout share this 12-pixel row, inset 9 by 5 within the duck lane.
    const auto duckRow = vis.getGrArea().toFloat().reduced (9.0f, 5.0f).withHeight (12.0f);

    struct Text
    {
        juce::String text;
        juce::Rectangle<float> area;
        juce::Justification justification;
        juce::Colour colour;
        float fontHeight;
    };
    const Text texts[] = {
        { "Focus 100 Hz", focusLabelArea (plot, vis.xForHz (100.0f), focusFont.getStringWidthFloat ("Focus 100 Hz"), legend, scale),
          juce::Justification::centredLeft, col::accent, markerFontHeight },
        { "thresh", thresholdTagArea (plot, vis.yForDb (-24.0f), legend, scale), juce::Justification::centredRight,
          col::accent2, markerFontHeight },
        { "1k", frequencyLabelArea (plot, vis.xForHz (1000.0f), scale), juce::Justification::centred, col::textDim,
          frequencyFontHeight },
        { "DUCK CURVE", duckRow, juce::Justification::centredLeft, col::textDim, duckTextFontHeight },
        { "GR 12.3 dB", duckRow, juce::Justification::centredRight, col::accent2.brighter (0.2f), duckTextFontHeight },
    };

    for (const auto& t : texts)
    {
        const juce::Font font (t.fontHeight);
        const auto backing = backingFor (t.area, font.getStringWidthFloat (t.text), t.justification, scale);
        juce::Image expected (juce::Image::ARGB, vis.getWidth(), vis.getHeight(), true);
        {
            juce::Graphics g (expected);
            g.fillAll (col::well);
            g.setColour (t.colour);
            g.setFont (font);
            g.drawText (t.text, t.area, t.justification, true);
        }
        // The backing's rounded corners and anti-aliased edges are left out.
        const auto inside = backing.reduced (2.0f).getSmallestIntegerContainer().getIntersection (
            t.area.getSmallestIntegerContainer());
        ASSERT_FALSE (inside.isEmpty()) << t.text;
        EXPECT_EQ (countDifferences (image, expected, inside), 0) << t.text;
        // At least one pixel must differ from the bare well colour, which shows that text was
        // drawn there.
        EXPECT_LT (countPixelsOf (image, inside, col::well), inside.getWidth() * inside.getHeight()) << t.text;
    }
}

TEST_F (VisualizerTest, CollisionColumns)
{
    vis.setSize (600, 300);
    const auto plot = vis.getPlotArea();

    // A focus whose line lies just right of an even column's left pixel: the
    // column's right pixel is then clear of the ducked band and the focus line.
    int below = -1;
    // Searches from 150 Hz for a focus whose line lies 0.05 to 0.2 pixels right of an even offset
    // in the plot; `below` is then the second pixel of that two-pixel pair.
    for (int hz = 150; hz < 1200 && below < 0; ++hz)
    {
        const auto offset = vis.xForHz ((float) hz) - (float) plot.getX();
        const auto column = 2 * (int) (offset / 2.0f);
        const auto fraction = offset - (float) column;
        if (fraction > 0.05f && fraction < 0.2f)
        {
            setRawValue (processor, "focus", (float) hz);
            below = plot.getX() + column + 1;
        }
    }
    ASSERT_GT (below, 0);
    // The focus line lies more than 0.75 pixels left of the checked pixel, so it is not what
    // colours that pixel.
    ASSERT_LT (vis.xForHz (rawValue (processor, "focus")), (float) below - 0.75f);
    // `above` is 400 pixels into the plot, far to the right of any focus found.
    const auto above = plot.getX() + 400;
    const auto row = 30; // above both spectra, clear of the legend and the labels

    // Alpha depends only on level: -33 dB gives half the alpha of -10 dB, and -60 dB is below the
    // -54 dB floor, so nothing is drawn.
    const struct { float levelDb; int alphaBelow, alphaAbove; } cases[] = {
        { -10.0f, 128, 46 }, // full strength
        { -33.0f, 64, 23 },  // half strength
        { -60.0f, 0, 0 },    // under the -54 dB floor: no column
    };
    for (auto c : cases)
    {
        // Each case gets a fresh visualizer, because peak hold falls only 2.2 dB per block and a
        // louder earlier case would otherwise still show.
        HeroVisualizer fresh { processor };
        fresh.setSize (600, 300);
        publishFlatSpectrum (processor.bassTap, c.levelDb);
        publishFlatSpectrum (processor.kickTap, c.levelDb);
        fresh.pumpAnalyzers();
        // Bin 500 confirms that the flat impulse reads the intended level.
        ASSERT_NEAR (fresh.getBassSpectrum()[500], c.levelDb, 0.01f);

        const auto image = render (fresh);
        EXPECT_EQ (image.getPixelAt (below, row).getAlpha(), c.alphaBelow) << c.levelDb;
        EXPECT_EQ (image.getPixelAt (above, row).getAlpha(), c.alphaAbove) << c.levelDb;
        if (c.alphaAbove > 0)
            EXPECT_TRUE (isCloseTo (image.getPixelAt (above, row).withAlpha ((juce::uint8) 0xFF), col::accent2));
    }
}

TEST_F (VisualizerTest, DuckCurveHeight)
{
    const auto lane = vis.getGrArea();
    // The centre column lies between the two texts, so only the curve and its fill can colour it.
    const auto column = lane.getCentreX(); // between the two texts

    // Lowest row that the curve or its fill touches.
    const auto lowestDrawnRow = [&] (const juce::Image& image) {
        for (int y = lane.getBottom() - 1; y >= lane.getY(); --y)
            if (image.getPixelAt (column, y).getAlpha() > 0)
                return y;
        return -1;
    };

    // The curve reaches 3 rows below the lane top at 0 dB and 3 rows above the bottom at 24 dB.
    // Negative values draw like 0 dB and larger values like 24 dB: on the 25-row lane, 24 dB
    // reaches row 67 + 22 = 89.
    const struct { float grDb; int rowsBelowTop; } cases[] = {
        { 0.0f, 3 },
        { -5.0f, 3 },                  // drawn like none
        { 24.0f, lane.getHeight() - 3 },
        { 30.0f, lane.getHeight() - 3 }, // drawn like 24 dB
    };
    for (auto c : cases)
    {
        for (auto& entry : processor.grRing)
            entry.store (c.grDb);
        EXPECT_EQ (lowestDrawnRow (render (vis)), lane.getY() + c.rowsBelowTop) << c.grDb;
    }
}

TEST (GainReductionHistory, CopiesOldestFirst)
{
    std::array<std::atomic<float>, historySize> ring;
    for (int i = 0; i < historySize; ++i)
        ring[(size_t) i].store ((float) i);

    // Each entry holds its own index, so the first value copied names the oldest slot. The cases
    // wrap at 600: an index of 600 gives 0 and -1 gives 599.
    const struct { int writeIndex, oldest; } cases[] = { { 0, 0 }, { 1, 1 }, { 599, 599 }, { 600, 0 }, { -1, 599 } };
    for (auto c : cases)
    {
        std::atomic<int> writeIndex { c.writeIndex };
        GainReductionHistory history;
        copyGainReductionRing (ring, writeIndex, history);
        EXPECT_EQ (history.front(), (float) c.oldest) << c.writeIndex;
        // The newest value is the one just before the oldest, in ring order.
        EXPECT_EQ (history.back(), (float) ((c.oldest + historySize - 1) % historySize)) << c.writeIndex;
    }
}

// Tiny sizes and a processor never prepared (sample rate 0): nothing lands
// outside the component and no press changes a parameter.
TEST_F (VisualizerTest, TinySizesAndNoSampleRateAreSafe)
{
    // The processor was never prepared, so its published sample rate is 0.
    ASSERT_EQ (processor.publishedSampleRate.load(), 0.0);
    for (auto size : { juce::Point<int> (0, 0), { 1, 1 }, { 10, 10 }, { 15, 40 }, { 40, 15 }, { 16, 16 },
                       { 17, 17 }, { 18, 24 }, { 353, 18 }, { 30, 100 } })
    {
        vis.setSize (size.x, size.y);
        publishSine (processor.bassTap, 10);
        publishSine (processor.kickTap, 10);
        vis.pumpAnalyzers();
        for (auto& entry : processor.grRing)
            entry.store (12.0f);

        // The component sits inside a larger canvas, so strays on every side show.
        constexpr int canvas = 192, margin = 32;
        juce::Image image (juce::Image::ARGB, canvas, canvas, true);
        {
            juce::Graphics g (image);
            g.setOrigin ({ margin, margin });
            vis.paint (g);
        }
        const juce::Rectangle<int> component (margin, margin, size.x, size.y);
        for (int y = 0; y < canvas; ++y)
            for (int x = 0; x < canvas; ++x)
                if (! component.contains (x, y))
                    ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << size.toString() << " at " << x << ", " << y;

        // With no plot lane, presses and drags anywhere must leave the fresh processor's focus at
        // 100 Hz and threshold at -24 dB.
        if (vis.getPlotArea().isEmpty())
        {
            for (auto point : { juce::Point<int> (8, 8), { 0, 0 }, { size.x / 2, size.y / 2 } })
            {
                vis.mouseDown (mouseAt (vis, point.x, point.y));
                vis.mouseDrag (mouseAt (vis, point.x + 3, point.y + 3));
            }
            EXPECT_FLOAT_EQ (rawValue (processor, "focus"), 100.0f) << size.toString();
            EXPECT_FLOAT_EQ (rawValue (processor, "threshold"), -24.0f) << size.toString();
        }
    }
}

//==============================================================================
// The audio thread publishes taps, ring and readout while the visualizer takes
// and paints them on the message thread. Run under ThreadSanitizer, this shows
// the hand-offs free of races.
TEST (VisualizerThreads, AudioThreadBesideTheVisualizer)
{
    sorvil::host::HostStandIn host; // 48 kHz, blocks of 512, mono key
    HeroVisualizer vis { host.processor() };
    vis.setSize (353, 100);

    // At 48 kHz each of the 4096-point bins is 11.71875 Hz wide, so 375 / 11.71875 is bin 32.
    constexpr double rate = 48000.0, bassHz = 375.0; // bin 32 exactly
    std::atomic<bool> bassOn { true };
    host.startAudioThread ([&bassOn] (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& key, juce::int64 position) {
        for (int i = 0; i < main.getNumSamples(); ++i)
        {
            const auto t = (double) (position + i) / rate;
            const auto bass = bassOn.load() ? (float) (0.5 * std::sin (twoPi * bassHz * t)) : 0.0f;
            const auto beat = std::fmod (t, 0.25); // a 60 Hz kick every quarter second
            // A 60 Hz burst with an e^(-30 t) decay is down to about 5 % after 0.1 s. It goes to
            // the key input, which drives the ducking of the bass on the main input.
            const auto kick = (float) (0.9 * std::exp (-beat * 30.0) * std::sin (twoPi * 60.0 * beat));
            for (int ch = 0; ch < main.getNumChannels(); ++ch)
                main.setSample (ch, i, bass);
            for (int ch = 0; ch < key.getNumChannels(); ++ch)
                key.setSample (ch, i, kick);
        }
    });

    // About a second of audio, painting all the while; the timer takes the blocks.
    int paints = 0;
    // 90 blocks of 512 samples at 48 kHz is 0.96 s of audio.
    const auto target = host.getBlocksProcessed() + 90;
    EXPECT_TRUE (sorvil::test::pumpMessagesUntil ([&] {
        render (vis);
        ++paints;
        return host.getBlocksProcessed() >= target && paints >= 10; // slow builds paint less often
    }, 30000));
    EXPECT_GT (vis.getBassSpectrum()[32], -20.0f);
    // Bin 5 is about 58.6 Hz, the bin nearest the kick's 60 Hz.
    EXPECT_GT (vis.getKickSpectrum()[5], -60.0f);
    float largestReduction = 0.0f; // the kicks were ducking the bass meanwhile
    for (auto& entry : host.processor().grRing)
        largestReduction = std::max (largestReduction, entry.load());
    EXPECT_GT (largestReduction, 1.0f);

    // A block larger than the prepared maximum re-prepares on the audio thread,
    // clearing the taps and publishing a sample rate while the visualizer copies
    // and paints. The bass stops with it, so its spectrum falls only if blocks keep coming.
    const auto bassBefore = vis.getBassSpectrum()[32];
    const auto preparations = host.getPrepareCount();
    // `bassOn` is atomic because the audio thread reads it while this thread writes it.
    bassOn = false;
    // A 1024-sample block is larger than the 512 prepared, which makes the processor prepare
    // again.
    host.setAudioBlockSize (1024);
    const auto afterPreparation = host.getBlocksProcessed() + 30;
    EXPECT_TRUE (sorvil::test::pumpMessagesUntil ([&] {
        render (vis);
        return host.getBlocksProcessed() >= afterPreparation;
    }, 30000));
    host.stopAudioThread();

    // The larger block caused exactly one more preparation.
    EXPECT_EQ (host.getPrepareCount(), preparations + 1);
    // A drop of at least 2 dB needs at least one silent block taken, since peak hold falls 2.2 dB
    // per block.
    EXPECT_LT (vis.getBassSpectrum()[32], bassBefore - 2.0f); // at least one silent block taken
}
