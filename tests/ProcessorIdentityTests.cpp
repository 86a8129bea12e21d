// processBlock's output, bit for bit, over a table of settings with automation
// (lookahead, bypass, gains, mix and makeup moving between blocks), against
// digests of what it gave before its own per-sample steps were arranged for
// speed. Each digest covers the main output, each block's gain reduction and
// latency, every tap block a reader takes and the history ring.
//
// Only when the sound is meant to change, print new digests with
//   SORVIL_PRINT_PROCESSOR_DIGESTS=1 build/bin/ProcessorIdentityTests
// and replace the table and the maths library's digest below.
#include <gtest/gtest.h>

#include "host/HostStandIn.h"
#include "processor/PluginProcessor.h"
#include "support/DigestCheck.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using sorvil::host::Sidechain;
using sorvil::test::Digest;

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 24000;

enum class Key
{
    none,
    mono,
    stereo,
    sameOnBoth // a stereo sidechain carrying one signal
};

struct IdentityCase
{
    int character;
    int mainChannels;
    Key key;
    int block;
    bool outOfRange; // a non-finite main and key sample, and a key far beyond full scale
};

std::string describe (const IdentityCase& c)
{
    const char* const characters[] = { "Clean", "Opto", "FET" };
    const char* const keys[] = { "no key", "mono key", "stereo key", "one key on both channels" };
    std::string s = std::string (characters[c.character]) + ", " + keys[(int) c.key];
    if (c.mainChannels == 1)
        s += ", mono main";
    if (c.outOfRange)
        s += ", out of range";
    return s + ", block " + std::to_string (c.block);
}

std::vector<IdentityCase> identityCases()
{
    std::vector<IdentityCase> cases;
    for (int character = 0; character < 3; ++character)
    {
        for (int block : { 64, 1000 })
            for (Key key : { Key::mono, Key::stereo, Key::sameOnBoth })
                cases.push_back ({ character, 2, key, block, false });
        cases.push_back ({ character, 1, Key::mono, 64, false });
        cases.push_back ({ character, 2, Key::none, 256, false });
        cases.push_back ({ character, 2, Key::stereo, 256, true });
    }
    cases.push_back ({ 1, 2, Key::mono, 1, false });
    return cases;
}

Sidechain sidechainFor (Key key)
{
    return key == Key::none ? Sidechain::disabled : key == Key::mono ? Sidechain::mono : Sidechain::stereo;
}

// The host's buffer: main channels, then the key's.
juce::AudioBuffer<float> hostSignal (const IdentityCase& c)
{
    const int keyChannels = c.key == Key::none ? 0 : c.key == Key::mono ? 1 : 2;
    juce::AudioBuffer<float> b (c.mainChannels + keyChannels, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        for (int ch = 0; ch < c.mainChannels; ++ch)
            b.setSample (ch, i, (float) (0.7 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t + ch)
                                         + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 900.0 * t)));
        const double sinceBeat = (i % 6000) / rate;
        const auto kick = (float) (std::exp (-sinceBeat / 0.05) * std::sin (juce::MathConstants<double>::twoPi * 60.0 * sinceBeat));
        const float levels[] = { 0.9f, c.key == Key::sameOnBoth ? 0.9f : 0.4f };
        for (int k = 0; k < keyChannels; ++k)
            b.setSample (c.mainChannels + k, i, levels[k] * kick);
    }
    if (c.outOfRange)
    {
        b.setSample (0, 7000, std::numeric_limits<float>::quiet_NaN());
        b.setSample (c.mainChannels, 15000, std::numeric_limits<float>::infinity());
        b.setSample (c.mainChannels + 1, 17000, 1.0e32f);
    }
    return b;
}

void set (SorvilAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Parameter moves at fixed points of the stream, applied before the block that
// starts there or after it: lookahead on, changed and off, bypass on (long enough
// to be fully bypassed) and off, gains up and down, mix and makeup.
void automate (SorvilAudioProcessor& processor, int from, int to)
{
    const auto at = [&] (int share) { const int t = length * share / 16; return from <= t && t < to; };
    if (at (2))
    {
        set (processor, "lookahead", 5.0f);
        set (processor, "input", 6.0f);
        set (processor, "output", -3.0f);
    }
    if (at (4))
        set (processor, "bypass", 1.0f);
    if (at (6))
        set (processor, "bypass", 0.0f);
    if (at (8))
    {
        set (processor, "lookahead", 2.0f);
        set (processor, "input", -4.0f);
        set (processor, "output", 9.0f);
        set (processor, "mix", 70.0f);
        set (processor, "makeup", 3.0f);
    }
    if (at (10))
        set (processor, "lookahead", 0.0f);
    if (at (12))
    {
        set (processor, "lookahead", 10.0f);
        set (processor, "output", 0.0f);
    }
}

uint64_t render (const IdentityCase& c)
{
    SorvilAudioProcessor processor;
    if (! processor.setBusesLayout (sorvil::host::makeLayout (c.mainChannels, sidechainFor (c.key))))
        return 0;
    set (processor, "character", (float) c.character);
    processor.setRateAndBufferSizeDetails (rate, c.block);
    processor.prepareToPlay (rate, c.block);

    auto signal = hostSignal (c);
    juce::MidiBuffer midi;
    Digest digest;
    int blockIndex = 0;
    for (int start = 0; start < length; start += c.block, ++blockIndex)
    {
        const int n = std::min (c.block, length - start);
        automate (processor, start, start + n);
        juce::AudioBuffer<float> view (signal.getArrayOfWritePointers(), signal.getNumChannels(), start, n);
        processor.processBlock (view, midi);

        const float reading = processor.engine.gainReductionDb.load();
        const int latency = processor.getLatencyInUse();
        digest.add (&reading, sizeof (reading));
        digest.add (&latency, sizeof (latency));
        // A reader that takes two of every three blocks offered.
        for (auto* tap : { &processor.bassTap, &processor.kickTap })
            if (blockIndex % 3 != 0 && tap->ready.load())
            {
                digest.add (tap->block.data(), sizeof (tap->block));
                tap->ready.store (false);
            }
    }
    for (int ch = 0; ch < c.mainChannels; ++ch)
        digest.add (signal.getReadPointer (ch), sizeof (float) * (size_t) length);
    for (const auto& entry : processor.grRing)
    {
        const float value = entry.load();
        digest.add (&value, sizeof (value));
    }
    const int writeIndex = processor.grWriteIndex.load();
    digest.add (&writeIndex, sizeof (writeIndex));
    return digest.value;
}

// What processBlock gave, one digest per case in the order of identityCases(),
// and the maths library it was taken with. In the out-of-range cases the NaN
// arrives while the block is fully bypassed with a 5 ms lookahead: it comes out
// as 0, and the finite samples held with it in the delay line as they went in.
const std::vector<uint64_t>& processorDigests();
extern const uint64_t digestsMathsLibrary;
} // namespace

TEST (ProcessorIdentity, EveryOutputBitAsBefore)
{
    sorvil::test::expectDigests (identityCases(), processorDigests(), digestsMathsLibrary, "SORVIL_PRINT_PROCESSOR_DIGESTS", render,
                                 describe);
}

namespace
{
const std::vector<uint64_t>& processorDigests()
{
    static const std::vector<uint64_t> digests {
        0xb7558c2a815e5529ull, // Clean, mono key, block 64
        0x359bb158a6113444ull, // Clean, stereo key, block 64
        0xb7558c2a815e5529ull, // Clean, one key on both channels, block 64
        0x77d8497fcd01cff0ull, // Clean, mono key, block 1000
        0x8daffc15b2a3d800ull, // Clean, stereo key, block 1000
        0x77d8497fcd01cff0ull, // Clean, one key on both channels, block 1000
        0x9977ee226154df8cull, // Clean, mono key, mono main, block 64
        0x3475117b0a589922ull, // Clean, no key, block 256
        0x9f805aa13c950df6ull, // Clean, stereo key, out of range, block 256
        0x44aeeb121cffd1f6ull, // Opto, mono key, block 64
        0x7ad44d933bd79e69ull, // Opto, stereo key, block 64
        0x44aeeb121cffd1f6ull, // Opto, one key on both channels, block 64
        0x2ed5d1390a85ea6bull, // Opto, mono key, block 1000
        0x9173922a3fab879dull, // Opto, stereo key, block 1000
        0x2ed5d1390a85ea6bull, // Opto, one key on both channels, block 1000
        0x6c7dcd9ce291107dull, // Opto, mono key, mono main, block 64
        0x3475117b0a589922ull, // Opto, no key, block 256
        0x6b0470ba77dcd12full, // Opto, stereo key, out of range, block 256
        0x243a6236ae9b8a3full, // FET, mono key, block 64
        0x36fae91509607814ull, // FET, stereo key, block 64
        0x243a6236ae9b8a3full, // FET, one key on both channels, block 64
        0xa42bd2a6b4e6cf59ull, // FET, mono key, block 1000
        0x5be46047af77da72ull, // FET, stereo key, block 1000
        0xa42bd2a6b4e6cf59ull, // FET, one key on both channels, block 1000
        0x9c14370155b65370ull, // FET, mono key, mono main, block 64
        0xdfdaf06c95f476a0ull, // FET, no key, block 256
        0x16c3b5d55589d34full, // FET, stereo key, out of range, block 256
        0x6850eb0b57ea0861ull, // Opto, mono key, block 1
    };
    return digests;
}

const uint64_t digestsMathsLibrary = 0xf3f598871211b11cull;
} // namespace
