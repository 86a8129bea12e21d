/*
 * Runs each hosting test once per format, VST3 and LV2. The fixture's SetUp loads the built
 * plug-in afresh through the loader, and each test checks what a host sees: the description, the
 * listed parameters and their texts, the buses, the latency the lookahead reports and the one
 * program. The fixture's Loaded owns both the format and the instance, so the plug-in is torn down
 * with each test. A separate test reads the LV2 bundle's manifest text and checks that it names
 * the plug-in by an absolute URI.
 */
#include <gtest/gtest.h>

#include "PluginLoader.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wzero-as-null-pointer-constant", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

using sorvil::hosting::Format;

namespace
{
// These are in creation order. The VST3 names are compared in this order, but the LV2 names only
// after both lists are sorted.
const char* const parameterNames[] = { "Bypass", "Focus", "Depth", "Threshold", "Ratio", "Attack", "Release",
                                       "Mix", "Character", "SC HP", "SC LP", "Lookahead", "Hold", "Knee",
                                       "Stereo Link", "Input", "Makeup", "Output", "Auto Gain", "Listen" };
constexpr int numParameters = (int) std::size (parameterNames);

// Returns the first parameter whose name, read up to 100 characters, matches exactly, or nullptr
// when none does.
juce::AudioProcessorParameter* findByName (juce::AudioProcessor& p, const juce::String& name)
{
    for (auto* param : p.getParameters())
        if (param->getName (100) == name)
            return param;
    return nullptr;
}

struct FormatHosting : ::testing::TestWithParam<Format>
{
    void SetUp() override
    {
        loaded = sorvil::hosting::load (GetParam());
        // An ASSERT in SetUp ends the test before its body runs, printing the loader's or the
        // format's error text.
        ASSERT_NE (loaded->instance, nullptr) << loaded->error.toStdString();
    }

    juce::AudioPluginInstance& plugin() { return *loaded->instance; }

    std::unique_ptr<sorvil::hosting::Loaded> loaded;
};

std::string formatLabel (const ::testing::TestParamInfo<Format>& info) { return sorvil::hosting::formatName (info.param); }
} // namespace

TEST_P (FormatHosting, DescribesThePlugin)
{
    const auto& d = loaded->description;
    EXPECT_EQ (d.name, "Sorvil");
    EXPECT_EQ (d.manufacturerName, "Tollmark");
    EXPECT_FALSE (d.isInstrument);
    // For LV2 the expected value is the description's own, so only the VST3 version is really
    // checked.
    EXPECT_EQ (d.version, GetParam() == Format::vst3 ? "1.3.1" : d.version);
    EXPECT_TRUE (plugin().acceptsMidi());
    EXPECT_FALSE (plugin().producesMidi());
}

TEST_P (FormatHosting, ShowsTheTwentyParametersAndOnlyTheLv2EnabledPortBeside)
{
    // Everything listed but LV2's "enabled" port, which the framework's LV2 hosting
    // shows as its bypass, is one of the 20, with its name. In VST3 the host's
    // bypass is the plug-in's own, and the controller entries come on top.
    const bool lv2 = GetParam() == Format::lv2;
    const auto listed = sorvil::hosting::listedParameters (plugin(), GetParam());
    juce::StringArray names;
    for (auto* param : listed)
        if (! (lv2 && param == plugin().getBypassParameter()))
            names.add (param->getName (100));
    // With 20 names, LV2 expects 21 listed entries (the 20 plus its enabled port), and VST3
    // expects 20, since its bypass is one of them.
    EXPECT_EQ (listed.size(), numParameters + (lv2 ? 1 : 0));
    // For VST3, 20 listed entries plus 16 * 130 = 2080 controller entries gives 2100 parameters in
    // all. LV2 has no such entries, so all 21 are listed.
    EXPECT_EQ (plugin().getParameters().size(), listed.size() + (lv2 ? 0 : sorvil::hosting::numControllerEntries));

    juce::StringArray expected (parameterNames, numParameters);
    if (GetParam() == Format::lv2)
    {
        // The framework's LV2 hosting lists parameters by their URIs, not in creation order.
        names.sort (false);
        expected.sort (false);
    }
    EXPECT_EQ (names, expected);

    if (GetParam() == Format::vst3) // the plug-in's own value texts reach the host
    {
        EXPECT_EQ (findByName (plugin(), "Focus")->getCurrentValueAsText(), "100 Hz");
        EXPECT_EQ (findByName (plugin(), "SC LP")->getCurrentValueAsText(), "1.50 kHz");
        EXPECT_EQ (findByName (plugin(), "Threshold")->getText (0.0f, 100), "-inf dB");
    }
}

TEST_P (FormatHosting, OffersMainAndSidechainBuses)
{
    auto& p = plugin();
    ASSERT_GE (p.getBusCount (true), 1);
    ASSERT_GE (p.getBusCount (false), 1);
    EXPECT_EQ (p.getChannelCountOfBus (false, 0), 2);
    EXPECT_EQ (p.getTotalNumInputChannels(), 4) << "stereo main plus stereo sidechain";
    EXPECT_EQ (p.getTotalNumOutputChannels(), 2);
    if (GetParam() == Format::vst3)
    {
        ASSERT_EQ (p.getBusCount (true), 2);
        EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
        EXPECT_EQ (p.getBus (true, 1)->getName(), "Sidechain");
        EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
        EXPECT_EQ (p.getChannelCountOfBus (true, 1), 2);
    }
}

TEST_P (FormatHosting, ReportsTheLookaheadAsLatency)
{
    auto& p = plugin();
    auto* lookahead = findByName (p, "Lookahead");
    ASSERT_NE (lookahead, nullptr);
    // This is the top of the normalised range. At 48 kHz, 10 ms is 480 samples, the figure
    // expected below.
    lookahead->setValueNotifyingHost (1.0f); // 10 ms

    p.prepareToPlay (48000.0, 512);
    // Four channels: the larger of the four inputs (main plus sidechain) and the two outputs.
    juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    // The latency change can arrive late and through the message thread. Up to four blocks are
    // run, each followed by 50 ms of message pumping, and the loop stops as soon as 480 is
    // reported.
    for (int block = 0; block < 4 && p.getLatencySamples() != 480; ++block)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        sorvil::hosting::pumpMessages (50);
    }
    EXPECT_EQ (p.getLatencySamples(), 480);
    p.releaseResources();
}

// Hosts list the one program by its name: LV2 hosts as a preset, VST3 hosts in
// the program list (which the framework's VST3 hosting shows only beside a
// program-change parameter, and one program has none).
TEST_P (FormatHosting, ListsTheOneProgramAsDefault)
{
    if (GetParam() == Format::lv2)
    {
        ASSERT_EQ (plugin().getNumPrograms(), 1);
        EXPECT_EQ (plugin().getProgramName (0), "Default");
        return;
    }

    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    // The override is only called for a VST3 instance, so a null component here means the VST3
    // interface was not reached.
    plugin().getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);
    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (visitor.component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)),
               Steinberg::kResultOk);
    // The guard is set up only once the query has succeeded. It releases the unit info on every
    // later exit, including a failed ASSERT, which returns from the test.
    const juce::ScopeGuard release { [units] { units->release(); } };
    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    ASSERT_EQ (list.programCount, 1);
    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    // String128 holds UTF-16 characters, so it is read through a UTF-16 pointer.
    EXPECT_EQ (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))), "Default");
}

INSTANTIATE_TEST_SUITE_P (Formats, FormatHosting, ::testing::Values (Format::vst3, Format::lv2), formatLabel);

TEST (Lv2Bundle, ManifestNamesThePluginByItsUrn)
{
    const auto bundle = sorvil::hosting::bundleOf (Format::lv2);
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    // The URI macro is a string literal, joined here with the angle brackets into the Turtle form
    // of an absolute URI.
    EXPECT_TRUE (manifest.contains ("<" SORVIL_LV2_URI ">")) << manifest;
    EXPECT_FALSE (manifest.contains ("<Sorvil>")) << "a relative URI would name the bundle, not the plug-in";
}
