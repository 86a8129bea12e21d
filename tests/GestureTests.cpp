#include <gtest/gtest.h>

#include "host/HostStandIn.h"
#include "processor/PluginProcessor.h"
#include "support/EditorTestAccess.h"
#include "support/TestHelpers.h"

#include <map>

// What the host hears of the editor's own parameter changes and of preset loads:
// each user action one change gesture per parameter it changes, so that hosts in
// touch or latch automation modes record it.
namespace
{
using Access = EditorTestAccess;
using sorvil::host::HostStandIn;
using sorvil::host::ParameterEvent;

// One parameter's events as text: "[" a gesture's begin, "c" a change, "]" its end.
juce::String eventsOf (const std::vector<ParameterEvent>& events, int index)
{
    juce::String text;
    for (const auto& e : events)
        if (e.index == index)
            text << (e.kind == ParameterEvent::Kind::gestureBegin ? "[" : e.kind == ParameterEvent::Kind::change ? "c" : "]");
    return text;
}

juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p)
{
    const auto pos = p.toFloat();
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), pos, {}, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &c, &c, now, pos, now, 1, false };
}

struct Gestures : ::testing::Test
{
    HostStandIn host;
    SorvilAudioProcessor& processor = host.processor();
    SorvilAudioProcessorEditor* editor = dynamic_cast<SorvilAudioProcessorEditor*> (host.openEditor());
    sorvil::test::TemporaryFolder folder;

    void SetUp() override
    {
        ASSERT_NE (editor, nullptr);
        // Typing needs the editor on screen: the label's text box takes the keyboard focus.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";
        editor->addToDesktop (0);
        editor->setVisible (true);
        host.clearParameterEvents();
    }

    sorvil::ui::HeroVisualizer& visualizer() { return Access::visualizer (*editor); }
    juce::Point<int> onFocusLine() { return { juce::roundToInt (visualizer().xForHz (host.getParameter ("focus"))), visualizer().getPlotArea().getY() + 10 }; }
    juce::Point<int> inPlot (float x, float y)
    {
        const auto plot = visualizer().getPlotArea().toFloat();
        return { juce::roundToInt (plot.getX() + x * plot.getWidth()), juce::roundToInt (plot.getY() + y * plot.getHeight()) };
    }

    void drag (juce::Point<int> press, std::initializer_list<juce::Point<int>> moves)
    {
        auto& vis = visualizer();
        vis.mouseDown (mouseAt (vis, press));
        for (auto p : moves)
            vis.mouseDrag (mouseAt (vis, p));
        vis.mouseUp (mouseAt (vis, moves.size() > 0 ? *std::prev (moves.end()) : press));
    }

    // Typed into the value label and committed with Return, as a user does.
    void type (const char* paramId, const char* text)
    {
        auto* label = Access::valueLabel (*editor, paramId);
        ASSERT_NE (label, nullptr);
        label->showEditor();
        auto* typing = label->getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);
        typing->setText (text, false);
        typing->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (sorvil::test::pumpMessagesUntil ([label] { return ! label->isBeingEdited(); }));
    }

    // A click as the framework delivers it: asynchronously.
    void click (juce::Button& button)
    {
        const auto before = host.getParameterEvents().size();
        button.triggerClick();
        EXPECT_TRUE (sorvil::test::pumpMessagesUntil ([&] { return host.getParameterEvents().size() > before; }));
    }

    juce::File presetFile (const juce::String& params)
    {
        const auto file = folder.folder.getChildFile ("Changed.sorvil");
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PARAMS>" + params + "</PARAMS>\n");
        return file;
    }

    // Every parameter's events; `expected` names those that must hear anything.
    void expectEvents (const std::map<juce::String, juce::String>& expected)
    {
        const auto events = host.getParameterEvents();
        for (int i = 0; i < sorvil::ids::numParameters; ++i)
        {
            const juce::String id = sorvil::ids::all[i];
            const auto it = expected.find (id);
            EXPECT_EQ (eventsOf (events, i), it != expected.end() ? it->second : juce::String()) << id;
        }
    }
};

// The 18 values a factory preset sets, over the defaults: those it changes each
// as a gesture of its own, the others reported without one.
std::map<juce::String, juce::String> factoryPresetEvents (std::initializer_list<const char*> changed)
{
    std::map<juce::String, juce::String> expected;
    for (const auto* id : sorvil::ids::all)
        if (juce::String (id) != sorvil::ids::bypass && juce::String (id) != sorvil::ids::input)
            expected[id] = "c";
    for (const auto* id : changed)
        expected[id] = "[c]";
    return expected;
}

// Row 1 ("Gentle Start") differs from the defaults in six values.
const auto gentleStartEvents = factoryPresetEvents ({ "depth", "threshold", "ratio", "attack", "release", "knee" });
} // namespace

TEST_F (Gestures, VisualizerDragsAreOneGestureFromPressToRelease)
{
    drag (onFocusLine(), { inPlot (0.2f, 0.3f), inPlot (0.25f, 0.3f) });
    expectEvents ({ { "focus", "[ccc]" } }); // the press sets a value too
    EXPECT_NEAR (host.getParameter ("focus"), 20.0f * std::pow (1000.0f, 0.25f), 2.0f);

    host.clearParameterEvents();
    drag (inPlot (0.8f, 0.5f), { inPlot (0.8f, 0.6f) });
    expectEvents ({ { "threshold", "[cc]" } });

    // Released outside the lanes, or never moved: still one closed gesture.
    host.clearParameterEvents();
    drag (inPlot (0.8f, 0.5f), { inPlot (0.8f, 3.0f) });
    drag (inPlot (0.8f, 0.2f), {});
    expectEvents ({ { "threshold", "[c][c]" } });

    // A press in the duck lane sets nothing and opens no gesture.
    host.clearParameterEvents();
    const auto duck = visualizer().getGrArea().getCentre();
    drag (duck, {});
    expectEvents ({});
}

TEST_F (Gestures, ADragStillOpenWhenTheEditorClosesIsEnded)
{
    auto& vis = visualizer();
    vis.mouseDown (mouseAt (vis, inPlot (0.8f, 0.5f)));
    vis.mouseDrag (mouseAt (vis, inPlot (0.8f, 0.6f)));
    host.closeEditor();
    expectEvents ({ { "threshold", "[cc]" } });
}

TEST_F (Gestures, EachEditorActionIsOneGesturePerParameterItChanges)
{
    const struct
    {
        const char* what;
        std::function<void (Gestures&)> act;
        std::map<juce::String, juce::String> expected;
    } cases[] = {
        { "typed value", [] (Gestures& g) { g.type ("sc_lpf", "2 kHz"); }, { { "sc_lpf", "[c]" } } },
        { "typed lookahead", [] (Gestures& g) { g.type ("lookahead", "3.5 ms"); }, { { "lookahead", "[c]" } } },
        { "typed text without a number", [] (Gestures& g) { g.type ("ratio", "abc"); }, {} },
        { "typed current value", [] (Gestures& g) { g.type ("focus", "100 Hz"); }, {} },
        { "power zone", [] (Gestures& g) { Access::togglePower (*g.editor); }, { { "bypass", "[c]" } } },
        { "listen switch", [] (Gestures& g) { g.click (Access::listenSwitch (*g.editor)); }, { { "listen", "[c]" } } },
        { "character menu", [] (Gestures& g) { Access::characterResult (*g.editor, 3); }, { { "character", "[c]" } } },
        { "character menu, current item", [] (Gestures& g) { Access::characterResult (*g.editor, 2); }, {} },
        { "next preset", [] (Gestures& g) { Access::step (*g.editor, +1); }, gentleStartEvents }, // from row 0
        { "preset browser, factory row", [] (Gestures& g) { Access::presetResult (*g.editor, 100 + 1); }, gentleStartEvents },
        { "Reset to Init at the defaults", [] (Gestures& g) { Access::burgerResult (*g.editor, 1); }, factoryPresetEvents ({}) },
        { "Reset to Init after a preset", [] (Gestures& g)
          {
              g.processor.presetManager.loadFactoryPreset (1);
              g.host.clearParameterEvents();
              Access::burgerResult (*g.editor, 1);
          },
          gentleStartEvents },
        { "user preset", [] (Gestures& g)
          { Access::loadChosen (*g.editor, g.presetFile ("<PARAM id=\"focus\" value=\"300\"/><PARAM id=\"mix\" value=\"50\"/>")); },
          { { "focus", "[c]" }, { "mix", "[c]" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each action starts from the defaults.
        for (const auto* id : sorvil::ids::all)
            host.setParameterNormalised (id, host.parameter (id).getDefaultValue());
        host.clearParameterEvents();

        c.act (*this);
        expectEvents (c.expected);
    }
}

TEST_F (Gestures, UserPresetValuesAreSentOnceEachAndStillLoadFully)
{
    host.setParameter ("lookahead", 4.0f); // absent from the file: back to its default
    host.setParameter ("depth", 12.0f);    // given as the value it holds: nothing to send
    host.clearParameterEvents();

    Access::loadChosen (*editor, presetFile ("<PARAM id=\"focus\" value=\"300.4\"/><PARAM id=\"depth\" value=\"12\"/>"
                                             "<PARAM id=\"ratio\" value=\"99\"/>"));

    expectEvents ({ { "focus", "[c]" }, { "ratio", "[c]" }, { "lookahead", "[c]" } });
    EXPECT_FLOAT_EQ (host.getParameter ("focus"), 300.0f);
    EXPECT_FLOAT_EQ (host.getParameter ("ratio"), 20.0f);
    EXPECT_FLOAT_EQ (host.getParameter ("lookahead"), 0.0f);
    EXPECT_FLOAT_EQ (host.getParameter ("depth"), 12.0f);
    EXPECT_EQ (processor.presetManager.currentName, "Changed");

    // The tree holds the values the parameters took: the next save writes them.
    const auto state = processor.apvts.copyState();
    EXPECT_FLOAT_EQ ((float) state.getChildWithProperty ("id", "focus").getProperty ("value"), 300.0f);
    EXPECT_FLOAT_EQ ((float) state.getChildWithProperty ("id", "lookahead").getProperty ("value"), 0.0f);
}
