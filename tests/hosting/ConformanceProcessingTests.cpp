// Processing as hosts drive it: sample rates, block sizes, real-time safety,
// latency and the sidechain key's effect.
#include "ConformanceAllocations.h"
#include "ConformanceFixture.h"

#include <cmath>

namespace sorvil::conformance
{
namespace
{
// Magnitude of one frequency over a stretch of a channel (Goertzel).
double magnitudeAt (const juce::AudioBuffer<float>& buffer, int channel, int start, int length, double frequency,
                    double sampleRate)
{
    const double w = 6.283185307179586 * frequency / sampleRate;
    const double coefficient = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const double s0 = buffer.getSample (channel, i) + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / length;
}

double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

struct ImpulseResponse
{
    int delay;  // samples from the impulse in to the loudest sample out
    float peak; // that sample
};

// Sends one impulse through the main bus, well after the gain ramps that
// follow the first preparation, with the sidechain silent.
ImpulseResponse sendImpulse (juce::AudioPluginInstance& instance, double sampleRate)
{
    const int impulseAt = (int) (0.1 * sampleRate);
    const auto out = render (instance, impulseAt + 2048, 512, [impulseAt] (auto& block, const Channels&, juce::int64 position) {
        if (impulseAt >= position && impulseAt < position + block.getNumSamples())
            block.setSample (0, (int) (impulseAt - position), 1.0f);
    });
    int loudest = 0;
    for (int i = 1; i < out.getNumSamples(); ++i)
        if (std::abs (out.getSample (0, i)) > std::abs (out.getSample (0, loudest)))
            loudest = i;
    return { loudest - impulseAt, out.getSample (0, loudest) };
}

// The plug-in reports its latency from its message thread; an LV2 host reads the
// report from the latency port after its next block, so blocks go on meanwhile.
bool reportedLatencyBecomes (juce::AudioPluginInstance& instance, int samples)
{
    return pumpMessagesUntil ([&]
    {
        render (instance, 512, 512, [] (juce::AudioBuffer<float>&, const Channels&, juce::int64) {});
        return instance.getLatencySamples() == samples;
    }, test::waitTimeoutMs);
}

using Processing = PluginTest;

// The counter below only proves anything if it sees the plug-in's own
// allocations: creating an instance allocates inside the plug-in binary.
TEST_P (Processing, AllocationCounterSeesThePluginsAllocations)
{
    if (! allocationCountingAvailable())
        GTEST_SKIP() << "a sanitizer owns malloc in this build";

    auto first = load(); // loads the binary
    ASSERT_NE (first, nullptr);
    const auto bundle = hosting::bundleOf (format()).getFullPathName().toStdString();
    ASSERT_TRUE (watchLibrary (bundle)) << "the plug-in binary under " << bundle << " is not loaded";

    size_t total = 0, fromPlugin = 0;
    {
        AllocationScope scope;
        auto second = load();
        total = scope.count();
        fromPlugin = scope.countFromWatchedLibrary();
    }
    EXPECT_GT (total, 0u);
    EXPECT_GT (fromPlugin, 0u) << "no allocation seen from the plug-in binary under " << bundle;
}

// Hosts prepare for a rate and a maximum block, then send blocks of any size
// up to it; none of that may allocate or produce anything but finite samples.
TEST_P (Processing, EveryRateAndBlockSizeIsRealTimeSafeAndFinite)
{
    auto instance = load (44100.0, 64);
    ASSERT_NE (instance, nullptr);
    // Lookahead, a deep duck and the bypass ramp all in play.
    setFromText (*instance, "lookahead", "5");
    setFromText (*instance, "threshold", "-40");
    setFromText (*instance, "depth", "24");

    int run = 0;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (int block : { 64, 128, 256, 512, 1024 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, blocks of " + std::to_string (block));
            instance->releaseResources();
            instance->prepareToPlay (rate, block);
            if (run == 7)
                setFromText (*instance, "bypass", "On");
            if (run == 11)
                setFromText (*instance, "bypass", "Off");

            AudioThread audio (*instance, rate, block, run % 2 == 0 ? Stimulus::bassAndKick : Stimulus::noise, 1, true);
            audio.start();
            EXPECT_TRUE (audio.waitForBlocks (40));
            audio.stop();

            EXPECT_TRUE (audio.outputAlwaysFinite()) << audio.nonFiniteReport();
            EXPECT_EQ (audio.allocationReport(), "");
            ++run;
        }
}

// A block larger than prepared is an error of the host's, but it happens; the
// plug-in must cope and go on in real time afterwards.
TEST_P (Processing, BlockLargerThanPreparedIsProcessed)
{
    auto instance = load (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    setFromText (*instance, "lookahead", "10");

    const auto out = render (*instance, 1024, 1024, [] (auto& block, const Channels& ch, juce::int64 position) {
        fillInputs (block, ch, Stimulus::noise, position, 48000.0);
    });
    for (int c = 0; c < out.getNumChannels(); ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i)));

    AudioThread audio (*instance, 48000.0, 256);
    audio.start();
    EXPECT_TRUE (audio.waitForBlocks (20));
    audio.stop();
    EXPECT_TRUE (audio.outputAlwaysFinite()) << audio.nonFiniteReport();
    EXPECT_EQ (audio.allocationReport(), "");
}

// A host that chases controllers as playback starts sends every controller of
// every channel at once. The VST3 client turns each one into an event in a MIDI
// buffer of its own, which must already have room for them all: nothing is
// allocated on the audio thread. (What such a burst costs in time is the
// ControllerBurst benchmark's to say: it takes most of a 256-sample block.)
TEST_P (Processing, ControllerBurstInEveryBlockAllocatesNothing)
{
    // The framework's LV2 host writes MIDI into an atom buffer of the size the
    // plug-in declares (under 10 KB: some 400 events) and leaves out the rest.
    if (format() == Format::lv2)
        GTEST_SKIP() << "the framework's LV2 host cannot carry a burst this large";

    auto instance = load (48000.0, 256);
    ASSERT_NE (instance, nullptr);

    // Every controller of the 16 channels: 2,048 events, the most the framework's
    // VST3 host passes in a block. The client keeps the room it grows to, so the
    // bursts start after the first block, which is not counted.
    AudioThread audio (*instance, 48000.0, 256);
    audio.sendMidi ([] (juce::MidiBuffer& midi, juce::int64 position) {
        if (position == 0)
            return;
        for (int channel = 1; channel <= 16; ++channel)
            for (int controller = 0; controller < 128; ++controller)
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, controller), 0);
    });
    audio.start();
    EXPECT_TRUE (audio.waitForBlocks (20));
    audio.stop();
    EXPECT_TRUE (audio.outputAlwaysFinite()) << audio.nonFiniteReport();
    EXPECT_EQ (audio.allocationReport(), "");
}

// The host hears of the lookahead as latency, and the main signal really is
// that late: an impulse comes out exactly latency samples after it went in.
TEST_P (Processing, LatencyIsTheLookaheadAndMatchesTheSignalDelay)
{
    const struct
    {
        double rate;
        const char* lookahead;
        int samples;
    } cases[] = {
        { 44100.0, "10", 441 }, { 48000.0, "10", 480 }, { 96000.0, "10", 960 },
        { 44100.0, "5", 221 },  { 48000.0, "5", 240 },  { 48000.0, "0", 0 },
    };

    auto instance = load();
    ASSERT_NE (instance, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.rate) + " Hz, lookahead " + c.lookahead + " ms");
        instance->releaseResources();
        setFromText (*instance, "lookahead", c.lookahead);
        instance->prepareToPlay (c.rate, 512);

        const auto response = sendImpulse (*instance, c.rate);
        EXPECT_TRUE (reportedLatencyBecomes (*instance, c.samples)) << "reported latency " << instance->getLatencySamples();
        EXPECT_EQ (response.delay, c.samples) << "the impulse came out " << response.delay << " samples late";
        EXPECT_GT (std::abs (response.peak), 0.5f);
    }
}

// While the host bypasses the plug-in, the main signal still arrives as late as
// the latency the host compensates, untouched.
TEST_P (Processing, HostBypassKeepsTheSignalTimeAligned)
{
    auto instance = load (48000.0, 512);
    ASSERT_NE (instance, nullptr);
    auto* hostBypass = instance->getBypassParameter();
    ASSERT_NE (hostBypass, nullptr);
    setFromText (*instance, "lookahead", "10");
    setFromText (*instance, "depth", "24"); // would show if processing went on

    const auto active = sendImpulse (*instance, 48000.0);
    hostBypass->setValueNotifyingHost (1.0f);
    const auto bypassed = sendImpulse (*instance, 48000.0);

    EXPECT_EQ (active.delay, 480);
    EXPECT_EQ (bypassed.delay, 480);
    EXPECT_FLOAT_EQ (bypassed.peak, 1.0f);
    EXPECT_TRUE (reportedLatencyBecomes (*instance, 480));
}

// End to end through the host: a loud kick on the sidechain ducks the bass
// below the focus and leaves the band above it alone.
TEST_P (Processing, SidechainKeyDucksOnlyTheLowBand)
{
    constexpr double rate = 48000.0;
    constexpr int length = 48000;

    auto renderWithKick = [&] (bool kick) {
        auto instance = load (rate, 512);
        EXPECT_NE (instance, nullptr);
        if (instance == nullptr)
            return juce::AudioBuffer<float>();
        return render (*instance, length, 512, [kick, rate] (auto& block, const Channels& ch, juce::int64 position) {
            fillInputs (block, ch, Stimulus::bassAndKick, position, rate);
            if (! kick)
                for (int c = ch.mainIn; c < ch.mainIn + ch.sidechain; ++c)
                    block.clear (c, 0, block.getNumSamples());
        });
    };

    const auto ducked = renderWithKick (true);
    const auto plain = renderWithKick (false);
    ASSERT_EQ (ducked.getNumSamples(), length);
    ASSERT_EQ (plain.getNumSamples(), length);

    // The 50 ms right after the kick at 0.5 s: 55 Hz bass below the 100 Hz focus, 1 kHz above it.
    const int start = (int) (0.505 * rate), span = (int) (0.05 * rate);
    const double lowDrop = decibels (magnitudeAt (plain, 0, start, span, 55.0, rate)
                                     / magnitudeAt (ducked, 0, start, span, 55.0, rate));
    const double highDrop = decibels (magnitudeAt (plain, 0, start, span, 1000.0, rate)
                                      / magnitudeAt (ducked, 0, start, span, 1000.0, rate));
    EXPECT_GT (lowDrop, 2.0) << "the key should duck the bass below the focus";
    EXPECT_LT (lowDrop, 6.5) << "by no more than the 6 dB depth";
    EXPECT_NEAR (highDrop, 0.0, 0.5) << "the band above the focus is never ducked";
}

SORVIL_FOR_EACH_FORMAT (Processing);
} // namespace
} // namespace sorvil::conformance
