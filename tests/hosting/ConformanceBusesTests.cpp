// Buses and channel layouts as hosts negotiate them.
#include "ConformanceFixture.h"

namespace sorvil::conformance
{
namespace
{
using Set = juce::AudioChannelSet;

// Uses the same set for main input and output; the sidechain is the second input bus.
juce::AudioProcessor::BusesLayout layout (Set main, Set sidechain)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (main);
    l.inputBuses.add (sidechain);
    l.outputBuses.add (main);
    return l;
}

juce::AudioProcessor::BusesLayout layout (Set in, Set sidechain, Set out)
{
    auto l = layout (in, sidechain);
    // Replaces only the main output, for layouts whose input and output differ.
    l.outputBuses.getReference (0) = out;
    return l;
}

std::string describe (const juce::AudioProcessor::BusesLayout& l)
{
    // Disabled sets print as "off", and a layout without a second input bus shows its sidechain as
    // off.
    auto name = [] (const Set& s) { return s.isDisabled() ? juce::String ("off") : s.getDescription(); };
    return (name (l.getMainInputChannelSet()) + " -> " + name (l.getMainOutputChannelSet()) + ", sidechain "
            + name (l.inputBuses.size() > 1 ? l.inputBuses[1] : Set::disabled()))
        .toStdString();
}

// Applies a layout between processing runs, as hosts do, and processes a while.
bool applyAndProcess (juce::AudioPluginInstance& instance, const juce::AudioProcessor::BusesLayout& l)
{
    // Releasing first changes the layout while the plug-in is inactive; it is then prepared at 48
    // kHz with 256-sample blocks, matching the render below.
    instance.releaseResources();
    const bool applied = instance.setBusesLayout (l);
    instance.prepareToPlay (48000.0, 256);
    // 4800 samples is 0.1 s: 18 blocks of 256 and a final block of 192, with noise on every input.
    const auto out = render (instance, 4800, 256, [] (auto& block, const Channels& ch, juce::int64 position) {
        fillInputs (block, ch, Stimulus::noise, position, 48000.0);
    });
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (! std::isfinite (out.getSample (c, i)))
                return false;
    // Non-finite output has already returned false by this point, whether or not the layout was
    // accepted.
    return applied;
}

using Buses = PluginTest;

TEST_P (Buses, DeclaresInputSidechainAndOutput)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getBusCount (true), 2);
    ASSERT_EQ (instance->getBusCount (false), 1);
    EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (instance->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    // Expects the default to be stereo in and out with a stereo sidechain.
    EXPECT_EQ (instance->getBusesLayout(), layout (Set::stereo(), Set::stereo())) << describe (instance->getBusesLayout());
}

// VST3 hosts negotiate the layout; the plug-in takes mono or stereo main buses
// with the sidechain off, mono or stereo.
TEST_P (Buses, AcceptsMonoOrStereoWithAnySidechainOnly)
{
    if (format() == Format::lv2)
        GTEST_SKIP() << "LV2 ports are fixed: the layout test is DeclaredLv2PortsAreTheOnlyLayout";

    auto instance = load (48000.0, 256);
    ASSERT_NE (instance, nullptr);

    // Six combinations, each main set with the sidechain off, mono or stereo; each is applied,
    // processed and read back.
    for (auto main : { Set::mono(), Set::stereo() })
        for (auto sidechain : { Set::disabled(), Set::mono(), Set::stereo() })
        {
            const auto wanted = layout (main, sidechain);
            EXPECT_TRUE (applyAndProcess (*instance, wanted)) << describe (wanted);
            EXPECT_EQ (instance->getBusesLayout(), wanted) << describe (wanted);
        }

    // Hosts negotiate while the plug-in is inactive.
    instance->releaseResources();
    const auto before = instance->getBusesLayout();
    // Refused: mismatched main input and output channel counts, a 5.1 main bus, and an LCR
    // sidechain.
    for (const auto& refused : { layout (Set::mono(), Set::disabled(), Set::stereo()),
                                 layout (Set::stereo(), Set::stereo(), Set::mono()),
                                 layout (Set::create5point1(), Set::stereo()),
                                 layout (Set::stereo(), Set::createLCR()) })
    {
        EXPECT_FALSE (instance->setBusesLayout (refused)) << describe (refused);
        // A refused layout leaves the previous one in place.
        EXPECT_EQ (instance->getBusesLayout(), before);
    }
}

TEST_P (Buses, SidechainCanBeSwitchedOffAndOnAndTheDefaultRestored)
{
    if (format() == Format::lv2)
        GTEST_SKIP() << "LV2 ports are fixed: the sidechain ports are always connected";

    auto instance = load (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    const auto original = instance->getBusesLayout();

    // The sidechain goes off between each enabled set, so it is switched off and back on twice.
    for (auto sidechain : { Set::disabled(), Set::stereo(), Set::disabled(), Set::mono(), Set::disabled() })
    {
        const auto wanted = layout (Set::stereo(), sidechain);
        EXPECT_TRUE (applyAndProcess (*instance, wanted)) << describe (wanted);
        EXPECT_EQ (instance->getBus (true, 1)->isEnabled(), ! sidechain.isDisabled());
    }

    // Reapplying the layout read right after load turns the sidechain back on.
    EXPECT_TRUE (applyAndProcess (*instance, original));
    EXPECT_EQ (instance->getBusesLayout(), original);
    EXPECT_TRUE (instance->getBus (true, 1)->isEnabled());
}

// LV2 hosts connect every declared port: main and sidechain pairs, nothing else.
TEST_P (Buses, DeclaredLv2PortsAreTheOnlyLayout)
{
    if (format() == Format::vst3)
        GTEST_SKIP() << "VST3 layouts are negotiated: see AcceptsMonoOrStereoWithAnySidechainOnly";

    auto instance = load (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    // The declared stereo layout is applied and processed first; each change after that is refused
    // and the layout stays the same.
    EXPECT_TRUE (applyAndProcess (*instance, layout (Set::stereo(), Set::stereo())));
    instance->releaseResources();
    EXPECT_FALSE (instance->setBusesLayout (layout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (instance->setBusesLayout (layout (Set::stereo(), Set::disabled())));
    EXPECT_EQ (instance->getBusesLayout(), layout (Set::stereo(), Set::stereo()));
}

SORVIL_FOR_EACH_FORMAT (Buses);
} // namespace
} // namespace sorvil::conformance
