// The Standalone's player, driven as an audio device drives it but without a
// sound card: which device channels feed the main signal and the key, and that
// its audio callback is real-time safe.
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "standalone/KeyedPlayer.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <atomic>
#include <cmath>
#include <thread>

using sorvil::standalone::KeyedPlayer;
using sorvil::standalone::Routing;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr double twoPi = 6.283185307179586;

float bass (juce::int64 n) { return (float) (0.5 * std::sin (twoPi * 55.0 * (double) n / rate)); }

// A kick every quarter second: a 60 Hz burst decaying over about 80 ms.
float kick (juce::int64 n)
{
    const double sinceHit = std::fmod ((double) n / rate, 0.25);
    return (float) (std::exp (-sinceHit / 0.08) * std::sin (twoPi * 60.0 * sinceHit));
}

// A device's channels: each input carries the bass, the kick or silence.
enum class Source
{
    silence,
    bass,
    kick
};

struct Device
{
    Device (std::vector<Source> inputSources, int numOutputs, int samples = blockSize)
        : sources (std::move (inputSources)), in ((int) sources.size(), samples), out (numOutputs, samples)
    {
    }

    // One callback of the player, as the device's audio thread makes it.
    void callback (KeyedPlayer& player)
    {
        for (int ch = 0; ch < in.getNumChannels(); ++ch)
            for (int i = 0; i < in.getNumSamples(); ++i)
                in.setSample (ch, i, sources[(size_t) ch] == Source::bass   ? bass (position + i)
                                     : sources[(size_t) ch] == Source::kick ? kick (position + i)
                                                                            : 0.0f);
        out.clear();
        player.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), in.getNumChannels(),
                                                 out.getArrayOfWritePointers(), out.getNumChannels(),
                                                 in.getNumSamples(), {});
        position += in.getNumSamples();
    }

    void prepare (KeyedPlayer& player) const
    {
        player.prepare (rate, blockSize, in.getNumChannels(), out.getNumChannels());
    }

    std::vector<Source> sources;
    juce::AudioBuffer<float> in, out;
    juce::int64 position = 0;
};

float peakOf (const juce::AudioBuffer<float>& b, int channel)
{
    return b.getMagnitude (channel, 0, b.getNumSamples());
}
} // namespace

// Inputs 1-2 feed the main signal and the ones after them the key, whatever the
// device offers; a one-output device gets a mono main bus.
TEST (KeyedPlayerRouting, FollowsTheDevicesActiveChannels)
{
    const struct
    {
        int inputs, outputs;
        int main, key;
        int firstMainSource, secondMainSource;
    } cases[] = {
        { 0, 2, 2, 0, -1, -1 }, { 1, 2, 2, 0, 0, 0 }, { 2, 2, 2, 0, 0, 1 }, { 3, 2, 2, 1, 0, 1 },
        { 4, 2, 2, 2, 0, 1 },   { 8, 2, 2, 2, 0, 1 }, { 4, 1, 1, 2, 0, 1 }, { 4, 4, 2, 2, 0, 1 },
    };
    SorvilAudioProcessor processor;
    KeyedPlayer player;
    player.setProcessor (&processor);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.inputs) + " inputs, " + std::to_string (c.outputs) + " outputs");
        const auto r = Routing::forDevice (c.inputs, c.outputs);
        EXPECT_EQ (r.mainChannels, c.main);
        EXPECT_EQ (r.keyChannels, c.key);
        EXPECT_EQ (r.mainSource (0), c.firstMainSource);
        EXPECT_EQ (r.mainSource (1), c.secondMainSource);

        // The processor takes that layout.
        player.prepare (rate, blockSize, c.inputs, c.outputs);
        EXPECT_EQ (processor.getMainBusNumInputChannels(), c.main);
        EXPECT_EQ (processor.getMainBusNumOutputChannels(), c.main);
        EXPECT_EQ (processor.getChannelCountOfBus (true, 1), c.key);
        EXPECT_EQ (processor.getSampleRate(), rate);
    }
    player.setProcessor (nullptr);
}

// The Standalone asks a device for the main pair and the key pair.
TEST (KeyedPlayerRouting, AsksForFourInputs)
{
    SorvilAudioProcessor processor;
    EXPECT_EQ (KeyedPlayer::wantedInputChannels (processor), 4);
}

// A kick on inputs 3-4 ducks the bass on inputs 1-2; the same kick on a device
// without a key pair does nothing.
TEST (KeyedPlayerAudio, KeyOnTheSecondInputPairDucks)
{
    const struct
    {
        const char* name;
        std::vector<Source> inputs;
        bool ducks;
    } cases[] = {
        { "stereo key on 3-4", { Source::bass, Source::bass, Source::kick, Source::kick }, true },
        { "mono key on 3", { Source::bass, Source::bass, Source::kick }, true },
        { "silent key", { Source::bass, Source::bass, Source::silence, Source::silence }, false },
        { "no key inputs", { Source::bass, Source::bass }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SorvilAudioProcessor processor;
        KeyedPlayer player;
        Device device (c.inputs, 2);
        device.prepare (player);
        player.setProcessor (&processor);

        float mostReduction = 0.0f;
        for (int block = 0; block < (int) (rate / blockSize); ++block) // one second: four kicks
        {
            device.callback (player);
            mostReduction = juce::jmax (mostReduction, processor.engine.gainReductionDb.load());
            ASSERT_TRUE (sorvil::test::allFinite (device.out));
        }
        if (c.ducks)
            EXPECT_GT (mostReduction, 3.0f);
        else
            EXPECT_EQ (mostReduction, 0.0f);
        EXPECT_NEAR (peakOf (device.out, 0), 0.5f, 0.05f) << "the bass reaches the main output";
        EXPECT_NEAR (peakOf (device.out, 1), 0.5f, 0.05f);
        player.setProcessor (nullptr);
    }
}

// Outputs beyond the main pair stay silent; a device block larger than the one
// announced is played in pieces the processor was prepared for.
TEST (KeyedPlayerAudio, ExtraOutputsSilentAndLargeDeviceBlocksSplit)
{
    SorvilAudioProcessor processor;
    KeyedPlayer player;
    Device device ({ Source::bass, Source::bass, Source::kick, Source::kick }, 4, 3 * blockSize + 100);
    player.prepare (rate, blockSize, 4, 4);
    player.setProcessor (&processor);

    for (int block = 0; block < 8; ++block)
        device.callback (player);
    EXPECT_GT (peakOf (device.out, 0), 0.3f);
    EXPECT_EQ (peakOf (device.out, 2), 0.0f);
    EXPECT_EQ (peakOf (device.out, 3), 0.0f);
    player.setProcessor (nullptr);
}

// Controllers from a MIDI input reach the processor's MIDI learn.
TEST (KeyedPlayerAudio, MidiInputReachesTheProcessor)
{
    SorvilAudioProcessor processor;
    KeyedPlayer player;
    Device device ({ Source::bass, Source::bass }, 2);
    device.prepare (player);
    player.setProcessor (&processor);

    processor.midiLearn.startLearn();
    player.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (3, 74, 100));
    player.handleIncomingMidiMessage (nullptr, juce::MidiMessage (juce::MidiMessage::createSysExMessage ("abcd", 4)));
    device.callback (player);
    EXPECT_TRUE (processor.midiLearn.captured.load());
    EXPECT_EQ (processor.midiLearn.capturedCc, 74);
    EXPECT_EQ (processor.midiLearn.capturedChannel, 3);
    player.setProcessor (nullptr);
}

// The audio callback allocates nothing: key, MIDI and split device blocks included.
TEST (KeyedPlayerAudio, CallbackAllocatesNothing)
{
    SorvilAudioProcessor processor;
    KeyedPlayer player;
    Device device ({ Source::bass, Source::bass, Source::kick, Source::kick }, 2, 2 * blockSize);
    player.prepare (rate, blockSize, 4, 2);
    player.setProcessor (&processor);

    size_t allocations = 0;
    for (int block = 0; block < 50; ++block)
    {
        player.handleIncomingMidiMessage (nullptr, juce::MidiMessage::controllerEvent (1, 7, block));
        sorvil::test::AllocationCounter counter;
        device.callback (player);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
    player.setProcessor (nullptr);
}

// The Standalone changes the processor (reset to defaults) and the device (new
// settings) while the device's thread plays: the audio thread never plays a
// processor that is being prepared or was taken away.
TEST (KeyedPlayerThreads, ProcessorAndDeviceChangeWhileTheAudioThreadPlays)
{
    SorvilAudioProcessor first, second;
    KeyedPlayer player;
    player.prepare (rate, blockSize, 4, 2);

    std::atomic<bool> running { true }, finite { true };
    std::atomic<int> callbacks { 0 };
    std::thread audio ([&] {
        Device device ({ Source::bass, Source::bass, Source::kick, Source::kick }, 2);
        while (running.load())
        {
            device.callback (player);
            if (! sorvil::test::allFinite (device.out))
                finite = false;
            ++callbacks;
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        player.setProcessor (round % 2 == 0 ? &first : &second);
        const int seen = callbacks.load();
        while (callbacks.load() < seen + 3)
            std::this_thread::yield();
        player.prepare (rate, blockSize, round % 3 == 0 ? 2 : 4, 2);
        player.setProcessor (nullptr);
    }
    running = false;
    audio.join();
    EXPECT_TRUE (finite.load());
}
