// The engine's output, bit for bit, over a table of settings, against digests of
// what it gave before its per-sample work was arranged for speed. Any change in any
// output sample or gain-reduction reading changes a digest.
//
// Only when the sound is meant to change, print new digests with
//   SORVIL_PRINT_ENGINE_DIGESTS=1 build/bin/EngineIdentityTests
// and replace the table and the maths library's digest below.
#include <gtest/gtest.h>

#include "processor/SorvilEngine.h"
#include "support/DigestCheck.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using sorvil::SorvilEngine;
using sorvil::test::Digest;

namespace
{
constexpr double rate = 48000.0;
constexpr int length = 12288;
constexpr int changeAt = length / 2; // automation moves mix, makeup and threshold here

enum class Key
{
    stereo,
    mono,
    none,
    sameOnBoth, // a stereo sidechain carrying one signal, as hosts spread a mono key
    parting     // the same on both channels for the first half, then apart
};

struct IdentityCase
{
    int character;
    Key key;
    int mainChannels;
    float link;
    bool listen;
    bool glide;
    bool outOfRange; // samples past the ceiling, then broken input near the end
    int block;
};

std::string describe (const IdentityCase& c)
{
    const char* const characters[] = { "Clean", "Opto", "FET" };
    std::string s = characters[c.character];
    const char* const keys[] = { ", stereo key", ", mono key", ", no key", ", one key on both channels",
                                 ", key parting" };
    s += keys[(int) c.key];
    if (c.mainChannels == 1)
        s += ", mono main";
    s += ", link " + std::to_string (juce::roundToInt (c.link * 100.0f));
    if (c.listen)
        s += ", listen";
    if (c.glide)
        s += ", glide";
    if (c.outOfRange)
        s += ", out of range";
    return s + ", block " + std::to_string (c.block);
}

std::vector<IdentityCase> identityCases()
{
    std::vector<IdentityCase> cases;
    for (int character = 0; character < 3; ++character)
        for (int block : { 1, 64, 4096 })
        {
            for (Key key : { Key::stereo, Key::mono })
                for (float link : { 0.0f, 1.0f })
                    for (bool listen : { false, true })
                        for (bool glide : { false, true })
                            cases.push_back ({ character, key, 2, link, listen, glide, false, block });
            cases.push_back ({ character, Key::none, 2, 1.0f, false, true, false, block });
            cases.push_back ({ character, Key::stereo, 1, 1.0f, false, true, false, block });
            cases.push_back ({ character, Key::stereo, 2, 0.5f, false, true, true, block });
            cases.push_back ({ character, Key::sameOnBoth, 2, 1.0f, false, true, false, block });
            cases.push_back ({ character, Key::parting, 2, 0.0f, false, true, false, block });
        }
    return cases;
}

juce::AudioBuffer<float> mainSignal (const IdentityCase& c)
{
    juce::AudioBuffer<float> b (c.mainChannels, length);
    for (int ch = 0; ch < c.mainChannels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const double t = i / rate;
            // The last third is loud enough for FET's tangent.
            const double level = i < 2 * length / 3 ? 0.7 : 2.5;
            b.setSample (ch, i, (float) (level * (0.8 * std::sin (juce::MathConstants<double>::twoPi * 55.0 * t + ch)
                                                  + 0.2 * std::sin (juce::MathConstants<double>::twoPi * 900.0 * t))));
        }
    if (c.outOfRange)
    {
        b.setSample (0, 5000, 1.0e31f);
        b.setSample (0, 5001, -std::numeric_limits<float>::max());
        b.setSample (0, length - 700, std::numeric_limits<float>::infinity());
    }
    return b;
}

// Decaying thumps with a level that changes from beat to beat, so the envelope
// crosses the knee, holds and releases.
juce::AudioBuffer<float> keySignal (const IdentityCase& c)
{
    const int channels = c.key == Key::mono ? 1 : 2;
    juce::AudioBuffer<float> b (channels, length);
    const float levels[] = { 1.0f, 0.35f };
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
        {
            const int beat = i / 2900;
            const double t = (i % 2900) / rate;
            const double shape = std::exp (-t / 0.03) * std::sin (juce::MathConstants<double>::twoPi * 60.0 * t);
            const bool same = c.key == Key::sameOnBoth || (c.key == Key::parting && i < changeAt);
            b.setSample (ch, i, levels[same ? 0 : ch] * (0.3f + 0.25f * (float) (beat % 3)) * (float) shape);
        }
    if (c.outOfRange)
    {
        b.setSample (0, 3000, 1.0e35f);
        b.setSample (0, length - 300, std::numeric_limits<float>::quiet_NaN());
    }
    return b;
}

SorvilEngine::Params settings (const IdentityCase& c, bool afterChange)
{
    SorvilEngine::Params p;
    p.character = c.character;
    p.focusHz = c.glide ? 240.0f : 90.0f; // prepare starts the glide at 90 Hz
    p.thresholdDb = afterChange ? -36.0f : -30.0f;
    p.ratio = 6.0f;
    p.kneeDb = 6.0f;
    p.attackMs = 1.0f;
    p.holdMs = 5.0f;
    p.releaseMs = 80.0f;
    p.depthDb = 12.0f;
    p.scHpfHz = 40.0f;
    p.scLpfHz = 1200.0f;
    p.mix = afterChange ? 0.7f : 1.0f;
    p.makeupDb = afterChange ? 6.0f : 0.0f;
    p.stereoLink = c.link;
    p.listen = c.listen;
    return p;
}

uint64_t render (const IdentityCase& c)
{
    SorvilEngine engine;
    engine.prepare (rate, c.block);
    auto main = mainSignal (c);
    auto key = keySignal (c);
    Digest digest;

    for (int start = 0; start < length; start += c.block)
    {
        const int n = std::min (c.block, length - start);
        engine.params = settings (c, start >= changeAt);
        engine.updateCoeffs();
        juce::AudioBuffer<float> view (main.getArrayOfWritePointers(), main.getNumChannels(), start, n);
        juce::AudioBuffer<float> keyView (key.getArrayOfWritePointers(), key.getNumChannels(), start, n);
        engine.process (view, c.key == Key::none ? nullptr : &keyView);
        const float reading = engine.gainReductionDb.load();
        digest.add (&reading, sizeof (reading));
    }
    for (int ch = 0; ch < main.getNumChannels(); ++ch)
        digest.add (main.getReadPointer (ch), sizeof (float) * (size_t) length);
    return digest.value;
}

// What the engine gave, one digest per case in the order of identityCases(), and
// the maths library it was taken with.
const std::vector<uint64_t>& engineDigests();
extern const uint64_t digestsMathsLibrary;
} // namespace

TEST (EngineIdentity, EveryOutputBitAsBefore)
{
    sorvil::test::expectDigests (identityCases(), engineDigests(), digestsMathsLibrary, "SORVIL_PRINT_ENGINE_DIGESTS", render,
                                 describe);
}

namespace
{
const std::vector<uint64_t>& engineDigests()
{
    static const std::vector<uint64_t> digests {
        0x940c1c7f2a33cce0ull, // Clean, stereo key, link 0, block 1
        0xe0ff01223aaec837ull, // Clean, stereo key, link 0, glide, block 1
        0xcc72cd710bce787aull, // Clean, stereo key, link 0, listen, block 1
        0xe4e60c2949e4c033ull, // Clean, stereo key, link 0, listen, glide, block 1
        0x7198a2a40270dffeull, // Clean, stereo key, link 100, block 1
        0xd38d197db8482a5dull, // Clean, stereo key, link 100, glide, block 1
        0x767e2d9b2afa9d50ull, // Clean, stereo key, link 100, listen, block 1
        0x42e1cbeaf829c202ull, // Clean, stereo key, link 100, listen, glide, block 1
        0x8b9f2e7289a5d7ecull, // Clean, mono key, link 0, block 1
        0xc3549ba0415c02f6ull, // Clean, mono key, link 0, glide, block 1
        0xeb58191b599242ddull, // Clean, mono key, link 0, listen, block 1
        0x21b9a5ad367d222cull, // Clean, mono key, link 0, listen, glide, block 1
        0x8b9f2e7289a5d7ecull, // Clean, mono key, link 100, block 1
        0xc3549ba0415c02f6ull, // Clean, mono key, link 100, glide, block 1
        0xeb58191b599242ddull, // Clean, mono key, link 100, listen, block 1
        0x21b9a5ad367d222cull, // Clean, mono key, link 100, listen, glide, block 1
        0xbe398b8845ecc4ddull, // Clean, no key, link 100, glide, block 1
        0x94aba1fa69b7054eull, // Clean, stereo key, mono main, link 100, glide, block 1
        0xf0d726bb3aae4689ull, // Clean, stereo key, link 50, glide, out of range, block 1
        0xc3549ba0415c02f6ull, // Clean, one key on both channels, link 100, glide, block 1
        0xc17f3c1f3950a1ffull, // Clean, key parting, link 0, glide, block 1
        0x005de509f704b17aull, // Clean, stereo key, link 0, block 64
        0xa59b137ba8eeb97dull, // Clean, stereo key, link 0, glide, block 64
        0xa40032daeb0a54b6ull, // Clean, stereo key, link 0, listen, block 64
        0x1298c4bc1353937aull, // Clean, stereo key, link 0, listen, glide, block 64
        0xcfdd4139741a443bull, // Clean, stereo key, link 100, block 64
        0x51a9ee837729ec29ull, // Clean, stereo key, link 100, glide, block 64
        0x57c4b4e029c8e09aull, // Clean, stereo key, link 100, listen, block 64
        0x0c8b7199b36d18fbull, // Clean, stereo key, link 100, listen, glide, block 64
        0x3b7412b9acd53bb6ull, // Clean, mono key, link 0, block 64
        0x42859940682f391aull, // Clean, mono key, link 0, glide, block 64
        0xf534cc3bb47e7260ull, // Clean, mono key, link 0, listen, block 64
        0xfbcbec62bbfaadd1ull, // Clean, mono key, link 0, listen, glide, block 64
        0x3b7412b9acd53bb6ull, // Clean, mono key, link 100, block 64
        0x42859940682f391aull, // Clean, mono key, link 100, glide, block 64
        0xf534cc3bb47e7260ull, // Clean, mono key, link 100, listen, block 64
        0xfbcbec62bbfaadd1ull, // Clean, mono key, link 100, listen, glide, block 64
        0x73e495736153dbdcull, // Clean, no key, link 100, glide, block 64
        0x95786dbefc4a8699ull, // Clean, stereo key, mono main, link 100, glide, block 64
        0xd99e78813a6831fbull, // Clean, stereo key, link 50, glide, out of range, block 64
        0x42859940682f391aull, // Clean, one key on both channels, link 100, glide, block 64
        0xa1a482e22efb81caull, // Clean, key parting, link 0, glide, block 64
        0xfbb28d66796ceb20ull, // Clean, stereo key, link 0, block 4096
        0xd5a722ec9295f47cull, // Clean, stereo key, link 0, glide, block 4096
        0x3fbb835bf0b3e156ull, // Clean, stereo key, link 0, listen, block 4096
        0xf8c90a046f2ed75eull, // Clean, stereo key, link 0, listen, glide, block 4096
        0x7b695b6d5bccb656ull, // Clean, stereo key, link 100, block 4096
        0x3fa23f742d66bb14ull, // Clean, stereo key, link 100, glide, block 4096
        0xb823e18239346714ull, // Clean, stereo key, link 100, listen, block 4096
        0x3ecf2a4300370ddaull, // Clean, stereo key, link 100, listen, glide, block 4096
        0xb36a3817e29a5877ull, // Clean, mono key, link 0, block 4096
        0xc276156ab1f5335aull, // Clean, mono key, link 0, glide, block 4096
        0x4b5eef213f31bfc2ull, // Clean, mono key, link 0, listen, block 4096
        0xf11ddc2c47864cccull, // Clean, mono key, link 0, listen, glide, block 4096
        0xb36a3817e29a5877ull, // Clean, mono key, link 100, block 4096
        0xc276156ab1f5335aull, // Clean, mono key, link 100, glide, block 4096
        0x4b5eef213f31bfc2ull, // Clean, mono key, link 100, listen, block 4096
        0xf11ddc2c47864cccull, // Clean, mono key, link 100, listen, glide, block 4096
        0x817da13d4ef127d4ull, // Clean, no key, link 100, glide, block 4096
        0xa668b630ec41e02dull, // Clean, stereo key, mono main, link 100, glide, block 4096
        0xc956d19f547801b5ull, // Clean, stereo key, link 50, glide, out of range, block 4096
        0xc276156ab1f5335aull, // Clean, one key on both channels, link 100, glide, block 4096
        0x314f1f214a4f20e0ull, // Clean, key parting, link 0, glide, block 4096
        0x9beab6f536acf7eeull, // Opto, stereo key, link 0, block 1
        0xc08ca5576ce3f3f2ull, // Opto, stereo key, link 0, glide, block 1
        0x10eb500dab428293ull, // Opto, stereo key, link 0, listen, block 1
        0x42c9406d1326b87dull, // Opto, stereo key, link 0, listen, glide, block 1
        0x0be262ed92e64f3aull, // Opto, stereo key, link 100, block 1
        0x19752909780efbcdull, // Opto, stereo key, link 100, glide, block 1
        0xeca63282f980433dull, // Opto, stereo key, link 100, listen, block 1
        0x7ebbd971a3610f47ull, // Opto, stereo key, link 100, listen, glide, block 1
        0xc4d9656e1453556dull, // Opto, mono key, link 0, block 1
        0xc5b18e921a60c16aull, // Opto, mono key, link 0, glide, block 1
        0x3af1e1f6b340f8fbull, // Opto, mono key, link 0, listen, block 1
        0xa80868bc10bacbd5ull, // Opto, mono key, link 0, listen, glide, block 1
        0xc4d9656e1453556dull, // Opto, mono key, link 100, block 1
        0xc5b18e921a60c16aull, // Opto, mono key, link 100, glide, block 1
        0x3af1e1f6b340f8fbull, // Opto, mono key, link 100, listen, block 1
        0xa80868bc10bacbd5ull, // Opto, mono key, link 100, listen, glide, block 1
        0xbe398b8845ecc4ddull, // Opto, no key, link 100, glide, block 1
        0xd08620b990220c3aull, // Opto, stereo key, mono main, link 100, glide, block 1
        0x975b5034b8af009aull, // Opto, stereo key, link 50, glide, out of range, block 1
        0xc5b18e921a60c16aull, // Opto, one key on both channels, link 100, glide, block 1
        0x2807a2eb81320b14ull, // Opto, key parting, link 0, glide, block 1
        0x34dea554295a9545ull, // Opto, stereo key, link 0, block 64
        0xedd86c0e6fb6e809ull, // Opto, stereo key, link 0, glide, block 64
        0x18d983b41a92a983ull, // Opto, stereo key, link 0, listen, block 64
        0xf3b439ee05b40c99ull, // Opto, stereo key, link 0, listen, glide, block 64
        0x77693052e6836214ull, // Opto, stereo key, link 100, block 64
        0x725b7ab51cf54d8dull, // Opto, stereo key, link 100, glide, block 64
        0x7c26d5022e4255e1ull, // Opto, stereo key, link 100, listen, block 64
        0x2998557e6506e96aull, // Opto, stereo key, link 100, listen, glide, block 64
        0x4af13a301f37d281ull, // Opto, mono key, link 0, block 64
        0x06c712450687bf95ull, // Opto, mono key, link 0, glide, block 64
        0xdf84aee21a3643f1ull, // Opto, mono key, link 0, listen, block 64
        0x5ed2363e02f695e5ull, // Opto, mono key, link 0, listen, glide, block 64
        0x4af13a301f37d281ull, // Opto, mono key, link 100, block 64
        0x06c712450687bf95ull, // Opto, mono key, link 100, glide, block 64
        0xdf84aee21a3643f1ull, // Opto, mono key, link 100, listen, block 64
        0x5ed2363e02f695e5ull, // Opto, mono key, link 100, listen, glide, block 64
        0x73e495736153dbdcull, // Opto, no key, link 100, glide, block 64
        0x8b545c0977769b25ull, // Opto, stereo key, mono main, link 100, glide, block 64
        0xd250b87ac5cbe4edull, // Opto, stereo key, link 50, glide, out of range, block 64
        0x06c712450687bf95ull, // Opto, one key on both channels, link 100, glide, block 64
        0x687bc4197abf6876ull, // Opto, key parting, link 0, glide, block 64
        0x7c785d363ff1e5d1ull, // Opto, stereo key, link 0, block 4096
        0x4152a40250212309ull, // Opto, stereo key, link 0, glide, block 4096
        0x47f0267e81f9cd6full, // Opto, stereo key, link 0, listen, block 4096
        0x4e5e6db5868986e1ull, // Opto, stereo key, link 0, listen, glide, block 4096
        0xa46c0246f84f2031ull, // Opto, stereo key, link 100, block 4096
        0x148c57be9c501f99ull, // Opto, stereo key, link 100, glide, block 4096
        0x38bd7cda26daf5ffull, // Opto, stereo key, link 100, listen, block 4096
        0x079c0f3ec3c314c5ull, // Opto, stereo key, link 100, listen, glide, block 4096
        0x90ffd171eedb3440ull, // Opto, mono key, link 0, block 4096
        0x18894ab8ef3401c8ull, // Opto, mono key, link 0, glide, block 4096
        0xb57d41e4bea0d12full, // Opto, mono key, link 0, listen, block 4096
        0xa5d8d63ea61663efull, // Opto, mono key, link 0, listen, glide, block 4096
        0x90ffd171eedb3440ull, // Opto, mono key, link 100, block 4096
        0x18894ab8ef3401c8ull, // Opto, mono key, link 100, glide, block 4096
        0xb57d41e4bea0d12full, // Opto, mono key, link 100, listen, block 4096
        0xa5d8d63ea61663efull, // Opto, mono key, link 100, listen, glide, block 4096
        0x817da13d4ef127d4ull, // Opto, no key, link 100, glide, block 4096
        0x46f9be46e952ef3bull, // Opto, stereo key, mono main, link 100, glide, block 4096
        0x63a8007df8eaada2ull, // Opto, stereo key, link 50, glide, out of range, block 4096
        0x18894ab8ef3401c8ull, // Opto, one key on both channels, link 100, glide, block 4096
        0x3aa0abfa33320f2dull, // Opto, key parting, link 0, glide, block 4096
        0xf98fd64585877d63ull, // FET, stereo key, link 0, block 1
        0xc0c9529c12e08355ull, // FET, stereo key, link 0, glide, block 1
        0xd993eaefc9a573b4ull, // FET, stereo key, link 0, listen, block 1
        0x13700f2f14675dc8ull, // FET, stereo key, link 0, listen, glide, block 1
        0x6b7461b7810ee8fdull, // FET, stereo key, link 100, block 1
        0xd6fc534dae49902dull, // FET, stereo key, link 100, glide, block 1
        0x3a794b104b39dfbeull, // FET, stereo key, link 100, listen, block 1
        0x9c3f5fde6f5055bbull, // FET, stereo key, link 100, listen, glide, block 1
        0xf9d2f83742bc19bdull, // FET, mono key, link 0, block 1
        0x37ddf83fc0e4a571ull, // FET, mono key, link 0, glide, block 1
        0xbeb55274942fef51ull, // FET, mono key, link 0, listen, block 1
        0xfc116514e0badb74ull, // FET, mono key, link 0, listen, glide, block 1
        0xf9d2f83742bc19bdull, // FET, mono key, link 100, block 1
        0x37ddf83fc0e4a571ull, // FET, mono key, link 100, glide, block 1
        0xbeb55274942fef51ull, // FET, mono key, link 100, listen, block 1
        0xfc116514e0badb74ull, // FET, mono key, link 100, listen, glide, block 1
        0x14b96de208e462f4ull, // FET, no key, link 100, glide, block 1
        0x369362fc8b84c369ull, // FET, stereo key, mono main, link 100, glide, block 1
        0x502c5b59562085c4ull, // FET, stereo key, link 50, glide, out of range, block 1
        0x37ddf83fc0e4a571ull, // FET, one key on both channels, link 100, glide, block 1
        0x217034e21f26d2feull, // FET, key parting, link 0, glide, block 1
        0x815574f857950021ull, // FET, stereo key, link 0, block 64
        0x7a7244c3198c03b4ull, // FET, stereo key, link 0, glide, block 64
        0x7448d48ecf735563ull, // FET, stereo key, link 0, listen, block 64
        0x1f102fb30cfd55c7ull, // FET, stereo key, link 0, listen, glide, block 64
        0xc5985e4eb7efed9aull, // FET, stereo key, link 100, block 64
        0x6409c5cfcc298b0dull, // FET, stereo key, link 100, glide, block 64
        0xac5452b15b047998ull, // FET, stereo key, link 100, listen, block 64
        0xcb4f446193ba7eceull, // FET, stereo key, link 100, listen, glide, block 64
        0xaccfde3e7cb0e8d5ull, // FET, mono key, link 0, block 64
        0x0fe78fae5ac297e0ull, // FET, mono key, link 0, glide, block 64
        0xd2e1b5092a87c3d4ull, // FET, mono key, link 0, listen, block 64
        0x2d1f6d4e9ff585a2ull, // FET, mono key, link 0, listen, glide, block 64
        0xaccfde3e7cb0e8d5ull, // FET, mono key, link 100, block 64
        0x0fe78fae5ac297e0ull, // FET, mono key, link 100, glide, block 64
        0xd2e1b5092a87c3d4ull, // FET, mono key, link 100, listen, block 64
        0x2d1f6d4e9ff585a2ull, // FET, mono key, link 100, listen, glide, block 64
        0x912326371ca45f73ull, // FET, no key, link 100, glide, block 64
        0x9ab752f6620cb851ull, // FET, stereo key, mono main, link 100, glide, block 64
        0x4efb0f8f1dc816f1ull, // FET, stereo key, link 50, glide, out of range, block 64
        0x0fe78fae5ac297e0ull, // FET, one key on both channels, link 100, glide, block 64
        0xfa8d02ac6aa5f6aeull, // FET, key parting, link 0, glide, block 64
        0x82ad7104bd191091ull, // FET, stereo key, link 0, block 4096
        0x4fa712a02dbe03deull, // FET, stereo key, link 0, glide, block 4096
        0xbfc017e791fd5abeull, // FET, stereo key, link 0, listen, block 4096
        0xfacd4b2bf03d31afull, // FET, stereo key, link 0, listen, glide, block 4096
        0x04a857baa73c1b30ull, // FET, stereo key, link 100, block 4096
        0xcf56c36ba0627b30ull, // FET, stereo key, link 100, glide, block 4096
        0xfc9d0aadefd6914bull, // FET, stereo key, link 100, listen, block 4096
        0xcdf3c22055e2c623ull, // FET, stereo key, link 100, listen, glide, block 4096
        0x2628de3c4e93ba53ull, // FET, mono key, link 0, block 4096
        0xd3a5dc00528e966full, // FET, mono key, link 0, glide, block 4096
        0xd445aeeda42592a7ull, // FET, mono key, link 0, listen, block 4096
        0x98b08357ac6dd731ull, // FET, mono key, link 0, listen, glide, block 4096
        0x2628de3c4e93ba53ull, // FET, mono key, link 100, block 4096
        0xd3a5dc00528e966full, // FET, mono key, link 100, glide, block 4096
        0xd445aeeda42592a7ull, // FET, mono key, link 100, listen, block 4096
        0x98b08357ac6dd731ull, // FET, mono key, link 100, listen, glide, block 4096
        0x270c40f40def7a08ull, // FET, no key, link 100, glide, block 4096
        0xa6069e6e3b2f313full, // FET, stereo key, mono main, link 100, glide, block 4096
        0x1f5939d35aca138cull, // FET, stereo key, link 50, glide, out of range, block 4096
        0xd3a5dc00528e966full, // FET, one key on both channels, link 100, glide, block 4096
        0x6046b70829695bbcull, // FET, key parting, link 0, glide, block 4096
    };
    return digests;
}

const uint64_t digestsMathsLibrary = 0xf3f598871211b11cull;
} // namespace
