// The built LV2 plug-in in a host that is not JUCE: the values hosts show come
// from patch:Set messages, and the host's lv2:enabled port and the plug-in's own
// bypass parameter must both work.
#include "Lv2Host.h"

#include <gtest/gtest.h>
#include <lv2/core/lv2.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

namespace sorvil::lv2host
{
namespace
{
constexpr size_t numParameters = 20;

class Lv2Hosting : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { world = std::make_unique<World>(); }
    static void TearDownTestSuite() { world.reset(); }

    // A fresh instance, with the values it publishes on instantiation taken.
    static std::unique_ptr<Instance> start (bool connectEnabledPort = false)
    {
        auto instance = std::make_unique<Instance> (*world, connectEnabledPort);
        instance->run();
        return instance;
    }

    static std::vector<World::Parameter> parameters() { return world->writableParameters(); }

    // A value for every parameter that differs from its default: an end of its range.
    static float changedValue (const World::Parameter& p) { return p.defaultValue == p.maximum ? p.minimum : p.maximum; }

    static void expectEveryValueOnce (const Instance& instance, bool changed)
    {
        EXPECT_EQ (instance.published().size(), numParameters);
        for (const auto& p : parameters())
        {
            SCOPED_TRACE (p.id);
            ASSERT_EQ (instance.published().count (p.id), 1u);
            EXPECT_FLOAT_EQ (instance.published().find (p.id)->second, changed ? changedValue (p) : p.defaultValue);
        }
    }

    static inline std::unique_ptr<World> world;
};

TEST_F (Lv2Hosting, DescribesTwentyWritableParameters)
{
    ASSERT_NE (world->plugin(), nullptr);
    EXPECT_EQ (parameters().size(), numParameters);
}

// A host learns the values without moving a control: once when the instance
// starts, and whenever it asks.
TEST_F (Lv2Hosting, PublishesEveryValueAfterInstantiation)
{
    Instance instance (*world, false);
    instance.run();
    expectEveryValueOnce (instance, false);
    EXPECT_FLOAT_EQ (instance.published().find ("focus")->second, 100.0f) << "20 Hz to 1200 Hz, 100 Hz by default";

    instance.run();
    EXPECT_TRUE (instance.published().empty()) << "nothing changed, nothing is sent";
}

TEST_F (Lv2Hosting, AnswersPatchGet)
{
    const struct
    {
        const char* property;
        const char* subject;
        size_t answers;
    } cases[] = {
        { "", "", numParameters },            // every parameter
        { "", SORVIL_LV2_URI, numParameters }, // addressed to the plug-in itself
        { "threshold", "", 1 },
        { "sc_lpf", SORVIL_LV2_URI, 1 },
        { "no_such_parameter", "", 0 },
        { "", "urn:someone:else", 0 },
    };
    auto instance = start();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("property '") + c.property + "', subject '" + c.subject + "'");
        instance->sendPatchGet (c.property, c.subject);
        instance->run();
        EXPECT_EQ (instance->published().size(), c.answers);
        for (const auto& p : parameters())
            if (instance->published().count (p.id) > 0)
                EXPECT_FLOAT_EQ (instance->published().find (p.id)->second, p.defaultValue) << p.id;
    }
}

// A saved session reopens with its values, and the host hears them.
TEST_F (Lv2Hosting, PublishesTheRestoredValues)
{
    auto source = start();
    for (const auto& p : parameters())
        source->sendPatchSet (p.id, changedValue (p));
    source->run();
    EXPECT_TRUE (source->published().empty()) << "a host's own change is not echoed";

    std::unique_ptr<LilvState, decltype (&lilv_state_free)> state (source->saveState(), lilv_state_free);
    ASSERT_NE (state, nullptr);

    auto restored = start();
    restored->restoreState (state.get());
    restored->run();
    expectEveryValueOnce (*restored, true);

    // And with the restore before the first block, as a host reopening a session does it.
    Instance reopened (*world, false);
    reopened.restoreState (state.get());
    reopened.run();
    expectEveryValueOnce (reopened, true);
}

using StatePtr = std::unique_ptr<LilvState, decltype (&lilv_state_free)>;

// A session state that carries a chunk the plug-in saved, as its LV2 state stores
// it: in the framework's own base64 form (the byte count, a dot, then the bits six
// at a time, lowest first).
StatePtr stateWithChunk (World& world, const char* chunkFile)
{
    std::ifstream in (chunkFile, std::ios::binary);
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), {});
    static const char digits[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::string text = std::to_string (bytes.size()) + ".";
    for (size_t bit = 0; bit < bytes.size() * 8; bit += 6)
    {
        int digit = 0;
        for (size_t b = 0; b < 6 && bit + b < bytes.size() * 8; ++b)
            digit |= ((bytes[(bit + b) / 8] >> ((bit + b) % 8)) & 1) << b;
        text += digits[digit];
    }
    const auto turtle = "<urn:sorvil:test:session> a <" LV2_PRESETS__Preset "> ;\n"
                        "  <" LV2_CORE__appliesTo "> <" SORVIL_LV2_URI "> ;\n"
                        "  <" LV2_STATE__state "> [ <" SORVIL_LV2_URI ":StateString> \"" + text + "\" ] .\n";
    return { bytes.empty() ? nullptr : lilv_state_new_from_string (world.world, &world.urids.mapFeature, turtle.c_str()),
             lilv_state_free };
}

// The one preset hosts list puts every value back to its default, whatever the
// host changed, and leaves the MIDI mappings alone: a mapped controller still
// moves its parameter afterwards.
TEST_F (Lv2Hosting, EveryListedPresetRestoresTheDefaultsAndKeepsTheMappings)
{
    auto presets = world->presets();
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_EQ (presets[0].label, "Default");

    // Two mappings, among them controller 74 on channel 1 to focus.
    const auto session = stateWithChunk (*world, SORVIL_SAVED_FILES_DIR "/all-set.chunk");
    ASSERT_NE (session, nullptr);

    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.label);
        ASSERT_NE (preset.state, nullptr);
        auto instance = start();
        instance->restoreState (session.get());
        for (const auto& p : parameters())
            instance->sendPatchSet (p.id, changedValue (p));
        instance->run();

        instance->restoreState (preset.state.get());
        instance->run();
        expectEveryValueOnce (*instance, false);

        // The plug-in applies controllers on its message thread, a few ms later.
        instance->sendController (1, 74, 127);
        float focus = 0.0f;
        for (int i = 0; i < 400 && focus == 0.0f; ++i)
        {
            instance->run();
            if (const auto it = instance->published().find ("focus"); it != instance->published().end())
                focus = it->second;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        EXPECT_EQ (focus, 1200.0f) << "the mapped controller moves focus to the top of its range";
    }
}

// Output over input at +12 dB output gain: processed about 4, bypassed 1.
constexpr float processedGain = 3.98f;
constexpr float bypassedGain = 1.0f;
constexpr int blocksToSettle = 4; // the 10 ms crossfade and the 20 ms start-up fade, with room

float settle (Instance& instance)
{
    for (int i = 0; i < blocksToSettle; ++i)
        instance.run (0.25f);
    return instance.gainOfLastBlock();
}

// In a host that leaves lv2:enabled unconnected, the plug-in's own bypass
// switches on and stays on, and nothing is echoed while it does.
TEST_F (Lv2Hosting, BypassParameterWorksWithoutTheEnabledPort)
{
    auto instance = start (false);
    instance->sendPatchSet ("output", 12.0f);
    EXPECT_NEAR (settle (*instance), processedGain, 0.05f);

    instance->sendPatchSet ("bypass", 1.0f);
    EXPECT_NEAR (settle (*instance), bypassedGain, 1.0e-3f);
    EXPECT_TRUE (instance->published().empty());

    instance->sendPatchSet ("bypass", 0.0f);
    EXPECT_NEAR (settle (*instance), processedGain, 0.05f);
}

// Where the host connects lv2:enabled, a change of the port switches the
// (crossfaded) bypass and the host hears of it once; between changes the
// plug-in's own bypass parameter is free.
TEST_F (Lv2Hosting, EnabledPortSwitchesTheBypassWhenItChanges)
{
    auto instance = start (true);
    instance->sendPatchSet ("output", 12.0f);
    EXPECT_NEAR (settle (*instance), processedGain, 0.05f);

    const struct
    {
        const char* step;
        bool enabled;
        float bypassSet; // < 0: none
        float expectedGain;
        float echoedBypass; // < 0: nothing published
    } steps[] = {
        { "own bypass on, port enabled", true, 1.0f, bypassedGain, -1.0f },
        { "own bypass off, port enabled", true, 0.0f, processedGain, -1.0f },
        { "port disabled", false, -1.0f, bypassedGain, 1.0f },
        { "port disabled, own bypass off", false, 0.0f, processedGain, -1.0f },
        { "port enabled", true, -1.0f, processedGain, -1.0f }, // already processing: no change to report
        { "port disabled again", false, -1.0f, bypassedGain, 1.0f },
        { "port enabled again", true, -1.0f, processedGain, 0.0f },
    };
    for (const auto& s : steps)
    {
        SCOPED_TRACE (s.step);
        instance->setEnabled (s.enabled);
        if (s.bypassSet >= 0.0f)
            instance->sendPatchSet ("bypass", s.bypassSet);
        instance->run (0.25f);
        if (s.echoedBypass < 0.0f)
        {
            EXPECT_TRUE (instance->published().empty());
        }
        else
        {
            ASSERT_EQ (instance->published().size(), 1u);
            ASSERT_EQ (instance->published().count ("bypass"), 1u);
            EXPECT_FLOAT_EQ (instance->published().find ("bypass")->second, s.echoedBypass);
        }
        EXPECT_NEAR (settle (*instance), s.expectedGain, 0.05f);
        EXPECT_TRUE (instance->published().empty()) << "nothing is sent while nothing changes";
    }
}

// A host that restores a session with the bypass on and the port enabled keeps
// the bypass; one that starts with the port disabled bypasses at once.
TEST_F (Lv2Hosting, EnabledPortAtStartLeavesARestoredBypassAlone)
{
    auto source = start();
    source->sendPatchSet ("bypass", 1.0f);
    source->run();
    std::unique_ptr<LilvState, decltype (&lilv_state_free)> state (source->saveState(), lilv_state_free);

    Instance reopened (*world, true);
    reopened.restoreState (state.get());
    reopened.run (0.25f);
    EXPECT_FLOAT_EQ (reopened.published().find ("bypass")->second, 1.0f);
    EXPECT_NEAR (settle (reopened), bypassedGain, 1.0e-3f);

    Instance disabled (*world, true);
    disabled.setEnabled (false);
    disabled.run (0.25f);
    EXPECT_FLOAT_EQ (disabled.published().find ("bypass")->second, 1.0f);
    EXPECT_NEAR (settle (disabled), bypassedGain, 1.0e-3f);
}
} // namespace
} // namespace sorvil::lv2host
