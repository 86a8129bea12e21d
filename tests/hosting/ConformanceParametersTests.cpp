// The plug-in's parameters as each host format presents them: order, IDs,
// names, ranges, defaults and value texts.
#include "ConformanceFixture.h"
#include "Vst3ControllerProbe.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include <algorithm>
#include <map>
#include <set>

namespace sorvil::conformance
{
namespace
{
enum class Kind
{
    continuous,
    toggle,
    choice
};

struct Expected
{
    const char* id;
    const char* name;
    Kind kind;
    float minimum, maximum, defaultValue;
    const char* minText; // the plug-in's own texts, which VST3 hosts show
    const char* maxText;
    const char* defaultText;
};

// In the order the host registers them.
const Expected parameters[] = {
    { "bypass", "Bypass", Kind::toggle, 0, 1, 0, "Off", "On", "Off" },
    { "focus", "Focus", Kind::continuous, 20, 1200, 100, "20 Hz", "1.20 kHz", "100 Hz" },
    { "depth", "Depth", Kind::continuous, 0, 24, 6, "0.0 dB", "24.0 dB", "6.0 dB" },
    { "threshold", "Threshold", Kind::continuous, -60, 0, -24, "-inf dB", "0.0 dB", "-24.0 dB" },
    { "ratio", "Ratio", Kind::continuous, 1, 20, 4, "1.0:1", "20.0:1", "4.0:1" },
    { "attack", "Attack", Kind::continuous, 0.02f, 100, 2, "0.02 ms", "100.0 ms", "2.00 ms" },
    { "release", "Release", Kind::continuous, 5, 1000, 140, "5.00 ms", "1000.0 ms", "140.0 ms" },
    { "mix", "Mix", Kind::continuous, 0, 100, 100, "0 %", "100 %", "100 %" },
    { "character", "Character", Kind::choice, 0, 2, 1, "Clean", "FET", "Opto" },
    { "sc_hpf", "SC HP", Kind::continuous, 20, 500, 30, "20 Hz", "500 Hz", "30 Hz" },
    { "sc_lpf", "SC LP", Kind::continuous, 200, 20000, 1500, "200 Hz", "20.00 kHz", "1.50 kHz" },
    { "lookahead", "Lookahead", Kind::continuous, 0, 10, 0, "0.00 ms", "10.0 ms", "0.00 ms" },
    { "hold", "Hold", Kind::continuous, 0, 200, 0, "0.00 ms", "200.0 ms", "0.00 ms" },
    { "knee", "Knee", Kind::continuous, 0, 24, 6, "0.0 dB", "24.0 dB", "6.0 dB" },
    { "stereo_link", "Stereo Link", Kind::continuous, 0, 100, 100, "0 %", "100 %", "100 %" },
    { "input", "Input", Kind::continuous, -24, 24, 0, "-24.0 dB", "24.0 dB", "0.0 dB" },
    { "makeup", "Makeup", Kind::continuous, -12, 12, 0, "-12.0 dB", "12.0 dB", "0.0 dB" },
    { "output", "Output", Kind::continuous, -24, 24, 0, "-24.0 dB", "24.0 dB", "0.0 dB" },
    { "auto_gain", "Auto Gain", Kind::toggle, 0, 1, 0, "Off", "On", "Off" },
    { "listen", "Listen", Kind::toggle, 0, 1, 0, "Off", "On", "Off" },
};
constexpr int numParameters = (int) std::size (parameters);

using Parameters = PluginTest;

TEST_P (Parameters, AllTwentyThenOnlyTheFormatsBypass)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto all = hosting::listedParameters (*instance, format());

    for (int i = 0; i < numParameters; ++i)
    {
        SCOPED_TRACE (parameters[i].id);
        auto* p = findParameter (*instance, format(), parameters[i].id);
        ASSERT_NE (p, nullptr) << "the host sees no parameter with ID " << hostParameterId (format(), parameters[i].id);
        // VST3 keeps the registration order; LV2 describes parameters as an unordered set.
        if (format() == Format::vst3)
        {
            EXPECT_EQ (p->getParameterIndex(), i);
        }
        EXPECT_EQ (p->getName (1024).toStdString(), parameters[i].name);
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
    }

    // Beside the plug-in's 20, only the format's own host bypass.
    EXPECT_LE (all.size(), numParameters + 1);
    for (auto* p : all)
    {
        const auto id = dynamic_cast<juce::HostedAudioProcessorParameter*> (p)->getParameterID();
        const bool ours = std::any_of (std::begin (parameters), std::end (parameters),
                                       [&] (const Expected& e) { return hostParameterId (format(), e.id) == id; });
        EXPECT_TRUE (ours || p == instance->getBypassParameter()) << "unexpected parameter " << id << " ("
                                                                   << p->getName (100) << ")";
    }
}

// VST3 hosts send MIDI controllers to the framework's controller entries, which
// follow the plug-in's parameters and are not automatable, so no host offers
// them for automation. LV2 carries MIDI as it is and lists none.
TEST_P (Parameters, ControllerEntriesFollowTheParametersUnautomatable)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    const auto& all = instance->getParameters();

    int entries = 0;
    for (auto* p : all)
    {
        if (! hosting::isControllerEntry (format(), *p))
            continue;
        ++entries;
        EXPECT_GE (p->getParameterIndex(), numParameters) << p->getName (100);
        EXPECT_FALSE (p->isAutomatable()) << p->getName (100);
    }
    EXPECT_EQ (entries, format() == Format::vst3 ? hosting::numControllerEntries : 0);
}

TEST_P (Parameters, RangesDefaultsAndTextsAtBothEnds)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    for (const auto& e : parameters)
    {
        SCOPED_TRACE (e.id);
        auto& p = parameter (*instance, e.id);

        if (e.kind != Kind::continuous || format() == Format::vst3)
        {
            // The plug-in's own texts: VST3 asks the plug-in; LV2 hosts read the
            // scale points of switches and menus.
            EXPECT_EQ (p.getText (0.0f, 1024).toStdString(), e.minText);
            EXPECT_EQ (p.getText (1.0f, 1024).toStdString(), e.maxText);
            EXPECT_EQ (p.getText (p.getDefaultValue(), 1024).toStdString(), e.defaultText);
            EXPECT_EQ (p.getCurrentValueAsText().toStdString(), e.defaultText);
        }
        else
        {
            // LV2 carries plain values and the host formats them itself.
            const auto tolerance = (e.maximum - e.minimum) * 1.0e-5f;
            EXPECT_NEAR (p.getText (0.0f, 1024).getFloatValue(), e.minimum, tolerance);
            EXPECT_NEAR (p.getText (1.0f, 1024).getFloatValue(), e.maximum, tolerance);
            EXPECT_NEAR (p.getText (p.getDefaultValue(), 1024).getFloatValue(), e.defaultValue, tolerance);
        }

        if (e.kind == Kind::toggle)
        {
            EXPECT_EQ (p.getNumSteps(), 2);
        }
        if (e.kind == Kind::choice)
        {
            EXPECT_EQ (p.getNumSteps(), 3);
            EXPECT_EQ (p.getText (0.5f, 1024).toStdString(), "Opto");
        }
        if (e.kind != Kind::continuous)
        {
            EXPECT_TRUE (p.isDiscrete());
        }
    }
}

// VST3 hosts show the plug-in's texts everywhere in the range, so skews and
// text rules are visible through the host.
TEST_P (Parameters, TextsFollowSkewsAndTextRules)
{
    if (format() == Format::lv2)
        GTEST_SKIP() << "LV2 hosts format plain values themselves";

    auto instance = load();
    ASSERT_NE (instance, nullptr);

    const struct
    {
        const char* id;
        float normalised;
        const char* text;
    } cases[] = {
        { "focus", 0.5f, "120 Hz" },        { "ratio", 0.5f, "4.0:1" },
        { "attack", 0.5f, "5.00 ms" },      { "release", 0.5f, "140.0 ms" },
        { "sc_hpf", 0.5f, "100 Hz" },       { "sc_lpf", 0.5f, "2.00 kHz" },
        { "threshold", 0.5f / 60.0f, "-inf dB" }, { "threshold", 0.6f / 60.0f, "-59.4 dB" },
        { "mix", 0.555f, "55.5 %" },        { "lookahead", 0.999f, "9.99 ms" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parameter (*instance, c.id).getText (c.normalised, 1024).toStdString(), c.text)
            << c.id << " at " << c.normalised;
}

// Typed values reach the plug-in in its own units, limited to the range.
TEST_P (Parameters, TypedValuesAreReadInTheParametersUnit)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    const struct
    {
        const char* id;
        const char* typed;
        const char* shown; // the plug-in's text
        float plain;       // the value, as LV2 hosts show it
    } cases[] = {
        { "focus", "250", "250 Hz", 250.0f },          { "focus", "5000", "1.20 kHz", 1200.0f },
        { "threshold", "-30", "-30.0 dB", -30.0f },    { "hold", "-5", "0.00 ms", 0.0f },
        { "lookahead", "3", "3.00 ms", 3.0f },         { "character", "FET", "FET", 2.0f },
        { "auto_gain", "On", "On", 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " typed as " + c.typed);
        auto& p = parameter (*instance, c.id);
        const auto shown = p.getText (p.getValueForText (c.typed), 1024);
        // LV2 hosts show the labels of switches and menus, and plain numbers otherwise.
        if (format() == Format::vst3 || p.isDiscrete())
            EXPECT_EQ (shown.toStdString(), c.shown);
        else
            EXPECT_NEAR (shown.getFloatValue(), c.plain, 1.0e-3f) << shown;
    }
}

// VST3 hosts hand typed text to the plug-in: the units its texts show are read
// ("k" for thousands of Hz), and a text without a number leaves the value alone.
TEST_P (Parameters, TypedTextsWithUnitsReachThePlugIn)
{
    if (format() == Format::lv2)
        GTEST_SKIP() << "LV2 hosts read typed text themselves";

    auto instance = load();
    ASSERT_NE (instance, nullptr);

    const struct
    {
        const char* id;
        const char* typed;
        const char* shown;
    } cases[] = {
        { "sc_lpf", "2 kHz", "2.00 kHz" },  { "sc_lpf", "2.5k", "2.50 kHz" }, { "focus", "1.1 kHz", "1.10 kHz" },
        { "mix", "55.5%", "55.5 %" },       { "ratio", "8:1", "8.0:1" },      { "threshold", "-inf dB", "-inf dB" },
        { "attack", "0.5ms", "0.50 ms" },   { "bypass", "yes", "On" },        { "character", "fet", "FET" },
        // No number: the value each parameter holds (its default here).
        { "ratio", "abc", "4.0:1" },        { "focus", "", "100 Hz" },        { "character", "x", "Opto" },
    };
    for (const auto& c : cases)
    {
        auto& p = parameter (*instance, c.id);
        EXPECT_EQ (p.getText (p.getValueForText (c.typed), 1024).toStdString(), c.shown) << c.id << " typed as " << c.typed;
    }
}

SORVIL_FOR_EACH_FORMAT (Parameters);

// What a VST3 host itself reads of the controller entries: each controller, the
// channel pressure and the pitch bend of each channel is assigned an entry of
// its own, and every entry carries the format's hidden mark, which keeps it out
// of the lists of hosts that honour it.
TEST (Vst3ControllerEntries, EveryControllerHasAHiddenEntryOfItsOwn)
{
    hosting::Vst3ControllerProbe probe (hosting::bundleOf (Format::vst3));
    ASSERT_EQ (probe.error(), "");

    std::map<juce::uint32, int> entryFlags;
    int own = 0;
    for (const auto& p : probe.parameters())
    {
        if (hosting::isControllerEntryId (p.id))
        {
            entryFlags[p.id] = p.flags;
            continue;
        }
        ++own;
        EXPECT_EQ (p.flags & Steinberg::Vst::ParameterInfo::kIsHidden, 0) << p.title;
    }
    EXPECT_EQ (own, numParameters);
    ASSERT_EQ ((int) entryFlags.size(), hosting::numControllerEntries);
    for (const auto& [id, flags] : entryFlags)
        EXPECT_EQ (flags, Steinberg::Vst::ParameterInfo::kIsHidden) << id;

    std::set<juce::uint32> assigned;
    for (int channel = 0; channel < 16; ++channel)
        for (int controller = 0; controller < Steinberg::Vst::kCountCtrlNumber; ++controller)
        {
            const auto entry = probe.assignedParameter (channel, controller);
            ASSERT_TRUE (entry.has_value()) << "channel " << channel << ", controller " << controller;
            EXPECT_EQ (entryFlags.count (*entry), 1u);
            assigned.insert (*entry);
        }
    EXPECT_EQ ((int) assigned.size(), hosting::numControllerEntries);

    // Questions about controllers, channels or buses that do not exist get no answer.
    const struct
    {
        int channel, controller, bus;
    } outside[] = { { 0, Steinberg::Vst::kCountCtrlNumber, 0 }, { 15, Steinberg::Vst::kCountCtrlNumber, 0 },
                    { 0, -1, 0 }, { 16, 0, 0 }, { -1, 0, 0 }, { 0, 0, 1 } };
    for (const auto& q : outside)
        EXPECT_FALSE (probe.assignedParameter (q.channel, q.controller, q.bus).has_value())
            << "channel " << q.channel << ", controller " << q.controller << ", bus " << q.bus;
}

// A VST3 host reads back what a switch holds, exactly off or on, whatever value
// it set; other parameters read back as set.
TEST (Vst3HostValues, SwitchesReadBackWhatTheyHold)
{
    hosting::Vst3ControllerProbe probe (hosting::bundleOf (Format::vst3));
    ASSERT_EQ (probe.error(), "");

    const struct
    {
        double set, readBack;
    } switchCases[] = { { 0.58, 1.0 }, { 0.975, 1.0 }, { 0.5, 1.0 }, { 0.42, 0.0 }, { 0.1, 0.0 } };
    int switches = 0;
    for (const auto& p : probe.parameters())
    {
        const auto* expected = std::find_if (std::begin (parameters), std::end (parameters),
                                             [&] (const Expected& e) { return p.title == e.name; });
        if (expected == std::end (parameters))
            continue;
        if (expected->kind != Kind::toggle)
        {
            EXPECT_EQ (probe.setAndReadBack (p.id, 0.3), 0.3) << p.title;
            continue;
        }
        ++switches;
        for (const auto& c : switchCases)
            EXPECT_EQ (probe.setAndReadBack (p.id, c.set), c.readBack) << p.title << " set to " << c.set;
    }
    EXPECT_EQ (switches, 3);
}
} // namespace
} // namespace sorvil::conformance
