/*
 * Unit tests for SorvilEngine, which splits the main signal at a gliding focus frequency and
 * lowers only the low band under a filtered key signal. Helpers build tones, decaying thumps and
 * non-copying block views, and runBlock follows the processor's order of updateCoeffs before
 * process. The tests cover the defaults, the static gain curve and its soft depth floor, FET
 * shaping, time constants per character, the focus glide, band sums, keying and stereo link,
 * filter limits, recovery from non-finite input and heap allocation during processing. A plain
 * per-sample ReferenceEngine at the end restates the rules and is compared sample by sample with
 * the engine over varied block sizes and key layouts.
 */
#include <gtest/gtest.h>

#include "processor/Parameters.h"
#include "processor/SorvilEngine.h"
#include "support/AllocationCounter.h"
#include "support/TestHelpers.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using sorvil::SorvilEngine;

namespace
{
// Heap allocations of this thread while alive.
using HeapAllocations = sorvil::test::AllocationCounter;


// Every helper and most expectations assume 48 kHz; for example a 10 ms hold is expected to be 480
// samples only at this rate.
constexpr double rate = 48000.0;
// Block size that engines are prepared for by default; the realtime test treats blocks up to this
// size as needing no allocation.
constexpr int maxBlock = 512;
constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Params are set before prepare so that prepare sees them; the focus glide test shows prepare
// restarting the smoothed focus from params.focusHz.
std::unique_ptr<SorvilEngine> preparedEngine (const SorvilEngine::Params& p = {}, double sampleRate = rate,
                                              int maximumBlockSize = maxBlock)
{
    auto engine = std::make_unique<SorvilEngine>();
    engine->params = p;
    engine->prepare (sampleRate, maximumBlockSize);
    return engine;
}

// Default params with only the character changed, used to compare Clean, Opto and FET under
// otherwise equal settings.
SorvilEngine::Params withCharacter (int character)
{
    SorvilEngine::Params p;
    p.character = character;
    return p;
}

// One block as the processor runs it: coefficients, then the audio.
void runBlock (SorvilEngine& engine, juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* key)
{
    engine.updateCoeffs();
    engine.process (main, key);
}

// Sample i of channel ch is amplitude·sin(2π·hz·i/sampleRate + ch), so each channel is offset by
// ch radians and stereo channels differ.
juce::AudioBuffer<float> tone (int channels, int n, double hz, float amplitude, double sampleRate = rate)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate + ch));
    return b;
}

// Decaying low thumps every period samples; channel c is scaled by levels[c].
juce::AudioBuffer<float> thumps (const std::vector<float>& levels, int n, int period = 4800)
{
    // One channel per entry in levels; an empty vector would give a buffer with no channels.
    juce::AudioBuffer<float> b ((int) levels.size(), n);
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
        {
            // t restarts at zero every period samples, so each thump begins at full shape.
            const double t = (i % period) / rate;
            // Envelope time constant of 40 ms on a 60 Hz sine: after 4800 samples (100 ms) the
            // envelope has fallen to exp(-2.5), about 0.082.
            const double shape = std::exp (-t / 0.04) * std::sin (juce::MathConstants<double>::twoPi * 60.0 * t);
            b.setSample (ch, i, levels[(size_t) ch] * (float) shape);
        }
    return b;
}

// A view of n samples from start, for feeding a long signal in blocks.
juce::AudioBuffer<float> slice (juce::AudioBuffer<float>& source, int start, int n)
{
    // This JUCE constructor refers to the source's channel pointers from start onward, so no
    // samples are copied and writes through the view land in source.
    return juce::AudioBuffer<float> (source.getArrayOfWritePointers(), source.getNumChannels(), start, n);
}

// Runs a copy of main through the engine in blocks of blockSize (the key alongside)
// and returns one channel of the result.
std::vector<float> processedInBlocks (SorvilEngine& engine, juce::AudioBuffer<float> main,
                                      juce::AudioBuffer<float>* key, int blockSize, int channel = 0)
{
    // The last block takes what is left; 4100 samples in blocks of 256 give 16 full blocks and one
    // of 4.
    for (int start = 0; start < main.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, main.getNumSamples() - start);
        auto mainView = slice (main, start, n);
        // The key view starts at the same offset as the main view so both stay aligned; with no
        // key, nullptr is passed instead of the empty buffer.
        auto keyView = key != nullptr ? slice (*key, start, n) : juce::AudioBuffer<float>();
        runBlock (engine, mainView, key != nullptr ? &keyView : nullptr);
    }
    // main is a by-value copy, so the caller's buffer is untouched and the result is read from the
    // processed copy.
    const auto* data = main.getReadPointer (channel);
    return { data, data + main.getNumSamples() };
}

// Converts decibels to a linear gain: -6 dB gives about 0.501, +3 dB about 1.413.
double dbToGain (double db) { return std::pow (10.0, db / 20.0); }
} // namespace

//==============================================================================
TEST (EngineDefaults, ParamsStartAtTheParameterDefaultsWithTheGlideAt90Hz)
{
    namespace l = sorvil::limits;
    // Never prepared, so this checks what construction alone sets.
    const SorvilEngine engine;
    const auto& p = engine.params;
    EXPECT_EQ (p.character, (int) l::character.defaultValue);
    EXPECT_EQ (p.focusHz, 90.0f);
    EXPECT_EQ (engine.smoothedFocusHz, 90.0f);
    EXPECT_EQ (p.thresholdDb, l::threshold.defaultValue);
    EXPECT_EQ (p.ratio, l::ratio.defaultValue);
    EXPECT_EQ (p.kneeDb, l::knee.defaultValue);
    EXPECT_EQ (p.attackMs, l::attack.defaultValue);
    EXPECT_EQ (p.holdMs, l::hold.defaultValue);
    EXPECT_EQ (p.releaseMs, l::release.defaultValue);
    EXPECT_EQ (p.depthDb, l::depth.defaultValue);
    EXPECT_EQ (p.scHpfHz, l::scHpf.defaultValue);
    EXPECT_EQ (p.scLpfHz, l::scLpf.defaultValue);
    // Percent-style defaults are stored as fractions, so a default of 100 becomes 1.0; stereoLink
    // is scaled the same way.
    EXPECT_EQ (p.mix, l::mix.defaultValue * 0.01f);
    EXPECT_EQ (p.makeupDb, l::makeup.defaultValue);
    // Switch-like parameters become booleans by comparing their default against 0.5.
    EXPECT_EQ (p.autoGain, l::autoGain.defaultValue > 0.5f);
    EXPECT_EQ (p.stereoLink, l::stereoLink.defaultValue * 0.01f);
    EXPECT_EQ (p.listen, l::listen.defaultValue > 0.5f);
    // The slope is 1 - 1/ratio in the reference rules, so 0.75 matches the ratio of 4 the makeup
    // test names as default.
    EXPECT_EQ (engine.slope, 0.75);
    EXPECT_EQ (engine.gainReductionDb.load(), 0.0f);
}

TEST (EngineDefaults, UnpreparedOrEmptyBlocksChangeNothing)
{
    // process on an engine that was never prepared must leave the buffer as it was.
    SorvilEngine unprepared;
    auto main = tone (2, 64, 100.0, 0.5f);
    const auto before = main;
    unprepared.process (main, nullptr); // no channel state yet: nothing to do, nothing to break
    EXPECT_EQ (main.getSample (1, 10), before.getSample (1, 10));

    auto engine = preparedEngine();
    engine->params.focusHz = 500.0f;
    // One buffer has channels but no samples and the other samples but no channels; both must be
    // ignored.
    juce::AudioBuffer<float> noSamples (2, 0), noChannels (0, 64);
    runBlock (*engine, noSamples, nullptr);
    runBlock (*engine, noChannels, nullptr);
    // The focus stays at 90 Hz although 500 Hz was asked for, so empty blocks do not advance the
    // glide, and the meter stays at zero.
    EXPECT_EQ (engine->smoothedFocusHz, 90.0f);
    EXPECT_EQ (engine->gainReductionDb.load(), 0.0f);
}

//==============================================================================
struct CurveCase
{
    // Settings of one static-curve case; levelDb is the envelope level fed to gainChangeDb and
    // tolerance bounds the expected reduction.
    float thresholdDb, ratio, kneeDb, depthDb;
    double levelDb, expectedGrDb, tolerance;
};

TEST (EngineGainCurve, StaticCurveAndSoftFloor)
{
    // Cases cover the region above the knee, inside it, its lower edge, silence, a hard knee, the
    // two settings that never duck, a result pinned at the depth, and a shallow depth.
    const CurveCase cases[] = {
        { -24, 4, 6, 6, -12.0, -5.973, 5e-4 },   // curve -9 dB, the floor bends it to -5.973
        { -24, 4, 6, 6, -23.0, -1.0, 1e-9 },     // inside the knee
        { -24, 4, 6, 6, -27.0, 0.0, 0.0 },       // the knee's foot
        { -24, 4, 6, 6, -120.0, 0.0, 0.0 },      // silence
        { -24, 4, 0, 6, -24.0, 0.0, 0.0 },       // hard knee: nothing at the threshold
        { -24, 4, 0, 24, -23.0, -0.75, 1e-9 },   // ... and the full slope right above it
        { -24, 1, 6, 24, 0.0, 0.0, 0.0 },        // ratio 1 never ducks
        { -24, 20, 6, 0, 0.0, 0.0, 0.0 },        // depth 0 never ducks
        { -60, 20, 0, 24, 0.0, -24.0, 1e-6 },    // far past the depth: pinned just above it
        { -24, 4, 6, 1, -12.0, -0.99982, 1e-5 }, // depth below 2 dB softens small changes too
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "threshold " << c.thresholdDb << " ratio " << c.ratio << " knee "
                                         << c.kneeDb << " depth " << c.depthDb << " level " << c.levelDb);
        SorvilEngine::Params p;
        p.thresholdDb = c.thresholdDb;
        p.ratio = c.ratio;
        p.kneeDb = c.kneeDb;
        p.depthDb = c.depthDb;
        auto engine = preparedEngine (p);
        // By the reference rules gr is (threshold - level)·slope below zero, then a floor top = 2
        // - depth bends it: if gr < top, gr = top - 2·tanh((top - gr)/2). First case: slope 0.75
        // gives -9, top is -4, so -4 - 2·tanh(2.5) ≈ -5.973.
        const double gr = engine->gainChangeDb (c.levelDb);
        EXPECT_NEAR (gr, c.expectedGrDb, c.tolerance);
        // Whatever the settings, the reduction must stay between -depth and 0 dB.
        EXPECT_LE (gr, 0.0);
        EXPECT_GE (gr, -(double) c.depthDb);
    }
}

TEST (EngineGainCurve, WorkedGainAndLevels)
{
    auto engine = preparedEngine();
    // The default curve at -12 dB gives about -5.973 dB, which is a linear gain of about 0.5027.
    EXPECT_NEAR (dbToGain (engine->gainChangeDb (-12.0)), 0.5027, 1e-4);
    // Levels at or below 1e-15, zero included, read as a floor of -120 dB rather than minus
    // infinity.
    EXPECT_EQ (SorvilEngine::levelDb (1.0e-15), -120.0);
    EXPECT_EQ (SorvilEngine::levelDb (0.0), -120.0);
    EXPECT_NEAR (SorvilEngine::levelDb (1.0), 0.0, 1e-12);
    EXPECT_NEAR (SorvilEngine::levelDb (std::pow (10.0, -12.0 / 20.0)), -12.0, 1e-12);
}

TEST (EngineGainCurve, MakeupAutomaticOrManual)
{
    SorvilEngine::Params p;
    p.autoGain = true;
    p.makeupDb = -7.0f;
    // Automatic makeup is half the smaller of depth and -threshold·(1 - 1/ratio): 0.5·min(6,
    // 24·0.75 = 18) = 3 dB; with depth 2 it is 1 dB, ratio 1 gives 0, and with autoGain off the
    // manual -7 dB is returned.
    EXPECT_FLOAT_EQ (preparedEngine (p)->makeupDb(), 3.0f); // threshold -24, ratio 4, depth 6
    p.depthDb = 2.0f;
    EXPECT_FLOAT_EQ (preparedEngine (p)->makeupDb(), 1.0f); // limited by the depth
    p.ratio = 1.0f;
    EXPECT_FLOAT_EQ (preparedEngine (p)->makeupDb(), 0.0f);
    p.autoGain = false;
    EXPECT_FLOAT_EQ (preparedEngine (p)->makeupDb(), -7.0f);
}

TEST (EngineGainCurve, FetShapingTouchesOnlyTheFourthAndFifthPowers)
{
    // Inside ±1 the shaping is y + 0.01·(y⁵ - y⁴): at -1 that is -1 + 0.01·(-1 - 1) = -1.02, while
    // 0 and 1 stay fixed because y⁵ equals y⁴ there.
    EXPECT_FLOAT_EQ (SorvilEngine::fetShape (-1.0f), -1.02f);
    EXPECT_EQ (SorvilEngine::fetShape (0.0f), 0.0f);
    EXPECT_EQ (SorvilEngine::fetShape (1.0f), 1.0f);
    EXPECT_FLOAT_EQ (SorvilEngine::fetShape (0.5f), 0.5f + 0.01f * (0.03125f - 0.0625f));
}

// Past +-1 the shaping follows its tangent: value and slope run on without a
// step, and nothing overflows however large the band gets.
TEST (EngineGainCurve, FetShapingFollowsItsTangentPastUnity)
{
    // The extremes below expect the largest finite float back, so the tangent must not overflow to
    // infinity.
    constexpr float largest = std::numeric_limits<float>::max();
    // Past the joins the expected values lie on a line through f(±1) with slope 1 + 0.01·(5y⁴ -
    // 4y³): 2 gives 1 + 1.01 = 2.01 and -2 gives -1.02 - 1.09 = -2.11.
    const struct
    {
        float y, expected;
    } values[] = {
        { 2.0f, 2.01f }, { -2.0f, -2.11f }, { 1.0e30f, 1.01e30f }, { -1.0e30f, -1.09e30f },
        { largest, largest }, { -largest, -largest },
    };
    for (const auto& v : values)
        EXPECT_FLOAT_EQ (SorvilEngine::fetShape (v.y), v.expected) << v.y;

    const struct
    {
        float at, slope;
    } joins[] = { { 1.0f, 1.01f }, { -1.0f, 1.09f } };
    // Step of the one-sided difference quotients taken on both sides of each join.
    constexpr float h = 1.0e-3f;
    for (const auto& j : joins)
    {
        const float f = SorvilEngine::fetShape (j.at);
        EXPECT_NEAR ((SorvilEngine::fetShape (j.at + h) - f) / h, j.slope, 0.01f) << "right of " << j.at;
        EXPECT_NEAR ((f - SorvilEngine::fetShape (j.at - h)) / h, j.slope, 0.01f) << "left of " << j.at;
        // nextafter toward 2·at moves one float outward, just past the join, where the value must
        // equal f(at) to within 1e-6.
        EXPECT_NEAR (SorvilEngine::fetShape (std::nextafter (j.at, 2.0f * j.at)), f, 1.0e-6f) << "no step at " << j.at;
    }
}

//==============================================================================
struct TimeCase
{
    int character;
    float attackMs, releaseMs, holdMs;
    double expectedAttack, expectedRelease, expectedSlowRelease;
    int expectedHold;
};

TEST (EngineTimeConstants, FactorsPerCharacter)
{
    // Clean uses exp(-1/max(rate·ms/1000, 1)); the others use 0.01^(1000/(rate·max(ms, 0.01)));
    // the slow release applies the second form to 3.5 times the release. For example, a Clean
    // attack of 0.02 ms is 0.96 samples, raised to 1, giving exp(-1) ≈ 0.36788.
    const TimeCase cases[] = {
        { sorvil::Clean, 0.02f, 140.0f, 10.0f, 0.36788, std::exp (-1.0 / 6720.0), 0.99980, 480 },
        { sorvil::Clean, 10.0f, 5.0f, 0.0f, std::exp (-1.0 / 480.0), std::exp (-1.0 / 240.0), 0.99453, 0 },
        { sorvil::Opto, 2.0f, 140.0f, 200.0f, 0.95316, 0.99931, 0.99980, 9600 },
        { sorvil::FET, 0.02f, 1000.0f, 0.1f, 0.00825, 0.99990, 0.99997, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "character " << c.character << " attack " << c.attackMs);
        auto p = withCharacter (c.character);
        p.attackMs = c.attackMs;
        p.releaseMs = c.releaseMs;
        p.holdMs = c.holdMs;
        auto engine = preparedEngine (p);
        // FET attack 0.02 ms is 960 samples in the time formula, so 0.01^(1000/960) ≈ 0.00825; an
        // Opto attack of 2 ms gives 0.01^(1/96) ≈ 0.95316.
        EXPECT_NEAR (engine->attackCoef, c.expectedAttack, 1e-5);
        EXPECT_NEAR (engine->releaseCoef, c.expectedRelease, 1e-5);
        EXPECT_NEAR (engine->slowReleaseCoef, c.expectedSlowRelease, 1e-5);
        // Hold is rate·ms/1000 truncated: 0.1 ms is 4.8 samples, giving 4; 200 ms gives 9600. Both
        // followers must agree.
        EXPECT_EQ (engine->followers[0].holdSamples, c.expectedHold);
        EXPECT_EQ (engine->followers[1].holdSamples, c.expectedHold);
    }
}

TEST (EngineTimeConstants, OptoReleaseSlowsWithTheReduction)
{
    auto engine = preparedEngine (withCharacter (sorvil::Opto)); // release 140 ms at 48 kHz
    // For Opto the release factor moves from releaseCoef toward slowReleaseCoef as the last
    // reduction goes from 0 to -12 dB and stays there beyond it, so -6 dB lands halfway.
    EXPECT_NEAR (engine->releaseFactor (0.0), 0.99931, 1e-5);
    EXPECT_NEAR (engine->releaseFactor (-6.0), (0.99931 + 0.99980) / 2.0, 1e-5);
    EXPECT_NEAR (engine->releaseFactor (-12.0), 0.99980, 1e-5);
    EXPECT_NEAR (engine->releaseFactor (-20.0), 0.99980, 1e-5);

    for (int character : { sorvil::Clean, sorvil::FET })
    {
        auto other = preparedEngine (withCharacter (character));
        // Clean and FET ignore the reduction and always return releaseCoef.
        EXPECT_EQ (other->releaseFactor (-12.0), other->releaseCoef);
    }
}

TEST (EngineTimeConstants, HoldKeepsTheEnvelopeFlatFor480Samples)
{
    auto p = withCharacter (sorvil::Clean);
    p.attackMs = 0.02f;
    p.holdMs = 10.0f;
    auto engine = preparedEngine (p);

    // A 60 Hz key for 1000 samples and then silence, so the envelope rises, holds and then falls.
    auto key = tone (1, 4000, 60.0, 0.8f);
    for (int i = 1000; i < 4000; ++i)
        key.setSample (0, i, 0.0f);
    // The main input is one silent sample per block; only the follower's envelope, read after each
    // sample, matters here.
    juce::AudioBuffer<float> main (2, 1);

    std::vector<double> env;
    for (int i = 0; i < key.getNumSamples(); ++i)
    {
        main.clear();
        auto keySample = slice (key, i, 1);
        runBlock (*engine, main, &keySample);
        env.push_back (engine->followers[0].env);
    }

    // The last sample where the envelope rose marks the end of the attack, and the hold counts
    // from there.
    size_t lastRise = 0;
    for (size_t i = 1; i < env.size(); ++i)
        if (env[i] > env[i - 1])
            lastRise = i;
    ASSERT_GT (lastRise, 0u);
    // There must be room for the 480 held samples and the first released one.
    ASSERT_LT (lastRise + 481, env.size());
    // With a 10 ms hold at 48 kHz the envelope must not move for exactly 480 samples.
    for (size_t i = lastRise + 1; i <= lastRise + 480; ++i)
        ASSERT_EQ (env[i], env[lastRise]) << "sample " << i - lastRise << " after the last rise";
    // The release begins on the 481st sample.
    EXPECT_LT (env[lastRise + 481], env[lastRise]);
}

//==============================================================================
TEST (EngineFocus, GlidesAQuarterOfTheWayPerBlock)
{
    // Focus is asked to move from 90 to 100 Hz.
    auto engine = preparedEngine(); // constructed focus 90 Hz
    engine->params.focusHz = 100.0f;
    auto main = tone (2, 64, 100.0, 0.1f);

    // One block moves a quarter of the gap, 90 + 10·0.25 = 92.5 Hz, and both the band splitter and
    // the key's focus lowpass follow it.
    runBlock (*engine, main, nullptr);
    EXPECT_FLOAT_EQ (engine->smoothedFocusHz, 92.5f);
    EXPECT_FLOAT_EQ (engine->splitters[0].getCutoffFrequency(), 92.5f);
    EXPECT_FLOAT_EQ (engine->keyFocusLowpass[1].getCutoffFrequency(), 92.5f);

    for (int block = 1; block < 10; ++block)
        runBlock (*engine, main, nullptr);
    // After ten blocks the gap is 10·0.75¹⁰ ≈ 0.56 Hz, so the focus reads about 99.44 Hz.
    EXPECT_NEAR (engine->smoothedFocusHz, 99.44f, 0.005f);

    // A new preparation restarts the glide from the last block's focus.
    engine->prepare (rate, maxBlock);
    EXPECT_EQ (engine->smoothedFocusHz, 100.0f);
}

//==============================================================================
// Low + high of the crossover is the Linkwitz-Riley all-pass of the input.
TEST (EngineBands, SplitSumsToTheAllPass)
{
    SorvilEngine::Params p;
    p.focusHz = 250.0f;
    auto engine = preparedEngine (p);

    // A separate Linkwitz-Riley all-pass at the same 250 Hz cutoff gives the expected output of an
    // unducked split.
    juce::dsp::LinkwitzRileyFilter<float> allpass;
    allpass.prepare ({ rate, (juce::uint32) maxBlock, 1 });
    allpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
    allpass.setCutoffFrequency (250.0f);

    // Seeded noise keeps the input repeatable; channel 1 copies channel 0.
    juce::Random random (7);
    juce::AudioBuffer<float> input (2, 4096);
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (0, i, random.nextFloat() * 2.0f - 1.0f);
    input.copyFrom (1, 0, input, 0, 0, input.getNumSamples());

    // With no key nothing is ducked, so channel 0 of the output must match the all-pass to within
    // 2e-6.
    const auto out = processedInBlocks (*engine, input, nullptr, 256);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_NEAR (out[(size_t) i], allpass.processSample (0, input.getSample (0, i)), 2e-6f) << "sample " << i;
}

struct LowBandCase
{
    const char* name;
    float mix;
    bool autoGain;
    float makeupDb;
    bool listen;
    double expectedLowGain; // on the low band; the high band passes unless listening
};

// Mix 0 ducks nothing and reads 0 dB, but the makeup still applies; listen drops the high band.
TEST (EngineBands, MixMakeupAndListen)
{
    // Every case has mix 0; the +3 dB cases are the automatic makeup at default threshold -24,
    // ratio 4 and depth 6.
    const LowBandCase cases[] = {
        { "mix 0", 0.0f, false, 0.0f, false, 1.0 },
        { "mix 0, auto gain", 0.0f, true, 0.0f, false, dbToGain (3.0) },
        { "mix 0, makeup -6", 0.0f, false, -6.0f, false, dbToGain (-6.0) },
        { "mix 0, listen", 0.0f, false, 0.0f, true, 1.0 },
        { "mix 0, listen, auto gain", 0.0f, true, 0.0f, true, dbToGain (3.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SorvilEngine::Params p;
        p.focusHz = 150.0f;
        p.mix = c.mix;
        p.autoGain = c.autoGain;
        p.makeupDb = c.makeupDb;
        p.listen = c.listen;
        auto engine = preparedEngine (p);

        // A stand-alone crossover at the engine's 150 Hz focus gives the low and high parts the
        // expected output is built from.
        juce::dsp::LinkwitzRileyFilter<float> crossover;
        crossover.prepare ({ rate, (juce::uint32) maxBlock, 1 });
        crossover.setCutoffFrequency (150.0f);

        auto main = tone (2, 2048, 80.0, 0.3f);
        auto highTone = tone (2, 2048, 2000.0, 0.2f);
        for (int ch = 0; ch < 2; ++ch)
            main.addFrom (ch, 0, highTone, ch, 0, 2048);
        // One thump every 1024 samples keeps the gain computer active throughout.
        auto key = thumps ({ 1.0f }, 2048, 1024); // loud enough to duck at mix 1

        for (int start = 0; start < 2048; start += 256)
        {
            auto mainView = slice (main, start, 256);
            juce::AudioBuffer<float> input;
            // The input is copied before processing because the view writes into main.
            input.makeCopyOf (mainView);
            auto keyView = slice (key, start, 256);
            runBlock (*engine, mainView, &keyView);
            // At mix 0 the blended gain is 1, so the meter reads 0 dB even while the key drives
            // the gain computer.
            EXPECT_EQ (engine->gainReductionDb.load(), 0.0f);

            for (int i = 0; i < 256; ++i)
            {
                float low = 0.0f, high = 0.0f;
                crossover.processSample (0, input.getSample (0, i), low, high);
                // The low band is scaled only by makeup, and the high band is added back unless
                // listening.
                const double expected = low * c.expectedLowGain + (c.listen ? 0.0 : high);
                ASSERT_NEAR (mainView.getSample (0, i), expected, 2e-6) << "sample " << start + i;
            }
        }
        // lastGrDb stays negative, showing the reduction is computed and only the mix removes it.
        EXPECT_EQ (engine->lastGrDb[0] < 0.0, true) << "the gain computer still runs";
    }
}

struct SettingChangeCase
{
    const char* name;
    float mixBefore, mixAfter, makeupBefore, makeupAfter;
    int blockSize;
};

// Automated mix and makeup must not step at a block edge. Across the block where
// a setting changes, the output moves from what the old setting gives to what the
// new one gives in equal shares per sample; before it and after it, the output is
// exactly that of the steady setting.
TEST (EngineBands, MixAndMakeupChangesGlideAcrossTheirBlock)
{
    // Each change runs with 64-sample blocks and with one 2048-sample block, so the glide is
    // checked over short and long ramps.
    const SettingChangeCase cases[] = {
        { "makeup 0 to +6 dB", 1.0f, 1.0f, 0.0f, 6.0f, 64 },
        { "makeup 0 to +6 dB", 1.0f, 1.0f, 0.0f, 6.0f, 2048 },
        { "mix 100 to 50 %", 1.0f, 0.5f, 0.0f, 0.0f, 64 },
        { "mix 100 to 50 %", 1.0f, 0.5f, 0.0f, 0.0f, 2048 },
    };
    // Length of each render; changeAt is the first sample rendered with the new setting.
    constexpr int total = 8192;
    constexpr int changeAt = 2048; // the key's thump still ducks the bass here

    auto main = tone (2, total, 55.0, 0.5f);
    auto overtone = tone (2, total, 700.0, 0.1f);
    for (int ch = 0; ch < 2; ++ch)
        main.addFrom (ch, 0, overtone, ch, 0, total);
    // With the period equal to the length there is a single decaying thump, still loud enough at
    // changeAt to duck the bass.
    auto key = thumps ({ 1.0f }, total, total);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.name << ", blocks of " << c.blockSize);
        const int n = c.blockSize;
        // Renders the whole signal, switching to the new settings from the first block that starts
        // at or after firstNewSample; total means never switch and 0 means always.
        const auto render = [&] (int firstNewSample)
        {
            // A fresh engine per render, prepared for block size n, so the three renders start
            // from the same state.
            auto engine = preparedEngine (withCharacter (sorvil::Clean), rate, n);
            auto out = main;
            for (int start = 0; start < total; start += n)
            {
                const bool after = start >= firstNewSample;
                engine->params.mix = after ? c.mixAfter : c.mixBefore;
                engine->params.makeupDb = after ? c.makeupAfter : c.makeupBefore;
                auto view = slice (out, start, n);
                auto keyView = slice (key, start, n);
                runBlock (*engine, view, &keyView);
            }
            return out;
        };
        // before and after are the steady renders; changed switches at changeAt.
        const auto before = render (total);
        const auto after = render (0);
        const auto changed = render (changeAt);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* y = changed.getReadPointer (ch);
            const auto* a = before.getReadPointer (ch);
            const auto* b = after.getReadPointer (ch);
            const auto step = [] (const float* x, int i) { return std::abs (x[i] - x[i - 1]); };

            float largestChange = 0.0f, largestOwnStep = 0.0f;
            // The largest gap between the two steady renders inside the change block.
            for (int i = changeAt; i < changeAt + n; ++i)
                largestChange = std::max (largestChange, std::abs (b[i] - a[i]));
            for (int i = 1; i < total; ++i)
                largestOwnStep = std::max (largestOwnStep, step (a, i));
            // The gap must exceed three times the steady render's own largest step, or a click
            // from an abrupt switch would go unnoticed.
            ASSERT_GT (largestChange, 3.0f * largestOwnStep) << "at once, the change would click";
            for (int i = 1; i < total; ++i)
            {
                // Before the change the output equals the old render exactly, and from the block
                // after the change it equals the new render exactly.
                if (i < changeAt)
                    ASSERT_EQ (y[i], a[i]) << "sample " << i;
                else if (i >= changeAt + n)
                    ASSERT_EQ (y[i], b[i]) << "sample " << i;
                // The extra step allowed per sample is the gap between the steady renders divided
                // by n; a gap of 0.1 over 64 samples allows about 0.0016.
                const float share = std::abs (b[i - 1] - a[i - 1]) / (float) n;
                ASSERT_LE (step (y, i), std::max (step (a, i), step (b, i)) + share * 1.001f + 1.0e-6f)
                    << "channel " << ch << ", sample " << i;
            }
        }
    }
}

struct NeverDucksCase
{
    const char* name;
    float depthDb, ratio;
};

TEST (EngineBands, DepthZeroOrRatioOneNeverDucks)
{
    // A threshold of -60 dB would otherwise duck heavily, so only depth 0 or ratio 1 can explain a
    // zero reduction, for each character.
    for (const auto& c : { NeverDucksCase { "depth 0", 0.0f, 20.0f }, NeverDucksCase { "ratio 1", 24.0f, 1.0f } })
        for (int character : { sorvil::Clean, sorvil::Opto, sorvil::FET })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", character " << character);
            auto p = withCharacter (character);
            p.depthDb = c.depthDb;
            p.ratio = c.ratio;
            p.thresholdDb = -60.0f;
            auto engine = preparedEngine (p);
            auto main = tone (2, 512, 50.0, 0.1f);
            auto key = thumps ({ 1.0f }, 4096, 1024);
            // The same 512-sample main buffer is processed again for each key block; only the
            // meter and lastGrDb are checked.
            for (int start = 0; start < 4096; start += 512)
            {
                auto keyView = slice (key, start, 512);
                runBlock (*engine, main, &keyView);
                // Both the meter and the gain computer's last value must be exactly zero.
                EXPECT_EQ (engine->gainReductionDb.load(), 0.0f);
                EXPECT_EQ (engine->lastGrDb[0], 0.0);
            }
        }
}

//==============================================================================
struct KeyingCase
{
    const char* name;
    int mainChannels;
    std::vector<float> keyLevels; // empty: no sidechain
    float link;
    bool shortKey;
    std::vector<bool> ducked; // per main channel after the block
};

TEST (EngineKeying, WhichKeyDrivesWhichChannel)
{
    // Cases cover a mono key on stereo main, per-channel stereo keys, full link, no key, a key one
    // sample short of the block, and mono main with a stereo key.
    const KeyingCase cases[] = {
        { "mono key keys both channels", 2, { 1.0f }, 0.0f, false, { true, true } },
        { "stereo key per channel", 2, { 1.0f, 0.0f }, 0.0f, false, { true, false } },
        { "stereo key per channel, other side", 2, { 0.0f, 1.0f }, 0.0f, false, { false, true } },
        { "stereo key, full link", 2, { 1.0f, 0.0f }, 1.0f, false, { true, true } },
        { "no sidechain", 2, {}, 1.0f, false, { false, false } },
        { "key shorter than the block counts as none", 2, { 1.0f }, 1.0f, true, { false, false } },
        { "mono main, stereo key: sidechain 0", 1, { 1.0f, 0.0f }, 0.0f, false, { true } },
        { "mono main ignores sidechain 1", 1, { 0.0f, 1.0f }, 1.0f, false, { false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto engine = preparedEngine();
        constexpr int n = 2048;
        auto main = tone (c.mainChannels, n, 50.0, 0.1f);
        // With no sidechain a silent one-channel key is still built so the view exists, but
        // nullptr is passed.
        auto key = thumps (c.keyLevels.empty() ? std::vector<float> { 0.0f } : c.keyLevels, n, n);
        // The short key has n - 1 samples; as in the reference, a key shorter than the block is
        // treated as absent.
        auto keyView = slice (key, 0, c.shortKey ? n - 1 : n);
        engine->params.stereoLink = c.link;
        runBlock (*engine, main, c.keyLevels.empty() ? nullptr : &keyView);

        bool any = false;
        for (int ch = 0; ch < c.mainChannels; ++ch)
        {
            // A channel counts as ducked when its envelope is positive and its last reduction
            // negative.
            EXPECT_EQ (engine->followers[(size_t) ch].env > 0.0, c.ducked[(size_t) ch]) << "channel " << ch;
            EXPECT_EQ (engine->lastGrDb[(size_t) ch] < 0.0, c.ducked[(size_t) ch]) << "channel " << ch;
            any = any || c.ducked[(size_t) ch];
        }
        // The meter is positive when any channel ducks.
        EXPECT_EQ (engine->gainReductionDb.load() > 0.0f, any);
        if (c.mainChannels == 1)
            EXPECT_EQ (engine->followers[1].env, 0.0) << "the second channel is not processed";
    }
}

TEST (EngineKeying, FullStereoLinkGivesEqualGains)
{
    for (float link : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (testing::Message() << "link " << link);
        SorvilEngine::Params p;
        p.stereoLink = link;
        auto engine = preparedEngine (p);
        auto main = tone (2, 4096, 50.0, 0.3f);
        // Both main channels are made identical, so any difference in the output comes from their
        // gains.
        main.copyFrom (1, 0, main, 0, 0, 4096);
        // Key channels at levels 1 and 0.25: linked, both follow the peak of the two; unlinked,
        // each follows its own.
        auto key = thumps ({ 1.0f, 0.25f }, 4096, 2048);

        for (int start = 0; start < 4096; start += 256)
        {
            auto view = slice (main, start, 256);
            auto keyView = slice (key, start, 256);
            runBlock (*engine, view, &keyView);
        }
        float largestDifference = 0.0f;
        for (int i = 0; i < 4096; ++i)
            largestDifference = std::max (largestDifference, std::abs (main.getSample (0, i) - main.getSample (1, i)));

        // Full link must give gains equal to within 1e-6; no link must leave a difference above
        // 1e-3.
        if (link == 1.0f)
            EXPECT_LE (largestDifference, 1e-6f);
        else
            EXPECT_GT (largestDifference, 1e-3f) << "unlinked channels follow their own keys";
    }
}

//==============================================================================
TEST (EngineBuffers, GrowForALargerBlockAndMatchSmallerBlocks)
{
    SorvilEngine::Params p;
    p.focusHz = 120.0f;
    // Prepared for 512 samples but fed one 4096-sample block, so its work buffers must grow.
    auto grown = preparedEngine (p, rate, 512);
    auto reference = preparedEngine (p, rate, 4096);
    auto main = tone (2, 4096, 55.0, 0.4f);
    auto key = thumps ({ 1.0f }, 4096, 1500);

    // The focus glide steps once per block, so hold the focus where prepare put it.
    const auto whole = processedInBlocks (*grown, main, &key, 4096, 1);
    // The low, high and key buffers have grown to the block's length.
    EXPECT_EQ (grown->lowBuf.getNumSamples(), 4096);
    EXPECT_EQ (grown->highBuf.getNumSamples(), 4096);
    EXPECT_EQ (grown->keyBuf.getNumSamples(), 4096);

    const auto inBlocks = processedInBlocks (*reference, main, &key, 4096, 1);
    // The grown engine must match, sample for sample, one prepared for 4096 from the start.
    EXPECT_EQ (whole, inBlocks);

    auto inSmallBlocks = preparedEngine (p, rate, 512);
    // Blocks of 512 give identical output too, since the focus does not glide.
    const auto small = processedInBlocks (*inSmallBlocks, main, &key, 512, 1);
    EXPECT_EQ (whole, small) << "block size changes nothing at a steady focus";
}

struct NyquistCase
{
    double sampleRate;
    float scHpfHz, scLpfHz, focusHz;
};

TEST (EngineFilters, CutoffsStayBelowNyquist)
{
    // The sample rates put some requested cutoffs near or above Nyquist; at 8 kHz a 20 kHz lowpass
    // and a 1200 Hz focus test the limits.
    const NyquistCase cases[] = {
        { 22050.0, 500.0f, 20000.0f, 1200.0f },
        { 32000.0, 30.0f, 20000.0f, 100.0f },
        { 8000.0, 500.0f, 20000.0f, 1200.0f },
        { 44100.0, 20.0f, 20000.0f, 20.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz");
        SorvilEngine::Params p;
        p.scHpfHz = c.scHpfHz;
        p.scLpfHz = c.scLpfHz;
        p.focusHz = c.focusHz;
        auto engine = preparedEngine (p, c.sampleRate, 512);

        const auto nyquist = (float) (c.sampleRate / 2.0);
        // The sidechain lowpass is capped at 0.45 times the sample rate, 9922.5 Hz at 22.05 kHz;
        // the other cutoffs must stay below Nyquist.
        EXPECT_LE (engine->scLowpass[0].getCutoffFrequency(), 0.45f * (float) c.sampleRate);
        EXPECT_LT (engine->scHighpass[1].getCutoffFrequency(), nyquist);
        EXPECT_LT (engine->splitters[0].getCutoffFrequency(), nyquist);
        EXPECT_LT (engine->keyFocusLowpass[1].getCutoffFrequency(), nyquist);
        // The sidechain highpass never goes below 20 Hz.
        EXPECT_GE (engine->scHighpass[0].getCutoffFrequency(), 20.0f);

        // Several seconds of noise on both inputs stay finite and bounded.
        juce::Random random (3);
        juce::AudioBuffer<float> main (2, 512), key (1, 512);
        float largest = 0.0f;
        // Blocks for about three seconds, for example 129 blocks of 512 at 22.05 kHz.
        for (int block = 0; block < (int) (3.0 * c.sampleRate / 512); ++block)
        {
            for (auto* b : { &main, &key })
                for (int ch = 0; ch < b->getNumChannels(); ++ch)
                    for (int i = 0; i < 512; ++i)
                        b->setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            runBlock (*engine, main, &key);
            ASSERT_TRUE (sorvil::test::allFinite (main)) << "block " << block;
            largest = std::max (largest, main.getMagnitude (0, 512));
        }
        // Full-scale noise must keep the output and envelope below 4.
        EXPECT_LT (largest, 4.0f);
        EXPECT_LT (engine->followers[0].env, 4.0);
    }
}

//==============================================================================
struct BadInputCase
{
    const char* name;
    bool inMain;
    float value;
};

TEST (EngineRobustness, NonFiniteInputDoesNotPoisonLaterBlocks)
{
    // Each case places one non-finite value in the main signal or the key.
    const BadInputCase cases[] = {
        { "NaN in the main signal", true, notANumber },
        { "+Inf in the main signal", true, infinity },
        { "-Inf in the main signal", true, -infinity },
        { "NaN in the key", false, notANumber },
        { "+Inf in the key", false, infinity },
    };

    for (const auto& c : cases)
        for (int character : { sorvil::Clean, sorvil::Opto, sorvil::FET })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", character " << character);
            const auto p = withCharacter (character);
            auto engine = preparedEngine (p);
            auto main = tone (2, 256, 70.0, 0.5f);
            auto key = thumps ({ 1.0f }, 256, 256);
            // A clean first block builds up state before the bad block.
            runBlock (*engine, main, &key);

            auto badMain = tone (2, 256, 70.0, 0.5f);
            auto badKey = thumps ({ 1.0f }, 256, 256);
            (c.inMain ? badMain : badKey).setSample (0, 100, c.value);
            runBlock (*engine, badMain, &badKey);
            EXPECT_TRUE (std::isfinite (engine->gainReductionDb.load()));
            EXPECT_TRUE (sorvil::test::allFinite (badMain)) << "non-finite output is silenced";

            // The next block starts from a clean state, as after a preparation.
            EXPECT_EQ (engine->followers[0].env, 0.0);
            // The gain computer's last value is reset as well.
            EXPECT_EQ (engine->lastGrDb[0], 0.0);
            // A freshly prepared engine fed the same clean blocks gives the expected output of a
            // reset engine.
            auto fresh = preparedEngine (p);
            for (int block = 0; block < 4; ++block)
            {
                auto cleanMain = tone (2, 256, 70.0, 0.5f);
                auto cleanCopy = cleanMain;
                auto cleanKey = thumps ({ 1.0f }, 256, 256);
                runBlock (*engine, cleanMain, &cleanKey);
                runBlock (*fresh, cleanCopy, &cleanKey);
                ASSERT_TRUE (sorvil::test::allFinite (cleanMain));
                for (int i = 0; i < 256; ++i)
                    ASSERT_EQ (cleanMain.getSample (1, i), cleanCopy.getSample (1, i)) << "block " << block;
                EXPECT_EQ (engine->gainReductionDb.load(), fresh->gainReductionDb.load());
            }
        }
}

//==============================================================================
TEST (EngineRealtime, ProcessAllocatesNothingWithinThePreparedSize)
{
    for (int character : { sorvil::Clean, sorvil::Opto, sorvil::FET })
    {
        // Each character is prepared once; the counter starts only afterward.
        auto engine = preparedEngine (withCharacter (character), rate, maxBlock);
        auto main = tone (2, maxBlock, 60.0, 0.5f);
        auto stereoKey = thumps ({ 1.0f, 0.5f }, maxBlock, 300);
        juce::AudioBuffer<float> monoKey (1, maxBlock);
        monoKey.copyFrom (0, 0, stereoKey, 0, 0, maxBlock);
        juce::AudioBuffer<float> mono (1, maxBlock);
        mono.copyFrom (0, 0, main, 0, 0, maxBlock);
        // Each block size is fed with a mono key, a stereo key and no key.
        const juce::AudioBuffer<float>* keys[] = { &monoKey, &stereoKey, nullptr };

        HeapAllocations counter;
        int step = 0;
        // Sizes from 1 to the prepared maximum, each run on stereo and mono main, while settings
        // change from block to block.
        for (int n : { 1, 2, 31, 64, 100, 255, 256, 511, 512 })
            for (const auto* key : keys)
            {
                // Settings move every block, as automation would move them.
                auto& p = engine->params;
                p.focusHz = 50.0f + 10.0f * (float) (step % 7);
                p.scLpfHz = 1000.0f + 100.0f * (float) (step % 5);
                p.attackMs = 1.0f + (float) (step % 3);
                p.holdMs = (float) (step % 4);
                p.listen = step % 2 == 0;
                ++step;

                auto view = slice (main, 0, n);
                auto monoView = slice (mono, 0, n);
                runBlock (*engine, view, key);
                runBlock (*engine, monoView, key);
            }
        // Within the prepared size, nothing on this thread allocated.
        EXPECT_EQ (counter.count(), 0u) << "character " << character;
    }
}

TEST (EngineRealtime, OnlyALongerBlockAllocates)
{
    // Prepared for 256 samples but fed 1024.
    auto engine = preparedEngine ({}, rate, 256);
    auto main = tone (2, 1024, 60.0, 0.5f);
    HeapAllocations counter;
    runBlock (*engine, main, nullptr);
    // The growth is checked only when the counter reports that it sees malloc.
    if (sorvil::test::countsMalloc())
        EXPECT_GT (counter.count(), 0u) << "the work buffers grew, and the counter saw it";

    // A second counter from here: a shorter block and then the same 1024 must reuse the grown
    // buffers.
    HeapAllocations afterGrowth;
    auto shorter = slice (main, 0, 512);
    runBlock (*engine, shorter, nullptr);
    runBlock (*engine, main, nullptr);
    EXPECT_EQ (afterGrowth.count(), 0u) << "a grown buffer is reused";
}

//==============================================================================
namespace
{
// The gain computer exactly as the per-sample rules state it, with no shortcuts:
// a logarithm, tanh and power per sample and channel, and a meter reading per sample.
class ReferenceEngine
{
public:
    // Two channels of each filter, each prepared for mono, with the split and key lowpass starting
    // at the same 90 Hz as a default engine.
    explicit ReferenceEngine (const SorvilEngine::Params& settings) : p (settings)
    {
        const juce::dsp::ProcessSpec spec { rate, (juce::uint32) maxBlock, 1 };
        for (int ch = 0; ch < 2; ++ch)
        {
            for (auto* f : { &split[ch], &keyLowpass[ch] })
                f->prepare (spec);
            for (auto* f : { &highpass[ch], &lowpass[ch] })
                f->prepare (spec);
            keyLowpass[ch].setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
            highpass[ch].setType (juce::dsp::StateVariableTPTFilterType::highpass);
            lowpass[ch].setType (juce::dsp::StateVariableTPTFilterType::lowpass);
            split[ch].setCutoffFrequency (smoothedFocus);
            keyLowpass[ch].setCutoffFrequency (smoothedFocus);
        }
    }

    // Returns the block's gain reduction reading.
    float process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain)
    {
        const int n = main.getNumSamples();
        // At most two channels are processed; a mono main uses only channel 0 state.
        const int nc = std::min (main.getNumChannels(), 2);
        // Cutoffs and factors are recomputed each block, so settings changed between blocks apply
        // at once.
        updateCoeffs();

        // The focus moves a quarter of the way per block, and the filters get it clamped to 20 to
        // 20000 Hz.
        smoothedFocus = smoothedFocus + (p.focusHz - smoothedFocus) * 0.25f;
        for (int ch = 0; ch < 2; ++ch)
        {
            split[ch].setCutoffFrequency (juce::jlimit (20.0f, 20000.0f, smoothedFocus));
            keyLowpass[ch].setCutoffFrequency (juce::jlimit (20.0f, 20000.0f, smoothedFocus));
        }

        std::vector<float> key[2], low[2], high[2];
        for (int ch = 0; ch < nc; ++ch)
        {
            key[ch].resize ((size_t) n);
            low[ch].resize ((size_t) n);
            high[ch].resize ((size_t) n);
            // The key is used only when it has channels and at least n samples; otherwise the
            // detector sees zeros.
            const bool source = sidechain != nullptr && sidechain->getNumChannels() > 0 && sidechain->getNumSamples() >= n;
            for (int i = 0; i < n; ++i)
            {
                // The channel index is clamped to the key's last channel, so a mono key feeds both
                // main channels.
                const float x = source ? sidechain->getSample (std::min (ch, sidechain->getNumChannels() - 1), i) : 0.0f;
                // Key chain: focus lowpass, then the sidechain highpass, then the sidechain
                // lowpass.
                key[ch][(size_t) i] = lowpass[ch].processSample (0, highpass[ch].processSample (0, keyLowpass[ch].processSample (0, x)));
                // The main signal is split into low and high bands; only the low band is gained
                // later.
                split[ch].processSample (0, main.getSample (ch, i), low[ch][(size_t) i], high[ch][(size_t) i]);
            }
        }

        // Automatic makeup is half the smaller of depth and the curve's reduction at 0 dB, never
        // below zero.
        const float makeupDb = p.autoGain ? 0.5f * std::max (0.0f, std::min (p.depthDb, -p.thresholdDb * (1.0f - 1.0f / std::max (p.ratio, 1.0f))))
                                          : p.makeupDb;
        // Makeup at or below -100 dB silences the low band instead of computing a tiny power.
        const float makeup = makeupDb > -100.0f ? std::pow (10.0f, makeupDb / 20.0f) : 0.0f;

        float reading = 0.0f;
        for (int i = 0; i < n; ++i)
        {
            // The largest key magnitude over the channels at this sample, for stereo link.
            float linkPeak = 0.0f;
            for (int ch = 0; ch < nc; ++ch)
                linkPeak = std::max (linkPeak, std::abs (key[ch][(size_t) i]));
            for (int ch = 0; ch < nc; ++ch)
            {
                const float k = std::abs (key[ch][(size_t) i]);
                // Link moves each channel's detector from its own key toward the peak: k 0.2, peak
                // 1 and link 0.5 give 0.6.
                const double d = (double) (k + (linkPeak - k) * p.stereoLink);
                double rel = releaseCoef;
                // Opto blends toward the slow release by the last reduction over -12 dB, clamped
                // to [0, 1].
                if (p.character == sorvil::Opto)
                    rel = rel + (slowReleaseCoef - rel) * juce::jlimit (0.0, 1.0, lastGr[ch] / -12.0);
                // A rising key attacks and restarts the hold; otherwise the envelope holds for
                // holdSamples samples and then releases.
                if (d > env[ch])
                {
                    env[ch] = d + (env[ch] - d) * attackCoef;
                    holdCounter[ch] = 0;
                }
                else if (holdCounter[ch] < holdSamples)
                    ++holdCounter[ch];
                else
                    env[ch] = d + (env[ch] - d) * rel;

                // Envelope level in dB with the same -120 dB floor as levelDb.
                const double e = env[ch] > 1e-15 ? 20.0 * std::log10 (env[ch]) : -120.0;
                double gr;
                // Inside the knee the reduction is quadratic, reaching the straight curve at the
                // knee's upper edge.
                if (knee > 0 && kneeLow < e && e < kneeHigh)
                    gr = -slope * std::pow (e - kneeLow, 2.0) / (2.0 * knee);
                else
                    gr = std::min ((threshold - e) * slope, 0.0);
                // The floor bends the curve toward -depth, and the result is never positive.
                const double top = 2.0 - p.depthDb;
                if (top > gr)
                    gr = top - 2.0 * std::tanh ((top - gr) / 2.0);
                gr = std::min (gr, 0.0);
                // Kept for the next sample's Opto release and across blocks.
                lastGr[ch] = gr;

                const auto g = (float) std::pow (10.0, gr / 20.0);
                // Mix blends the gain toward unity: gain 0.5 at mix 0.5 gives 0.75.
                const float gm = g * p.mix + (1.0f - p.mix);
                float y = low[ch][(size_t) i] * gm * makeup;
                // FET shaping applies to the low band after gain and makeup.
                if (p.character == sorvil::FET)
                    y = y + 0.01f * (y * y * y * y * y - y * y * y * y);
                low[ch][(size_t) i] = y;
                // The reading is the blended reduction in dB, capped at 120, and the block reports
                // its largest over samples and channels.
                const float r = gm > 0.0f ? -std::max (20.0f * std::log10 (gm), -120.0f) : 120.0f;
                reading = std::max (reading, r);
            }
        }

        for (int ch = 0; ch < nc; ++ch)
            for (int i = 0; i < n; ++i)
                main.setSample (ch, i, p.listen ? low[ch][(size_t) i] : low[ch][(size_t) i] + high[ch][(size_t) i]);
        return reading;
    }

    SorvilEngine::Params p;

private:
    void updateCoeffs()
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            highpass[ch].setCutoffFrequency (juce::jlimit (20.0f, 20000.0f, p.scHpfHz));
            lowpass[ch].setCutoffFrequency (juce::jlimit (20.0f, 20000.0f, p.scLpfHz));
        }
        // Clean uses an exponential time constant of at least one sample; Opto and FET reach 1% in
        // the given time, with at least 0.01 ms.
        const auto factor = [this] (double ms) {
            return p.character == sorvil::Clean ? std::exp (-1.0 / std::max (rate * ms * 0.001, 1.0))
                                                : std::pow (0.01, 1000.0 / (rate * std::max (ms, 0.01)));
        };
        attackCoef = factor (p.attackMs);
        releaseCoef = factor (p.releaseMs);
        // The slow Opto release uses 3.5 times the release time.
        slowReleaseCoef = std::pow (0.01, 1000.0 / (std::max (3.5 * p.releaseMs, 0.01) * rate));
        // Truncates to whole samples, as the engine's hold test expects.
        holdSamples = (int) (rate * (p.holdMs * 0.001));
        threshold = p.thresholdDb;
        // Ratios below 1 count as 1, giving slope 0 and no reduction.
        slope = 1.0 - 1.0 / std::max ((double) p.ratio, 1.0);
        knee = std::max ((double) p.kneeDb, 0.0);
        // The knee spans threshold ± knee/2: -27 to -21 dB for threshold -24 and knee 6.
        kneeLow = threshold - knee / 2.0;
        kneeHigh = threshold + knee / 2.0;
    }

    juce::dsp::LinkwitzRileyFilter<float> split[2], keyLowpass[2];
    juce::dsp::StateVariableTPTFilter<float> highpass[2], lowpass[2];
    // Per-channel envelope and last reduction carry over between blocks.
    double env[2] {}, lastGr[2] {};
    int holdCounter[2] {};
    int holdSamples = 0;
    // Starts at 90 Hz like the engine's smoothed focus.
    float smoothedFocus = 90.0f;
    double attackCoef = 0, releaseCoef = 0, slowReleaseCoef = 0;
    double threshold = 0, slope = 0, knee = 0, kneeLow = 0, kneeHigh = 0;
};

// What each block feeds the engine; a case runs through its four feeds, three
// blocks each, over and over.
enum class Feed
{
    // A one-channel key with stereo main.
    monoKey,
    stereoKey,
    noKey,
    // A mono main with the stereo key, which must use key channel 0.
    stereoKeyMonoMain
};
using Feeds = std::array<Feed, 4>;
// Only this layout builds a one-channel key; the others use a two-channel key.
constexpr Feeds monoKeys { Feed::monoKey, Feed::monoKey, Feed::monoKey, Feed::monoKey };
constexpr Feeds stereoKeys { Feed::stereoKey, Feed::stereoKey, Feed::stereoKey, Feed::stereoKey };
constexpr Feeds monoThenStereo { Feed::monoKey, Feed::stereoKey, Feed::noKey, Feed::stereoKeyMonoMain };
constexpr Feeds noneThenMonoMain { Feed::noKey, Feed::stereoKeyMonoMain, Feed::monoKey, Feed::stereoKey };

struct ReferenceCase
{
    const char* name;
    float holdMs, kneeDb, mix, link, depthDb, ratio, thresholdDb;
    bool autoGain, listen;
    Feeds feeds;
};
} // namespace

// The optimised engine against the plain per-sample rules, over blocks of varying size.
TEST (EngineReference, MatchesThePlainPerSampleAlgorithm)
{
    // Cases vary hold, knee, mix, link, depth, ratio and threshold, and switch key layouts between
    // blocks.
    const ReferenceCase cases[] = {
        { "defaults", 0.0f, 6.0f, 1.0f, 1.0f, 6.0f, 4.0f, -24.0f, false, false, monoKeys },
        { "hold, hard knee, unlinked", 15.0f, 0.0f, 1.0f, 0.0f, 6.0f, 4.0f, -24.0f, false, false, stereoKeys },
        { "wide knee, half mix, half link", 0.0f, 24.0f, 0.5f, 0.5f, 24.0f, 20.0f, -40.0f, false, false, stereoKeys },
        { "shallow depth, auto gain, listen", 5.0f, 6.0f, 1.0f, 1.0f, 1.0f, 8.0f, -30.0f, true, true, monoKeys },
        { "mix 0, long hold", 120.0f, 12.0f, 0.0f, 1.0f, 12.0f, 4.0f, -36.0f, false, false, stereoKeys },
        { "ratio 1", 0.0f, 6.0f, 1.0f, 1.0f, 12.0f, 1.0f, -60.0f, true, false, monoKeys },
        { "mono key, then stereo, unlinked", 2.0f, 6.0f, 1.0f, 0.0f, 9.0f, 4.0f, -30.0f, false, false, monoThenStereo },
        { "no key, then a mono main", 0.0f, 3.0f, 0.8f, 0.3f, 9.0f, 4.0f, -30.0f, false, false, noneThenMonoMain },
    };
    // Sizes cycle through 64, 1, 200, 512, 33 and 128, including one-sample and odd lengths.
    const int blockSizes[] = { 64, 1, 200, 512, 33, 128 };
    constexpr int total = 12000;

    for (const auto& c : cases)
        for (int character : { sorvil::Clean, sorvil::Opto, sorvil::FET })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", character " << character);
            auto p = withCharacter (character);
            p.focusHz = 110.0f;
            p.holdMs = c.holdMs;
            p.kneeDb = c.kneeDb;
            p.mix = c.mix;
            p.stereoLink = c.link;
            p.depthDb = c.depthDb;
            p.ratio = c.ratio;
            p.thresholdDb = c.thresholdDb;
            p.autoGain = c.autoGain;
            p.listen = c.listen;
            p.makeupDb = 1.5f;

            SorvilEngine::Params start;
            // Prepared with default params so the glide starts at 90 Hz like the reference; the
            // real params come next.
            auto engine = preparedEngine (start); // the glide starts at 90 Hz in both
            ReferenceEngine reference (p);
            engine->params = p;

            auto main = tone (2, total, 62.0, 0.6f);
            auto highs = tone (2, total, 900.0, 0.2f);
            for (int ch = 0; ch < 2; ++ch)
                main.addFrom (ch, 0, highs, ch, 0, total);
            // A mono key of 0.8 with thumps every 2900 samples, or a stereo key of 1.0 and 0.3
            // every 3100.
            auto key = c.feeds == monoKeys ? thumps ({ 0.8f }, total, 2900) : thumps ({ 1.0f, 0.3f }, total, 3100);
            auto expected = main;

            int start0 = 0, block = 0;
            float largestReading = 0.0f;
            while (start0 < total)
            {
                const int n = std::min (blockSizes[(size_t) block % std::size (blockSizes)], total - start0);
                // The feed changes every three blocks and cycles through the case's four layouts.
                const auto feed = c.feeds[(size_t) (block / 3) % c.feeds.size()];
                const int mainChannels = feed == Feed::stereoKeyMonoMain ? 1 : 2;
                const int keyChannels = feed == Feed::monoKey ? 1 : key.getNumChannels();
                // Views start at start0 with the chosen channel count; with a mono main, channel 1
                // is left untouched in both buffers, so comparing both channels still holds.
                juce::AudioBuffer<float> view (main.getArrayOfWritePointers(), mainChannels, start0, n);
                juce::AudioBuffer<float> expectedView (expected.getArrayOfWritePointers(), mainChannels, start0, n);
                juce::AudioBuffer<float> keyView (key.getArrayOfWritePointers(), keyChannels, start0, n);
                const auto* keyFed = feed == Feed::noKey ? nullptr : &keyView;
                runBlock (*engine, view, keyFed);
                const float reading = reference.process (expectedView, keyFed);
                // The engine's meter must match the reference reading to within 1e-4 dB in every
                // block.
                ASSERT_NEAR (engine->gainReductionDb.load(), reading, 1e-4f) << "block at " << start0;
                largestReading = std::max (largestReading, reading);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < n; ++i)
                        ASSERT_NEAR (main.getSample (ch, start0 + i), expected.getSample (ch, start0 + i), 2e-6f)
                            << "channel " << ch << " sample " << start0 + i;
                start0 += n;
                ++block;
            }

            // Cases with mix above 0 and ratio above 1 must reach a reading above 0.5 dB, and the
            // others must not.
            const bool shouldDuck = c.mix > 0.0f && c.ratio > 1.0f;
            EXPECT_EQ (largestReading > 0.5f, shouldDuck) << "the case exercises the gain computer";
        }
}
