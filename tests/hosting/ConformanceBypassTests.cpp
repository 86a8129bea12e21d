// One bypass, as hosts see and switch it: the host's bypass is the plug-in's own
// crossfaded one, and a switch in the middle of a stream does not click.
#include "ConformanceFixture.h"

#include <cmath>
#include <limits>

namespace sorvil::conformance
{
namespace
{
using Bypass = PluginTest;

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int lookaheadSamples = 240; // 5 ms

float bass (juce::int64 n)
{
    const double t = (double) n / rate;
    return (float) (0.5 * std::sin (6.283185307179586 * 55.0 * t) + 0.1 * std::sin (6.283185307179586 * 1000.0 * t));
}

// The largest sample-to-sample step of channel 0 in [start, end).
float largestStep (const juce::AudioBuffer<float>& out, int start, int end)
{
    float largest = 0.0f;
    for (int i = juce::jmax (1, start); i < end; ++i)
        largest = juce::jmax (largest, std::abs (out.getSample (0, i) - out.getSample (0, i - 1)));
    return largest;
}

// VST3 hosts get the plug-in's "bypass" as their bypass, and no second one. LV2
// hosts switch it through the lv2:enabled port, which JUCE's LV2 hosting shows as
// its bypass beside the plug-in's parameters.
TEST_P (Bypass, HostsSeeOneBypass)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    auto& own = parameter (*instance, "bypass");

    const auto listed = hosting::listedParameters (*instance, format());
    int named = 0;
    for (auto* p : instance->getParameters())
        named += p->getName (100) == "Bypass" ? 1 : 0;

    if (format() == Format::vst3)
    {
        EXPECT_EQ (hostBypass, &own);
        EXPECT_EQ (listed.size(), 20);
        EXPECT_EQ (named, 1);
    }
    else
    {
        EXPECT_EQ (dynamic_cast<juce::HostedAudioProcessorParameter*> (hostBypass)->getParameterID(), "sym:enabled");
        EXPECT_EQ (listed.size(), 21);
        EXPECT_EQ (named, 2) << "the plug-in's own and the host's enabled port";
    }
}

// Switched on and off in the middle of the stream, through the host's bypass or
// the plug-in's own switch, the output fades between the processed signal (here
// 12 dB louder) and the dry one, delayed as the latency says. In LV2 the host
// keeps its enabled port on while the plug-in's own switch is used.
TEST_P (Bypass, SwitchesWithoutAClickToTheTimeAlignedDrySignal)
{
    const int onAt = 10 * blockSize, offAt = 20 * blockSize, length = 30 * blockSize;
    const int settled = (int) (0.02 * rate); // after the 10 ms crossfade, with room

    for (const bool throughHost : { true, false })
    {
        SCOPED_TRACE (throughHost ? "the host's bypass" : "the plug-in's own bypass");
        auto instance = load (rate, blockSize);
        ASSERT_NE (instance, nullptr);
        auto* bypass = throughHost ? instance->getBypassParameter() : &parameter (*instance, "bypass");
        ASSERT_NE (bypass, nullptr);
        setFromText (*instance, "output", "12");
        setFromText (*instance, "lookahead", "5");

        const auto out = render (*instance, length, blockSize, [&] (auto& block, const Channels& ch, juce::int64 position) {
            if (position == onAt)
                bypass->setValueNotifyingHost (1.0f);
            if (position == offAt)
                bypass->setValueNotifyingHost (0.0f);
            for (int c = 0; c < ch.mainIn; ++c)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (c, i, bass (position + i));
        });
        ASSERT_EQ (out.getNumSamples(), length);

        // The signal's own steps: processed (the louder side) before the switch.
        const float ownStep = largestStep (out, onAt - 4 * blockSize, onAt);
        EXPECT_GT (ownStep, 0.02f);
        EXPECT_LE (largestStep (out, onAt, length), ownStep * 1.1f);

        // Bypassed: the input, exactly as late as the reported latency.
        float worst = 0.0f;
        for (int i = onAt + settled; i < offAt; ++i)
            worst = juce::jmax (worst, std::abs (out.getSample (0, i) - bass (i - lookaheadSamples)));
        EXPECT_LT (worst, 1.0e-5f);

        // And processed again afterwards.
        EXPECT_NEAR (largestStep (out, offAt + settled, length) / ownStep, 1.0f, 0.05f);
    }
}

// NaN and infinities on the main input never come out of the host's bypass, in
// its crossfade or after it, and every finite sample passes as it went in, as late
// as the latency says: a broken sample comes out as silence in its place.
TEST_P (Bypass, BrokenInputNeverComesOutAndFiniteInputPassesAsItWentIn)
{
    const int length = 8 * blockSize;
    const int fullyBypassed = 2 * blockSize; // the 480-sample crossfade is through
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
    // Every 97th sample, in the crossfade and after it, on each channel in turn.
    const auto input = [&] (juce::int64 n, int c, float broken) { return (n + c) % 97 == 0 ? broken : bass (n); };

    auto instance = load (rate, blockSize);
    ASSERT_NE (instance, nullptr);
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    setFromText (*instance, "lookahead", "5");
    hostBypass->setValueNotifyingHost (1.0f);

    const auto out = render (*instance, length, blockSize, [&] (auto& block, const Channels& ch, juce::int64 position) {
        for (int c = 0; c < ch.mainIn; ++c)
            for (int i = 0; i < block.getNumSamples(); ++i)
                block.setSample (c, i, input (position + i, c, badValues[(position + i) % 3]));
    });
    ASSERT_EQ (out.getNumSamples(), length);

    int nonFinite = 0, changed = 0;
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
        {
            const float y = out.getSample (c, i);
            nonFinite += std::isfinite (y) ? 0 : 1;
            if (i >= fullyBypassed)
                changed += y == input (i - lookaheadSamples, c, 0.0f) ? 0 : 1;
        }
    EXPECT_EQ (nonFinite, 0);
    EXPECT_EQ (changed, 0);
}

SORVIL_FOR_EACH_FORMAT (Bypass);
} // namespace
} // namespace sorvil::conformance
