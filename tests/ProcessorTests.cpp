/*
 * Tests the Sorvil audio processor mostly through HostStandIn, which prepares it, feeds it audio,
 * sidechain keys and MIDI in blocks, and records the latency it reports and on which thread.
 * ProcessorTestAccess reads the processor's private gain and bypass smoothers and lookahead delay,
 * so ramp lengths can be checked without running audio. The helpers build seeded noise and
 * kick-like keys, run them through the host block by block, and compare outputs bit for bit with
 * firstMismatch. The tests cover bus layouts, latency reporting, preparation ramps, lookahead and
 * bypass crossfades, analysis taps, the gain-reduction history ring, non-finite and extreme input,
 * allocation-free processing, and instances built or destroyed on a thread other than the message
 * thread.
 */
#include <gtest/gtest.h>

#include "host/HostStandIn.h"
#include "processor/PluginProcessor.h"
#include "processor/StateTree.h"
#include "support/AllocationCounter.h"
#include "support/Assertions.h"
#include "support/TestHelpers.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
// Heap allocations of this thread while alive.
using HeapAllocations = sorvil::test::AllocationCounter;

} // namespace

using sorvil::host::HostStandIn;
using sorvil::host::Setup;
using sorvil::host::Sidechain;
using sorvil::host::ThreadKind;

// Reads the processor's private ramp and delay state.
struct ProcessorTestAccess
{
    // Takes the smoother by value, so the 0-to-1 ramp run here never disturbs the processor's own
    // state. The number of getNextValue calls until smoothing stops is the ramp length that reset
    // gave it: 882 steps at 44.1 kHz is a 20 ms ramp.
    static int rampLength (juce::SmoothedValue<float> smoother)
    {
        smoother.setCurrentAndTargetValue (0.0f);
        smoother.setTargetValue (1.0f);
        int steps = 0;
        while (smoother.isSmoothing())
        {
            smoother.getNextValue();
            ++steps;
        }
        return steps;
    }

    // Each ramp accessor hands over a copy of the member smoother, so the measurement starts from
    // the settings of the last preparation, not from where the processor's own ramp currently
    // stands.
    static int inputRamp (SorvilAudioProcessor& p) { return rampLength (p.inputGainSmoothed); }
    static int outputRamp (SorvilAudioProcessor& p) { return rampLength (p.outputGainSmoothed); }
    static int bypassRamp (SorvilAudioProcessor& p) { return rampLength (p.bypassSmoothed); }
    // The largest delay the lookahead line was prepared for, checked against the rate in the
    // preparation test.
    static int maximumDelay (SorvilAudioProcessor& p) { return p.lookaheadDelay.getMaximumDelayInSamples(); }
    static const juce::SmoothedValue<float>& inputGain (SorvilAudioProcessor& p) { return p.inputGainSmoothed; }
    static const juce::SmoothedValue<float>& outputGain (SorvilAudioProcessor& p) { return p.outputGainSmoothed; }
    static float bypassPosition (SorvilAudioProcessor& p) { return p.bypassSmoothed.getCurrentValue(); }
};

namespace
{
using sorvil::test::pumpMessagesUntil;
using sorvil::test::waitTimeoutMs;

// Quiet NaN, used as the broken value for parameters and samples alike.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
// Long enough for the MIDI learn timer, which reports the latency, to tick twice.
constexpr int timerTicks = 2 * MidiLearnManager::timerIntervalMs + 10;

// The predicate is never true, so this always pumps messages for the full time, letting timers
// tick without waiting on a condition.
void pumpMessagesFor (int ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}

// The host hears of the latency the blocks applied within a few timer ticks.
bool reportedLatencyBecomes (HostStandIn& host, int samples)
{
    return pumpMessagesUntil ([&] { return host.getReportedLatency() == samples; }, waitTimeoutMs);
}
// Positive and negative infinity are the other two broken values beside NaN.
constexpr float infinity = std::numeric_limits<float>::infinity();

// Uniform noise in [-level, level), reproducible from the seed, so two renders with the same
// arguments get identical input and their outputs can be compared exactly.
juce::AudioBuffer<float> noise (int channels, int samples, int seed, float level = 0.5f)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * level);
    return b;
}

// A kick-like key: a decaying 60 Hz burst every beat at 120 bpm.
juce::AudioBuffer<float> kicks (int channels, int samples, double rate)
{
    juce::AudioBuffer<float> b (channels, samples);
    // One beat is half a second of samples, 24000 at 48 kHz; t restarts at each beat, so every
    // beat begins with a 0.9-peak 60 Hz sine that decays with a 0.1 s time constant. All channels
    // get the same sample.
    const int beat = (int) (rate * 0.5);
    for (int i = 0; i < samples; ++i)
    {
        const double t = (i % beat) / rate;
        const auto x = (float) (0.9 * std::sin (juce::MathConstants<double>::twoPi * 60.0 * t) * std::exp (-t / 0.1));
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, i, x);
    }
    return b;
}

// Defaults to stereo main, a mono key and blocks of 512, which most tests keep.
Setup setupAt (double rate, int block = 512, int mainChannels = 2, Sidechain sidechain = Sidechain::mono)
{
    Setup s;
    s.sampleRate = rate;
    s.maxBlockSize = block;
    s.mainChannels = mainChannels;
    s.sidechain = sidechain;
    return s;
}

// Runs `input` through the host in blocks; returns the output. `beforeBlock` is
// called with each block's start sample.
juce::AudioBuffer<float> run (HostStandIn& host, const juce::AudioBuffer<float>& input,
                              const juce::AudioBuffer<float>* key, int blockSize,
                              const std::function<void (int)>& beforeBlock = {})
{
    // The output starts as a copy of the input and each block is processed in place in it, so the
    // returned buffer holds the whole processed signal.
    juce::AudioBuffer<float> out (input);
    juce::AudioBuffer<float> keyBlock;
    for (int start = 0; start < out.getNumSamples(); start += blockSize)
    {
        // The last block is shorter when the length is not a multiple of the block size: 1000
        // samples in blocks of 512 give 512 then 488.
        const int n = juce::jmin (blockSize, out.getNumSamples() - start);
        // The callback runs before the block, so any parameter it sets already applies to that
        // block.
        if (beforeBlock)
            beforeBlock (start);
        // A view onto the output's own memory, with no copy, so the processor writes straight into
        // the result.
        juce::AudioBuffer<float> block (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        if (key != nullptr)
        {
            // The key view needs writable pointers in its constructor type; the key is only read
            // here, and the view covers the same span as the main block.
            keyBlock = juce::AudioBuffer<float> (const_cast<float* const*> (key->getArrayOfReadPointers()),
                                                 key->getNumChannels(), start, n);
            host.processBlock (block, &keyBlock);
        }
        else
        {
            host.processBlock (block);
        }
    }
    return out;
}

// The first sample in [from, to) where out[t] != in[t - delay] on some channel
// (silence before the input starts), or -1 when they agree bit for bit.
int firstMismatch (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int delay, int from, int to)
{
    // Samples are compared with !=, so any difference counts; for t below the delay the input is
    // taken as 0, the silence a fresh delay line gives.
    for (int t = from; t < to; ++t)
        for (int ch = 0; ch < out.getNumChannels(); ++ch)
            if (out.getSample (ch, t) != (t - delay >= 0 ? in.getSample (ch, t - delay) : 0.0f))
                return t;
    return -1;
}

void expectEngineParamsSafe (const sorvil::SorvilEngine::Params& p)
{
    // Character is an index with three values, 0 to 2.
    EXPECT_TRUE (p.character >= 0 && p.character <= 2) << p.character;
    // Each row names a field of the engine's parameters with the inclusive range it must stay in;
    // a non-finite value fails the first check as well as the range.
    const std::tuple<const char*, float, float, float> fields[] = {
        { "focusHz", p.focusHz, 20.0f, 1200.0f },     { "thresholdDb", p.thresholdDb, -60.0f, 0.0f },
        { "ratio", p.ratio, 1.0f, 20.0f },            { "kneeDb", p.kneeDb, 0.0f, 24.0f },
        { "attackMs", p.attackMs, 0.02f, 100.0f },    { "holdMs", p.holdMs, 0.0f, 200.0f },
        { "releaseMs", p.releaseMs, 5.0f, 1000.0f },  { "depthDb", p.depthDb, 0.0f, 24.0f },
        { "scHpfHz", p.scHpfHz, 20.0f, 500.0f },      { "scLpfHz", p.scLpfHz, 200.0f, 20000.0f },
        { "mix", p.mix, 0.0f, 1.0f },                 { "makeupDb", p.makeupDb, -12.0f, 12.0f },
        { "stereoLink", p.stereoLink, 0.0f, 1.0f },
    };
    for (const auto& [name, value, low, high] : fields)
    {
        EXPECT_TRUE (std::isfinite (value)) << name;
        EXPECT_GE (value, low) << name;
        EXPECT_LE (value, high) << name;
    }
}
} // namespace

//==============================================================================
TEST (ProcessorLayouts, AcceptsMonoOrStereoMainWithAnyUsableSidechain)
{
    using Set = juce::AudioChannelSet;
    // A sidechain bus is added only when the optional holds a set, so std::nullopt gives a layout
    // with one input bus, while Set::disabled() keeps a second bus that carries no channels.
    const auto layout = [] (Set in, Set out, std::optional<Set> sidechain)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        if (sidechain)
            l.inputBuses.add (*sidechain);
        l.outputBuses.add (out);
        return l;
    };
    struct Row { const char* name; juce::AudioProcessor::BusesLayout layout; bool accepted; };
    const Row rows[] = {
        { "stereo, mono key", layout (Set::stereo(), Set::stereo(), Set::mono()), true },
        { "stereo, stereo key", layout (Set::stereo(), Set::stereo(), Set::stereo()), true },
        { "stereo, disabled key", layout (Set::stereo(), Set::stereo(), Set::disabled()), true },
        { "mono, no key bus", layout (Set::mono(), Set::mono(), std::nullopt), true },
        { "mono, mono key", layout (Set::mono(), Set::mono(), Set::mono()), true },
        { "mono to stereo", layout (Set::mono(), Set::stereo(), Set::mono()), false },
        { "stereo to mono", layout (Set::stereo(), Set::mono(), std::nullopt), false },
        { "5.1 main", layout (Set::create5point1(), Set::create5point1(), Set::mono()), false },
        { "three-channel key", layout (Set::stereo(), Set::stereo(), Set::createLCR()), false },
        { "discrete one-channel main", layout (Set::discreteChannels (1), Set::discreteChannels (1), std::nullopt), false },
        { "discrete one-channel key", layout (Set::stereo(), Set::stereo(), Set::discreteChannels (1)), false },
        { "no main output", juce::AudioProcessor::BusesLayout {}, false },
    };
    // One processor answers every row; isBusesLayoutSupported only judges the layout passed and
    // changes nothing.
    SorvilAudioProcessor processor;
    for (const auto& row : rows)
        EXPECT_EQ (processor.isBusesLayoutSupported (row.layout), row.accepted) << row.name;
}

TEST (ProcessorLayouts, DescriptionInstanceShowsBusesParametersAndNoLatency)
{
    // Describes an instance without preparing it, as a host scanning plugins would; its bus names
    // and parameter ids must match the processor's lists in order.
    const auto d = HostStandIn::describe();
    EXPECT_EQ (d.name, "Sorvil");
    EXPECT_EQ (d.inputBusNames, (juce::StringArray { "Input", "Sidechain" }));
    EXPECT_EQ (d.outputBusNames, (juce::StringArray { "Output" }));
    ASSERT_EQ (d.parameterIds.size(), sorvil::ids::numParameters);
    for (int i = 0; i < d.parameterIds.size(); ++i)
        EXPECT_EQ (d.parameterIds[i], sorvil::ids::all[i]);
    EXPECT_TRUE (d.acceptsMidi);
    EXPECT_FALSE (d.producesMidi);
    EXPECT_EQ (d.latencySamples, 0);
    // Every layout the host offers is counted as supported in the description.
    EXPECT_EQ (d.supportedLayouts.size(), sorvil::host::offeredLayouts().size());
}

// Hosts list the one program by its name; choosing it changes nothing.
TEST (ProcessorPrograms, OneProgramNamedDefault)
{
    SorvilAudioProcessor processor;
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "Default");

    // Moves a parameter away from its default first, so a program change that reset the parameters
    // would show.
    auto* focus = processor.apvts.getParameter (sorvil::ids::focus);
    focus->setValueNotifyingHost (0.9f);
    const auto before = focus->getValue();
    processor.setCurrentProgram (0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (focus->getValue(), before);
}

//==============================================================================
TEST (ProcessorLatency, FollowsTheLookaheadFromTheFirstBlockOn)
{
    // Latency is the lookahead in samples, rounded to the nearest: 5 ms at 44.1 kHz is 220.5, so
    // 221; 0.02 ms at 48 kHz is 0.96, so 1; 0.01 ms at 44.1 kHz is 0.441, so 0.
    struct Row { double rate; float ms; int samples; };
    const Row rows[] = { { 48000.0, 10.0f, 480 }, { 44100.0, 10.0f, 441 }, { 44100.0, 5.0f, 221 },
                         { 48000.0, 5.0f, 240 },  { 44100.0, 0.01f, 0 },  { 48000.0, 0.01f, 0 },
                         { 44100.0, 0.02f, 1 },   { 48000.0, 0.02f, 1 },  { 96000.0, 0.0f, 0 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.rate) + " Hz, " + juce::String (row.ms) + " ms");
        HostStandIn host (setupAt (row.rate));
        host.setParameter (sorvil::ids::lookahead, row.ms);
        // With no block processed yet, even two timer ticks report nothing: the latency comes only
        // from a block.
        pumpMessagesFor (timerTicks);
        EXPECT_EQ (host.getReportedLatency(), 0) << "nothing is reported before the first block";

        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        host.processBlock (block);
        EXPECT_EQ (host.getLatencyInUse(), row.samples);
        EXPECT_EQ (host.getReportedLatency(), 0) << "the block itself reports nothing";
        // The block already runs with the new delay, but the host learns of it later through the
        // timer on the message thread.
        EXPECT_TRUE (reportedLatencyBecomes (host, row.samples)) << host.getReportedLatency();

        const auto changes = host.getLatencyChanges();
        // The reported latency starts at 0, so a lookahead that rounds to 0 samples makes no
        // change to report.
        ASSERT_EQ ((int) changes.size(), row.samples > 0 ? 1 : 0);
        if (! changes.empty())
        {
            EXPECT_EQ (changes[0].samples, row.samples);
            EXPECT_EQ (changes[0].thread, ThreadKind::message);
        }

        // A re-preparation sets the delay again; the host hears of it only on a change.
        host.prepare (row.rate, 512);
        host.processBlock (block);
        pumpMessagesFor (timerTicks);
        EXPECT_EQ (host.getReportedLatency(), row.samples);
        EXPECT_EQ (host.getLatencyChanges().size(), changes.size());
    }
}

// The audio thread only publishes the new latency: the MIDI learn timer reports it,
// on the message thread, soon after the block that changed it.
TEST (ProcessorLatency, ReportedOnTheMessageThreadWithin50msOfTheBlock)
{
    HostStandIn host (setupAt (48000.0, 256));
    // Blocks now come from the host's own audio thread while this thread pumps messages, so the
    // report crosses threads as it would in a host.
    host.startAudioThread();
    ASSERT_TRUE (host.waitForBlocks (2));
    // Each change differs from the last, including the drop to 0, so each must produce its own
    // report: 2 ms at 48 kHz is 96 samples.
    for (const auto& [ms, samples] : { std::pair { 5.0f, 240 }, { 10.0f, 480 }, { 0.0f, 0 }, { 2.0f, 96 } })
    {
        SCOPED_TRACE (juce::String (ms) + " ms");
        host.clearLatencyChanges();
        host.setParameter (sorvil::ids::lookahead, ms);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! host.getLatencyChanges().empty(); }, waitTimeoutMs));
        const auto change = host.getLatencyChanges().front();
        EXPECT_EQ (change.samples, samples);
        EXPECT_EQ (change.thread, ThreadKind::message);
        // msAfterBlock is measured from the block that applied the new lookahead, so 50 ms bounds
        // the delay from the audio thread to the report.
        EXPECT_GE (change.msAfterBlock, 0.0);
        EXPECT_LE (change.msAfterBlock, 50.0);
    }
    host.stopAudioThread();
}

//==============================================================================
TEST (ProcessorPreparation, RampLengthsAndDelayMaximum)
{
    struct Row { double rate; int gainRamp; int bypassRamp; int maximumDelay; };
    // Gain ramps are 20 ms and the bypass crossfade 10 ms at every rate: 960 and 480 samples at 48
    // kHz.
    const Row rows[] = { { 44100.0, 882, 441, 493 }, { 48000.0, 960, 480, 536 }, { 96000.0, 1920, 960, 1064 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        // Constructing the host already prepares the processor, so the ramps can be read without
        // processing a block.
        HostStandIn host (setupAt (row.rate));
        auto& p = host.processor();
        EXPECT_EQ (ProcessorTestAccess::inputRamp (p), row.gainRamp);
        EXPECT_EQ (ProcessorTestAccess::outputRamp (p), row.gainRamp);
        EXPECT_EQ (ProcessorTestAccess::bypassRamp (p), row.bypassRamp);
        EXPECT_EQ (ProcessorTestAccess::maximumDelay (p), row.maximumDelay);
    }
}

// A block of 480 is half of the 960-sample gain ramp at 48 kHz, so the fade-in's midpoint can be
// checked after one block.
TEST (ProcessorPreparation, GainsFadeInOnlyAfterTheFirstPreparation)
{
    HostStandIn host (setupAt (48000.0, 480));
    auto& p = host.processor();
    juce::AudioBuffer<float> block (2, 480);
    block.clear();

    // The first block after the first preparation starts the gains from 0 and ramps them towards
    // their targets.
    host.processBlock (block);
    EXPECT_TRUE (ProcessorTestAccess::inputGain (p).isSmoothing());
    EXPECT_NEAR (ProcessorTestAccess::inputGain (p).getCurrentValue(), 0.5f, 1.0e-5f) << "half of the 960-sample fade-in";
    host.processBlock (block);
    EXPECT_FALSE (ProcessorTestAccess::outputGain (p).isSmoothing());
    EXPECT_EQ (ProcessorTestAccess::outputGain (p).getCurrentValue(), 1.0f);

    // A change is now ramping when the next preparation comes; the preparation must set the gain
    // to its target at once, with no fade from 0 this time.
    host.setParameter (sorvil::ids::output, -6.0f);
    host.processBlock (block);
    host.prepare (48000.0, 480);
    EXPECT_FALSE (ProcessorTestAccess::outputGain (p).isSmoothing());
    EXPECT_FLOAT_EQ (ProcessorTestAccess::outputGain (p).getCurrentValue(), juce::Decibels::decibelsToGain (-6.0f));
    EXPECT_EQ (ProcessorTestAccess::inputGain (p).getCurrentValue(), 1.0f);
}

// What an offline render waits for on silence: every ramp and the crossover's
// glide at the settings, or the block fully bypassed, which runs none of them.
TEST (ProcessorPreparation, ReachesItsSettingsOnceTheRampsAndTheGlideHaveArrived)
{
    // fewestSamples is the 960-sample gain fade-in, or the 480-sample bypass crossfade when
    // bypassed, at 48 kHz.
    struct Row { const char* name; float focus; bool bypass; int fewestSamples; };
    const Row rows[] = { { "focus at the top", 1200.0f, false, 960 }, { "focus at the bottom", 20.0f, false, 960 },
                         { "bypassed", 1200.0f, true, 480 } };
    // Held, so the instances below share one decoded skin.
    sorvil::skin::SkinCache heldSkin;
    heldSkin.load (sorvil::skin::findResourceFolder());
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        HostStandIn host (setupAt (48000.0, 64));
        auto& p = host.processor();
        host.setParameter (sorvil::ids::focus, row.focus);
        host.setParameter (sorvil::ids::bypass, row.bypass ? 1.0f : 0.0f);
        EXPECT_FALSE (p.hasReachedSettings()) << "no block has read the settings yet";

        juce::AudioBuffer<float> block (2, 64);
        int samples = 0;
        // Blocks of silence are processed until the processor says its settings are reached; the
        // assertion stops the loop after one second of audio if it never does.
        do
        {
            block.clear();
            host.processBlock (block);
            samples += 64;
            ASSERT_LT (samples, 48000);
        } while (! p.hasReachedSettings());
        EXPECT_GE (samples, row.fewestSamples) << "the fade-in (or, bypassed, the crossfade) is through first";

        // The glide value and the history index are taken here, so one further block can show that
        // neither moves once the settings are reached.
        const float focusThere = p.engine.smoothedFocusHz;
        const int history = p.grWriteIndex.load();
        host.processBlock (block);
        EXPECT_TRUE (p.hasReachedSettings());
        EXPECT_EQ (p.engine.smoothedFocusHz, focusThere) << "the glide has come to rest";
        if (row.bypass)
        {
            EXPECT_EQ (p.grWriteIndex.load(), history) << "fully bypassed";
            continue;
        }
        // Relative tolerance of one millionth of the target focus, so the top and bottom rows are
        // judged alike.
        EXPECT_NEAR (focusThere, row.focus, row.focus * 1.0e-6f);
        EXPECT_FALSE (ProcessorTestAccess::inputGain (p).isSmoothing());
        EXPECT_FALSE (ProcessorTestAccess::outputGain (p).isSmoothing());

        // A new focus glides again; a preparation starts over.
        host.setParameter (sorvil::ids::focus, 300.0f);
        host.processBlock (block);
        EXPECT_FALSE (p.hasReachedSettings());
        host.prepare (48000.0, 64);
        EXPECT_FALSE (p.hasReachedSettings());
    }
}

// The tail is the release plus the hold, in milliseconds turned to seconds; the default values sum
// to 140 ms, and 60 ms hold with 500 ms release gives 0.56 s.
TEST (ProcessorPreparation, TailLengthIsReleasePlusHold)
{
    HostStandIn host (setupAt (48000.0));
    EXPECT_DOUBLE_EQ (host.processor().getTailLengthSeconds(), (double) 140.0f * 0.001);
    host.setParameter (sorvil::ids::hold, 60.0f);
    host.setParameter (sorvil::ids::release, 500.0f);
    EXPECT_DOUBLE_EQ (host.processor().getTailLengthSeconds(), (double) 560.0f * 0.001);
    {
        // The framework's range assertion is expected only inside these braces, where the host
        // sends a NaN release.
        sorvil::test::ExpectAssertion hostSendsNaN ("juce_NormalisableRange.h");
        host.setParameterNormalised (sorvil::ids::release, notANumber);
    }
    // With the NaN release the tail comes out as 200 ms, with the hold still at 60 ms, so a broken
    // release still yields a finite tail.
    EXPECT_DOUBLE_EQ (host.processor().getTailLengthSeconds(), (double) 200.0f * 0.001);
}

//==============================================================================
// Fully bypassed blocks show the delay line alone, bit for bit.
TEST (ProcessorLookahead, ChangesMoveTheDelayAsDescribed)
{
    // Bypassed from the start, so after the first block's crossfade every block shows only what
    // the delay line does to the input.
    HostStandIn host (setupAt (48000.0, 512));
    host.setParameter (sorvil::ids::bypass, 1.0f);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    host.processBlock (block); // the 480-sample fade to dry
    ASSERT_GE (ProcessorTestAccess::bypassPosition (host.processor()), 0.9999f);

    // Blocks of 512: 0 ms, 0 ms, 10 ms, 10 ms, 0 ms, 0 ms, 10 ms, 10 ms.
    const auto input = noise (2, 512 * 8, 7);
    // The lookahead is set before each block from the block's index, so each change takes effect
    // at a block boundary.
    const auto output = run (host, input, nullptr, 512, [&] (int start)
    {
        const int step = start / 512;
        host.setParameter (sorvil::ids::lookahead, (step == 2 || step == 3 || step >= 6) ? 10.0f : 0.0f);
    });

    const auto expected = [&] (int t)
    {
        // Worked case: at t = 3100, in the second stretch at 10 ms, the output is input sample
        // 3100 - 3072 + 1568 = 1596, still from what the line held when the lookahead dropped to
        // 0.
        const int step = t / 512;
        if (step < 2 || step == 4 || step == 5)
            return input.getSample (0, t); // no delay, and the delay line is not fed
        if (step < 4)
            return t < 1024 + 480 ? 0.0f : input.getSample (0, t - 480); // fresh delay memory is silent
        // Back to 10 ms: first the 480 samples held since the drop to 0 (1568..2047).
        return t < 3072 + 480 ? input.getSample (0, t - 3072 + 1568) : input.getSample (0, t - 480);
    };
    // Only the left channel is checked; the delay applies to both channels alike.
    for (int t = 0; t < 512 * 8; ++t)
        ASSERT_EQ (output.getSample (0, t), expected (t)) << "sample " << t;
    EXPECT_TRUE (reportedLatencyBecomes (host, 480));
}

//==============================================================================
TEST (ProcessorBypass, CrossfadesLinearlyThenOutputsTheDelayedInputExactly)
{
    constexpr double rate = 44100.0;
    constexpr int block = 128;
    // 2 ms at 44.1 kHz is 88.2 samples, which rounds to 88.
    constexpr int delay = 88; // 2 ms
    const int switchBlock = 20;
    const int total = block * 40;
    const auto input = noise (2, total, 3);
    const auto key = kicks (1, total, rate);

    // A second instance with the same settings, never bypassed, gives the processed signal the
    // crossfade starts from.
    HostStandIn reference (setupAt (rate, block));
    HostStandIn bypassed (setupAt (rate, block));
    for (auto* h : { &reference, &bypassed })
    {
        h->setParameter (sorvil::ids::lookahead, 2.0f);
        h->setParameter (sorvil::ids::output, -6.0f); // keeps the processed side apart from the dry one
    }

    // Both hosts get identical input and key, so the bypassed one matches the reference sample for
    // sample until the switch.
    const auto processed = run (reference, input, &key, block);
    int historyAtFullBypass = -1;
    const auto output = run (bypassed, input, &key, block, [&] (int start)
    {
        if (start == switchBlock * block)
            bypassed.setParameter (sorvil::ids::bypass, 1.0f);
        // Block 24 starts at 3072, after the 441-sample crossfade that began at 2560 has ended at
        // 3001, so from here on no block is processed.
        if (start == (switchBlock + 4) * block)
            historyAtFullBypass = bypassed.processor().grWriteIndex.load();
    });

    // The expected crossfade position is replayed with a 10 ms linear smoother of its own, one
    // step per sample from the switch.
    juce::SmoothedValue<float> ramp;
    ramp.reset (rate, 0.01);
    ramp.setTargetValue (1.0f);
    for (int t = switchBlock * block; t < total; ++t)
    {
        const float b = ramp.getNextValue();
        for (int ch = 0; ch < 2; ++ch)
        {
            // t is at least 2560 here, so t - 88 is always a valid index.
            const float dry = input.getSample (ch, t - delay);
            const float expected = processed.getSample (ch, t) * (1.0f - b) + dry * b;
            ASSERT_NEAR (output.getSample (ch, t), expected, 1.0e-6f) << "sample " << t;
        }
    }
    // Once the 441-sample ramp is through, the output is the delayed input, bit for bit.
    EXPECT_EQ (firstMismatch (output, input, delay, switchBlock * block + 440, total), -1);
    // Entries are written only by processed blocks, so the index stays where it was once the
    // crossfade is complete.
    EXPECT_EQ (bypassed.processor().grWriteIndex.load(), historyAtFullBypass) << "no history while fully bypassed";
}

TEST (ProcessorBypass, FullyBypassedBlocksFreezeTapsAndHistoryAndPreparationFadesAgain)
{
    HostStandIn host (setupAt (48000.0, 256));
    host.setParameter (sorvil::ids::bypass, 1.0f);
    const auto input = noise (2, 256 * 4, 5);
    // Four blocks of 256: the 480-sample crossfade to dry covers the first two, and the last two
    // are fully bypassed.
    run (host, input, nullptr, 256);
    auto& p = host.processor();
    // The history index and the tap's fill position are taken after the crossfade, so further
    // fully bypassed blocks must leave both unchanged.
    const int history = p.grWriteIndex.load();
    const int tapFill = p.bassTap.fifoIndex;

    run (host, input, nullptr, 256);
    EXPECT_EQ (p.grWriteIndex.load(), history);
    EXPECT_EQ (p.bassTap.fifoIndex, tapFill);

    // After a preparation the fade from processed to dry runs again.
    host.prepare (48000.0, 256);
    // Preparation resets the history index to 0 and starts the crossfade again, so exactly two
    // blocks record history.
    run (host, input, nullptr, 256);
    EXPECT_EQ (p.grWriteIndex.load(), 2) << "the two blocks of the 480-sample fade are processed";
}

TEST (ProcessorBypass, HostBypassKeepsTheLookaheadDelay)
{
    // Checked for mono and stereo main alike, since the delay runs per main channel.
    for (int mainChannels : { 1, 2 })
    {
        SCOPED_TRACE (mainChannels);
        HostStandIn host (setupAt (48000.0, 256, mainChannels));
        host.setParameter (sorvil::ids::lookahead, 5.0f);
        const auto input = noise (mainChannels, 256 * 12, 11);
        const auto key = kicks (1, 256 * 12, 48000.0);
        // Taken after preparation and before any block, so only the blocks processed below may add
        // to it.
        const int history = host.processor().grWriteIndex.load();

        // Host-bypassed from the very first block: the latency is reported and honoured.
        host.setHostBypassed (true);
        // Blocks 0 to 3 and 8 to 11 go through the host bypass path, blocks 4 to 7 through
        // processBlock.
        const auto output = run (host, input, &key, 256, [&] (int start)
        {
            if (start == 256 * 4)
                host.setHostBypassed (false);
            if (start == 256 * 8)
                host.setHostBypassed (true);
        });
        // 5 ms at 48 kHz is 240 samples, and it is reported even though the first blocks were
        // host-bypassed.
        EXPECT_TRUE (reportedLatencyBecomes (host, 240));
        EXPECT_EQ (firstMismatch (output, input, 240, 0, 256 * 4), -1) << "the input 240 samples late";
        EXPECT_EQ (firstMismatch (output, input, 240, 256 * 8, 256 * 12), -1) << "still in line after processing";
        EXPECT_EQ (host.processor().grWriteIndex.load(), history + 4) << "only processBlock adds history";
    }
}

//==============================================================================
TEST (ProcessorTaps, FirstBlockInTheNinthAudioBlockThenEveryFourth)
{
    // A stereo key is needed here, since the kick tap takes the mean of the key's two channels.
    HostStandIn host (setupAt (48000.0, 512, 2, Sidechain::stereo));
    auto& tap = host.processor().kickTap;
    juce::AudioBuffer<float> key (2, 512 * 20);
    for (int i = 0; i < key.getNumSamples(); ++i)
    {
        key.setSample (0, i, (float) i * 1.0e-4f);
        key.setSample (1, i, (float) i * 1.0e-4f + 0.5f);
    }
    // The two key channels differ by 0.5, so a tap that took one channel alone would miss the
    // expected mean.
    const auto keyValue = [&] (int i) { return (key.getSample (0, i) + key.getSample (1, i)) * 0.5f; };
    // The tap's published block must hold the key's mean from sample first onwards, one entry per
    // sample.
    const auto expectBlockFrom = [&] (int first)
    {
        for (int k = 0; k < sorvil::AnalysisTap::size; ++k)
            ASSERT_EQ (tap.block[(size_t) k], keyValue (first + k)) << k;
    };

    juce::AudioBuffer<float> main (2, 512 * 20);
    main.clear();
    // When ready is first seen before block b, the tap was published during block b - 1.
    int published = -1;
    bool taken = false;
    run (host, main, &key, 512, [&] (int start)
    {
        const int blockIndex = start / 512;
        if (published < 0 && tap.ready.load())
            published = blockIndex - 1;
        // Clearing ready stands for a reader taking the block, which frees the tap to publish
        // again.
        if (blockIndex == 10 && ! taken) // a reader takes the first block
        {
            expectBlockFrom (0);
            tap.ready.store (false);
            taken = true;
        }
    });
    EXPECT_EQ (published, 8) << "the ninth block (index 8) publishes the first tap block";
    ASSERT_TRUE (tap.ready.load());
    // After the reader took the first block, the next one published holds the key from sample
    // 2048, and it stays in place since nothing cleared ready again.
    expectBlockFrom (2048); // offered at value 6145 (block 12), then kept: nobody took it
}

TEST (ProcessorTaps, WithoutAReaderNothingFurtherIsPublished)
{
    // With the sidechain disabled the kick tap gets no key at all.
    HostStandIn host (setupAt (48000.0, 512, 2, Sidechain::disabled));
    auto& p = host.processor();
    auto first = noise (2, 512, 1);
    host.processBlock (first);
    // Preparation also restarts the taps' fill position, so the first tap block holds the samples
    // of the input run below from sample 0.
    host.prepare (48000.0, 512); // the gains start at their targets: no ramp from here on

    const auto input = noise (2, 512 * 16, 9);
    run (host, input, nullptr, 512);
    // Only the first block is published; ready stays set with no reader, so the block is never
    // overwritten.
    ASSERT_TRUE (p.bassTap.ready.load());
    for (int k = 0; k < sorvil::AnalysisTap::size; ++k)
    {
        // The bass tap holds the mean of the two main channels, and the kick tap holds zeros
        // without a sidechain.
        ASSERT_EQ (p.bassTap.block[(size_t) k], (input.getSample (0, k) + input.getSample (1, k)) * 0.5f) << k;
        ASSERT_EQ (p.kickTap.block[(size_t) k], 0.0f) << "no sidechain: zeros";
    }
}

TEST (ProcessorTaps, MonoMainTapsTheChannelItself)
{
    // Mono main and mono key: each tap takes its single channel as it is, not halved.
    HostStandIn host (setupAt (48000.0, 512, 1, Sidechain::mono));
    auto first = noise (1, 512, 1);
    host.processBlock (first);
    host.prepare (48000.0, 512);
    const auto input = noise (1, 512 * 9, 4);
    const auto key = noise (1, 512 * 9, 6);
    run (host, input, &key, 512);
    auto& p = host.processor();
    ASSERT_TRUE (p.bassTap.ready.load() && p.kickTap.ready.load());
    for (int k = 0; k < sorvil::AnalysisTap::size; ++k)
    {
        ASSERT_EQ (p.bassTap.block[(size_t) k], input.getSample (0, k));
        ASSERT_EQ (p.kickTap.block[(size_t) k], key.getSample (0, k));
    }
}

TEST (ProcessorTaps, PreparationLeavesABlockTheReaderHoldsWhole)
{
    sorvil::AnalysisTap tap;
    // size + 1 pushes are enough for the tap to publish a full block and set ready.
    for (int i = 0; i <= sorvil::AnalysisTap::size; ++i)
        tap.push (1.0f);
    ASSERT_TRUE (tap.ready.load());

    // While ready is set a reader may be reading the block, so clear only restarts the fill
    // position and leaves the block and flag as they are.
    tap.clear();
    EXPECT_TRUE (tap.ready.load());
    EXPECT_EQ (tap.block.front(), 1.0f);
    EXPECT_EQ (tap.block.back(), 1.0f);
    EXPECT_EQ (tap.fifoIndex, 0);

    // With no reader holding it, clear zeroes the published block.
    tap.ready.store (false);
    tap.clear();
    EXPECT_FALSE (tap.ready.load());
    EXPECT_EQ (tap.block.front(), 0.0f);
    EXPECT_EQ (tap.block.back(), 0.0f);
}

//==============================================================================
TEST (ProcessorHistory, OneEntryPerProcessedBlockWrappingAt600)
{
    HostStandIn host (setupAt (48000.0, 64));
    auto& p = host.processor();
    // One-sample blocks, so wrapping the ring takes only as many calls as it has entries.
    juce::AudioBuffer<float> block (2, 1);
    block.clear();
    // A block with channels but zero samples, to show that an empty call still counts as a
    // processed block.
    juce::AudioBuffer<float> empty (2, 0);

    for (int i = 0; i < 3; ++i)
        host.processBlock (block);
    EXPECT_EQ (p.grWriteIndex.load(), 3);
    host.processBlock (empty);
    EXPECT_EQ (p.grWriteIndex.load(), 4) << "a block without samples still adds an entry";

    // Four entries are written already, so grRingSize - 3 more make grRingSize + 1 in all, and the
    // index wraps round to 1.
    for (int i = 0; i < SorvilAudioProcessor::grRingSize - 3; ++i)
        host.processBlock (block);
    EXPECT_EQ (p.grWriteIndex.load(), 1);
    // Every entry was written by a silent block, so each must equal the engine's current gain
    // reduction.
    for (int i = 0; i < SorvilAudioProcessor::grRingSize; ++i)
        EXPECT_EQ (p.grRing[(size_t) i].load(), p.engine.gainReductionDb.load());

    // Preparation restarts the history at entry 0.
    host.prepare (48000.0, 64);
    EXPECT_EQ (p.grWriteIndex.load(), 0);
}

//==============================================================================
TEST (ProcessorRobustness, NonFiniteParameterValuesNeverReachTheEngine)
{
    // Every parameter is given each of the three non-finite values, one at a time on a fresh host.
    const float values[] = { notANumber, infinity, -infinity };
    // The framework's range conversion asserts on what these hosts send.
    sorvil::test::ExpectAssertion nonFiniteFromHost ("juce_NormalisableRange.h");
    // Each assertion from the framework's range conversion is expected for the whole loop, since
    // every normalised non-finite value triggers it.
    for (const char* id : sorvil::ids::all)
    {
        for (float value : values)
        {
            SCOPED_TRACE (juce::String (id) + " = " + juce::String (value));
            // A new host per case, so a broken value left by an earlier case cannot spread into
            // the next.
            HostStandIn host (setupAt (48000.0, 256));
            // Through the parameter as a host would, and straight into the raw value.
            host.setParameterNormalised (id, value);
            const auto input = noise (2, 256 * 3, 2);
            const auto key = kicks (1, 256 * 3, 48000.0);
            auto output = run (host, input, &key, 256);
            // The raw store skips the parameter's own range conversion, so the processor's own
            // handling of the value is what keeps the engine safe.
            host.processor().apvts.getRawParameterValue (id)->store (value);
            output = run (host, input, &key, 256);

            expectEngineParamsSafe (host.processor().engine.params);
            EXPECT_TRUE (sorvil::test::allFinite (output));
            EXPECT_TRUE (std::isfinite (host.processor().getTailLengthSeconds()));
            // The latency must stay within 0 to 480 samples, the range of 0 to 10 ms of lookahead
            // at 48 kHz.
            EXPECT_TRUE (host.getLatencyInUse() >= 0 && host.getLatencyInUse() <= 480);
        }
    }
}

// A NaN or an infinity on the main input acts as silence in its place, in every
// bypass state, with or without lookahead: the output is, bit for bit, what the
// same input with 0 there gives. So nothing broken comes out, no finite sample of
// the dry signal is lost, and bypassed, the output is the input itself, late by
// the lookahead. A broken key sample never comes out either, nor reaches the taps.
TEST (ProcessorRobustness, BrokenMainSamplesActAsSilenceInEveryBypassState)
{
    // switchingOn and switchingOff change the bypass at switchAt, so broken samples fall inside a
    // crossfade in either direction; host routes every block through host bypass.
    enum class Bypass { off, on, switchingOn, switchingOff, host };
    struct Row { const char* name; Bypass bypass; };
    const Row rows[] = { { "processed", Bypass::off }, { "bypassed", Bypass::on },
                         { "crossfading to the dry signal", Bypass::switchingOn },
                         { "crossfading back", Bypass::switchingOff }, { "host bypass", Bypass::host } };
    constexpr int block = 256, total = block * 12;
    // The crossfade starting at 768 runs for 480 samples at 48 kHz, so it ends at 1248.
    constexpr int switchAt = block * 3; // the 480-sample crossfade runs to 1248
    // Bypassed from the first block, the 480-sample crossfade ends within block 0 and block 1, so
    // from sample 512 the output is the input itself.
    constexpr int fullyBypassedFrom = block * 2;
    constexpr float largest = std::numeric_limits<float>::max();

    // 300 broken samples in a row on the left, through the crossfade with or
    // without the delay, and single ones on the right, one of them near a block's
    // end (still in the delay line when the block ends); finite extremes in the
    // crossfade too.
    auto clean = noise (2, total, 8);
    clean.setSample (0, 900, largest);
    clean.setSample (1, 1140, -largest);
    auto broken = clean;
    const float badValues[] = { notANumber, infinity, -infinity };
    // The clean reference gets 0 where the broken input gets the bad value, so the two renders
    // differ only there.
    const auto breakAt = [&] (int ch, int i, float bad)
    {
        clean.setSample (ch, i, 0.0f);
        broken.setSample (ch, i, bad);
    };
    // badValues[i % 3] cycles NaN, +infinity and -infinity along the 300 samples.
    for (int i = 700; i < 1000; ++i)
        breakAt (0, i, badValues[i % 3]);
    // Sample 1018 lies six samples before the end of the block that starts at 768.
    breakAt (1, block * 3 + 250, notANumber);
    breakAt (1, 2000, notANumber);
    auto key = kicks (1, total, 48000.0);
    // The same broken key sample goes into both renders, so the comparison shows it leaves no
    // trace in the output.
    key.setSample (0, 1900, infinity);

    // Held, so the instances below share one decoded skin.
    sorvil::skin::SkinCache heldSkin;
    heldSkin.load (sorvil::skin::findResourceFolder());

    for (const auto& row : rows)
    {
        for (float lookaheadMs : { 0.0f, 5.0f })
        {
            SCOPED_TRACE (juce::String (row.name) + ", lookahead " + juce::String (lookaheadMs) + " ms");
            // Each call builds a new host with the same settings, so the clean and broken renders
            // start from identical state.
            const auto render = [&] (const juce::AudioBuffer<float>& input)
            {
                HostStandIn host (setupAt (48000.0, block));
                host.setParameter (sorvil::ids::lookahead, lookaheadMs);
                // switchingOff starts bypassed and switches processing back on; the other rows
                // start processed.
                const bool onFirst = row.bypass == Bypass::on || row.bypass == Bypass::switchingOff;
                host.setParameter (sorvil::ids::bypass, onFirst ? 1.0f : 0.0f);
                // Only the host row is host-bypassed; it stays so for the whole render.
                host.setHostBypassed (row.bypass == Bypass::host);
                auto output = run (host, input, &key, block, [&] (int start)
                {
                    if (start == switchAt && row.bypass == Bypass::switchingOn)
                        host.setParameter (sorvil::ids::bypass, 1.0f);
                    if (start == switchAt && row.bypass == Bypass::switchingOff)
                        host.setParameter (sorvil::ids::bypass, 0.0f);
                });
                // Every value still waiting in either tap's fifo must be finite, which covers the
                // broken key sample too.
                for (auto* tap : { &host.processor().bassTap, &host.processor().kickTap })
                    for (float x : tap->fifo)
                        EXPECT_TRUE (std::isfinite (x)) << "the taps never carry non-finite values";
                return output;
            };

            const auto output = render (broken);
            ASSERT_TRUE (sorvil::test::allFinite (output));
            // Delay 0 because both renders have the same lookahead; the outputs must match exactly
            // from sample 0.
            EXPECT_EQ (firstMismatch (output, render (clean), 0, 0, total), -1);

            // 5 ms at 48 kHz is 240 samples of delay between the input and the bypassed output.
            const int delay = lookaheadMs > 0.0f ? 240 : 0;
            if (row.bypass == Bypass::on)
                EXPECT_EQ (firstMismatch (output, clean, delay, fullyBypassedFrom, total), -1);
            if (row.bypass == Bypass::host)
                EXPECT_EQ (firstMismatch (output, clean, delay, 0, total), -1);
        }
    }
}

// Any finite input, up to the largest float, comes out finite at any setting, and
// a tone never louder than its peak raised by the gains on its way (input, makeup
// where it raises, output) and a margin of 1 dB: FET's shaping runs on along its
// tangent past full scale, with slopes of 1.01 and 1.09 (at most +0.75 dB), and the
// crossover overshoots a little where the tone starts. Bursts need only stay finite.
TEST (ProcessorRobustness, ExtremeLevelsComeOutFiniteAndBounded)
{
    // Decibels to a linear gain: +12 dB is about 3.98 and +60 dB is 1000.
    const auto toGain = [] (double db) { return std::pow (10.0, db / 20.0); };
    // From full scale up to the largest float, so every stage meets inputs far past any sensible
    // level.
    const double peaks[] = { 1.0, toGain (12.0), toGain (24.0), toGain (60.0), 1.0e30, std::numeric_limits<float>::max() };
    const double margin = toGain (1.0);
    const struct
    {
        const char* name;
        float inputDb, makeupDb, outputDb;
    } gainRows[] = { { "unity gains", 0.0f, 0.0f, 0.0f }, { "every gain at its top", 24.0f, 12.0f, 24.0f } };
    const struct
    {
        const char* name;
        bool burst, keyed;
    } signals[] = { { "55 Hz tone", false, false }, { "55 Hz tone keyed by kicks as loud", false, true },
                    { "50-sample burst", true, false }, { "50-sample burst keyed by kicks as loud", true, true } };
    // 6000 samples at 48 kHz is 125 ms.
    constexpr int length = 6000;
    constexpr int burstStart = 2000, burstLength = 50;
    // The key is a kick pattern scaled by each peak below, so it is as loud as the main signal.
    const auto kick = kicks (1, length, 48000.0);

    for (int character = 0; character < 3; ++character)
        for (const auto& gains : gainRows)
        {
            HostStandIn host (setupAt (48000.0, 512));
            host.processor().presetManager.loadFactoryPreset (249); // "Kill Switch": full depth, fast, hard knee
            host.setParameter (sorvil::ids::character, (float) character);
            host.setParameter (sorvil::ids::input, gains.inputDb);
            host.setParameter (sorvil::ids::makeup, gains.makeupDb);
            host.setParameter (sorvil::ids::output, gains.outputDb);
            // Makeup counts only when it raises the level. With every gain at its top, 24 + 12 +
            // 24 = 60 dB gives 1000, so a tone of peak 1 may reach 1000 times 1.122, the 1 dB
            // margin.
            const double pathGain = toGain (gains.inputDb) * std::max (toGain (gains.makeupDb), 1.0) * toGain (gains.outputDb);

            for (double peak : peaks)
                for (const auto& signal : signals)
                {
                    SCOPED_TRACE (testing::Message() << "character " << character << ", " << gains.name << ", "
                                                     << signal.name << ", peak " << peak);
                    // The burst alternates 1 and -0.7 for 50 samples from sample 2000 and is
                    // silent elsewhere; the tone is a 55 Hz sine.
                    juce::AudioBuffer<float> input (2, length), key (1, length);
                    for (int i = 0; i < length; ++i)
                    {
                        const bool inBurst = i >= burstStart && i < burstStart + burstLength;
                        const double x = signal.burst ? (inBurst ? (i % 2 == 0 ? 1.0 : -0.7) : 0.0)
                                                      : std::sin (juce::MathConstants<double>::twoPi * 55.0 * i / 48000.0);
                        for (int ch = 0; ch < 2; ++ch)
                            input.setSample (ch, i, (float) (peak * x));
                        key.setSample (0, i, signal.keyed ? (float) (peak * kick.getSample (0, i)) : 0.0f);
                    }

                    // Re-prepared for each signal so that nothing left from the previous signal
                    // carries over, while the parameters stay as set above.
                    host.prepare (48000.0, 512);
                    const auto output = run (host, input, &key, 512);
                    ASSERT_TRUE (sorvil::test::allFinite (output));
                    if (signal.burst)
                        continue;
                    // The peak and the count of exact zeros are taken over both channels.
                    double outputPeak = 0.0;
                    int silenced = 0;
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        outputPeak = std::max (outputPeak, (double) output.getMagnitude (ch, 0, length));
                        // Starts at sample 1, since the tone is exactly 0 at sample 0.
                        for (int i = 1; i < length; ++i)
                            silenced += output.getSample (ch, i) == 0.0f ? 1 : 0;
                    }
                    EXPECT_LE (outputPeak, peak * pathGain * margin);
                    EXPECT_EQ (silenced, 0) << "loud but finite input is processed, not silenced as broken";
                }
        }
}

//==============================================================================
// processBlock allocates nothing within the prepared size, whatever changes between blocks.
TEST (ProcessorRealTime, TheCounterSeesTheFrameworksBufferAllocations)
{
    // Skipped where the counter cannot see the allocator's calls, since a count of zero would then
    // prove nothing.
    if (! sorvil::test::countsMalloc())
        GTEST_SKIP() << "the sanitizer's allocator is not counted";
    // The counter sees only this thread's allocations while it is alive, and the buffer's storage
    // must be one of them.
    HeapAllocations counter;
    juce::AudioBuffer<float> grown (2, 4096);
    EXPECT_GT (counter.count(), 0u);
}

TEST (ProcessorRealTime, NoAllocationAtAnyRateBlockSizeCharacterBypassOrLookahead)
{
    // Block sizes run from 1 up to this prepared maximum, so every size the processor may receive
    // is tried.
    constexpr int maxBlock = 512;
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        for (int mainChannels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (mainChannels) + " channel(s)");
            SorvilAudioProcessor processor;
            // The processor is used directly here, without HostStandIn, so every allocation in its
            // processBlock is the processor's own.
            ASSERT_TRUE (processor.setBusesLayout (sorvil::host::makeLayout (mainChannels, Sidechain::mono)));
            processor.setRateAndBufferSizeDetails (rate, maxBlock);
            processor.prepareToPlay (rate, maxBlock);

            // One broken sample in the first channel and one in the last, which is the same
            // channel for mono.
            auto signal = noise (mainChannels, maxBlock, 12);
            signal.setSample (0, 40, notANumber); // broken samples are silenced in place, in every bypass state
            signal.setSample (mainChannels - 1, 300, -infinity);
            const auto key = kicks (1, maxBlock, rate);
            // Main channels first and the key as the last channel, the buffer layout processBlock
            // receives with a mono sidechain.
            juce::AudioBuffer<float> buffer (mainChannels + 1, maxBlock);
            juce::MidiBuffer midi;
            size_t allocations = 0;
            int latencyChanges = 0;
            int blockIndex = 0;

            for (int character = 0; character < 3; ++character)
            {
                // Character's normalised value character / 2 gives 0, 0.5 and 1 for its three
                // settings.
                processor.apvts.getParameter (sorvil::ids::character)->setValueNotifyingHost (character / 2.0f);
                // 512 blocks per character, one of each size from 1 to 512, so 1536 blocks at each
                // rate and channel count.
                for (int n = 1; n <= maxBlock; ++n, ++blockIndex)
                {
                    // Every 37 blocks the bypass changes, on for one span in three, so blocks see
                    // crossfades both ways and fully bypassed stretches.
                    if (blockIndex % 37 == 0) // bypass ramps in both directions, and fully bypassed spans
                        processor.apvts.getParameter (sorvil::ids::bypass)->setValueNotifyingHost ((blockIndex / 37) % 3 == 1 ? 1.0f : 0.0f);
                    // Every 23 blocks the lookahead steps through the normalised values 0, 0.25,
                    // 0.5, 0.75 and 1.
                    if (blockIndex % 23 == 0)
                        processor.apvts.getParameter (sorvil::ids::lookahead)->setValueNotifyingHost ((float) ((blockIndex / 23) % 5) / 4.0f);

                    for (int ch = 0; ch < mainChannels; ++ch)
                        buffer.copyFrom (ch, 0, signal, ch, 0, n);
                    buffer.copyFrom (mainChannels, 0, key, 0, 0, n);
                    // A view onto the existing channel memory, n samples long, so building it
                    // allocates nothing.
                    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), mainChannels + 1, n);
                    const int latencyBefore = processor.getLatencyInUse();
                    {
                        // Scoped to the call alone, so only allocations made inside processBlock
                        // are counted.
                        HeapAllocations counter;
                        processor.processBlock (view, midi);
                        allocations += counter.count();
                    }
                    // Counted only as a sign that the lookahead changes really took effect within
                    // these blocks.
                    latencyChanges += processor.getLatencyInUse() != latencyBefore ? 1 : 0;
                    // No report from the block: the framework's listener calls would lock.
                    ASSERT_EQ (processor.getLatencySamples(), 0) << "block " << blockIndex;
                    ASSERT_TRUE (sorvil::test::allFinite (view)) << "block " << blockIndex << ", " << n << " samples";
                }
            }
            EXPECT_EQ (allocations, 0u);
            // The lookahead changes about every 23 blocks out of 1536, so well over ten of those
            // blocks must change the latency.
            EXPECT_GT (latencyChanges, 10) << "blocks that change the lookahead are among them";

            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), mainChannels + 1, maxBlock);
            HeapAllocations counter;
            // Host bypass gets a full-size block and must not allocate either.
            processor.processBlockBypassed (view, midi);
            EXPECT_EQ (counter.count(), 0u) << "host bypass allocates nothing either";
        }
    }
}

//==============================================================================
// A host may create and destroy instances on a thread of its own while the message
// thread runs their timers, and controllers stream in. Each round destroys an
// instance while its MIDI learn timer is in the middle of applying controller
// changes (a parameter listener holds that callback a moment); the
// description-only instance comes and goes on the same thread.
TEST (ProcessorTeardown, OnAHostThreadWhileTheMessageThreadRunsItsTimers)
{
    // Counts each change of the mix parameter; when armed, the next change signals the test and
    // then blocks its calling thread for 20 ms, so the instance can be destroyed while the
    // callback is still running.
    struct HoldingListener : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            ++changes;
            // exchange clears the flag as it reads it, so each arming holds exactly one callback.
            if (holdNext.exchange (false))
            {
                holding.signal();
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            }
        }
        void parameterGestureChanged (int, bool) override {}

        std::atomic<int> changes { 0 };
        std::atomic<bool> holdNext { false };
        juce::WaitableEvent holding;
    } listener;

    // Controllers 7 and 8 drive "mix" and "lookahead", as a restored session maps them.
    juce::MemoryBlock session;
    {
        // A separate instance makes the saved state, so each host below restores the mappings from
        // a session as a host would.
        SorvilAudioProcessor source;
        source.midiLearn.updateMappings ([] (std::vector<MidiLearnManager::Mapping>& m)
        {
            // Each mapping gives a controller number, what is presumably a channel, and the
            // parameter id it drives.
            m = { { 7, 1, "mix" }, { 8, 1, "lookahead" } };
            return true;
        });
        source.getStateInformation (session);
    }

    // One instance's life on the host's thread; it goes while its timer's callback is held.
    const auto liveAndGo = [&] (int round)
    {
        // The host and its processor are destroyed when this lambda returns, on the host thread.
        HostStandIn host (setupAt (48000.0, 256));
        host.setState (session);
        // Only the mix parameter is listened to, and controller 7 drives it.
        host.processor().apvts.getParameter (sorvil::ids::mix)->addListener (&listener);

        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        // 32 events per block on each of controllers 7 and 8, with values kept within 0 to 127 by
        // % 128.
        const auto stream = [&] (int step)
        {
            midi.clear();
            for (int i = 0; i < 32; ++i)
            {
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, (step + i) % 128), i);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 8, (step * 13 + i) % 128), i);
            }
            block.clear();
            host.processBlock (block, nullptr, &midi);
        };

        // Until the timer has applied changes, then once more with the timer held inside.
        const int before = listener.changes.load();
        // Streams until the listener has seen a change, so the timer is known to be applying
        // controller changes, or gives up after 2000 blocks.
        for (int step = 0; listener.changes.load() == before && step < 2000; ++step)
        {
            stream (step);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        // Armed before the last stream, so the change this block brings is the one held.
        listener.holdNext = true;
        stream (round);
        // Returns whether the hold began within 2 s; the instance then goes while the callback is
        // still asleep.
        return listener.holding.wait (2000);
    };

    constexpr int rounds = 2;
    std::atomic<int> roundsDone { 0 }, heldRounds { 0 };
    // Instances are made and destroyed on this thread while the test's main thread pumps messages
    // and so runs their timers.
    std::thread hostThread ([&]
    {
        // The description-only instance is made and released on the same thread before the rounds.
        HostStandIn::describe();
        for (int round = 0; round < rounds; ++round)
        {
            heldRounds += liveAndGo (round) ? 1 : 0;
            ++roundsDone;
        }
    });

    // Waits up to two minutes for both rounds while pumping messages, which the timers need to
    // tick.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return roundsDone.load() == rounds; }, 120000));
    hostThread.join();
    EXPECT_EQ (heldRounds.load(), rounds) << "each instance went while its timer was applying changes";
}

//==============================================================================
// A host may build an instance on a thread of its own while the message thread
// runs timers. The parameter state's timer walks its table of parameters, so it
// must not start before the table is complete. Here the last parameter takes
// several ticks' time to give its default, as on a loaded machine; under
// ThreadSanitizer a tick that meets the half-built table fails the test, and in
// any build the values it took from the table never reach the tree.
TEST (ProcessorConstruction, ParameterStateOnAHostThreadWhileTheMessageThreadTicks)
{
    // static so the local struct below can use it without a capture.
    static constexpr int slowDefaultMs = 500;
    // Sleeps for 500 ms on its first getDefaultValue call only, so the state's construction is
    // slowed while its table is being built.
    struct SlowFirstDefault : juce::AudioParameterFloat
    {
        SlowFirstDefault() : juce::AudioParameterFloat ({ "slow", 1 }, "Slow", 0.0f, 1.0f, 0.5f) {}
        float getDefaultValue() const override
        {
            if (first.exchange (false))
                std::this_thread::sleep_for (std::chrono::milliseconds (slowDefaultMs));
            // Matches the default passed to the constructor above, so the value written into the
            // tree is 0.5 either way.
            return 0.5f; // the default given above, on its range of 0 to 1
        }
        mutable std::atomic<bool> first { true };
    };

    // The parameter state only needs some processor to attach to.
    std::unique_ptr<juce::AudioProcessorGraph> processor; // any processor will do
    std::unique_ptr<juce::AudioProcessorValueTreeState> state;
    std::atomic<bool> built { false };
    // Builds the processor and its parameter state on a thread of its own while the test's main
    // thread pumps messages and runs timers.
    std::thread hostThread ([&]
    {
        auto layout = sorvil::createParameterLayout();
        layout.add (std::make_unique<SlowFirstDefault>());
        processor = std::make_unique<juce::AudioProcessorGraph>();
        state = std::make_unique<juce::AudioProcessorValueTreeState> (*processor, nullptr, sorvil::stateTree::stateType,
                                                                      std::move (layout));
        built = true;
    });
    // Allows the usual wait plus the 500 ms the slow default adds.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return built.load(); }, waitTimeoutMs + slowDefaultMs));
    hostThread.join();

    // Ticks write each value into the tree once it is built.
    EXPECT_TRUE (pumpMessagesUntil ([&]
    {
        // Checks the mix parameter's child in the tree for its value, which the state's timer
        // writes once the state is built.
        return state->state.getChildWithProperty (sorvil::stateTree::idProperty, sorvil::ids::mix)
            .hasProperty (sorvil::stateTree::valueProperty);
    }));
    // The state goes before the processor it was made for.
    state.reset();
}

//==============================================================================
TEST (HostStandInLifecycle, RepreparesOnSidechainChangesAndLargerBlocks)
{
    // The first preparation happens in the constructor, so the count starts at 1.
    HostStandIn host (setupAt (48000.0, 256, 2, Sidechain::disabled));
    EXPECT_EQ (host.getPrepareCount(), 1);
    EXPECT_EQ (host.getSidechainChannels(), 0);

    // Each connection, change and disconnection of the sidechain re-prepares: mono, stereo and
    // none bring the count from 1 to 4.
    host.connectSidechain (Sidechain::mono);
    EXPECT_EQ (host.getPrepareCount(), 2);
    EXPECT_EQ (host.getSidechainChannels(), 1);
    host.connectSidechain (Sidechain::stereo);
    EXPECT_EQ (host.getSidechainChannels(), 2);
    host.disconnectSidechain();
    EXPECT_EQ (host.getSidechainChannels(), 0);
    EXPECT_EQ (host.getPrepareCount(), 4);

    // A block larger than the prepared maximum of 256 makes the host re-prepare first, to a
    // maximum of 1024.
    auto big = noise (2, 1024, 1);
    host.processBlock (big);
    EXPECT_EQ (host.getPrepareCount(), 5);
    EXPECT_EQ (host.getMaxBlockSize(), 1024);
    EXPECT_TRUE (sorvil::test::allFinite (big));

    // Three main channels are refused, since only mono and stereo layouts are supported; mono is
    // accepted.
    EXPECT_FALSE (host.setMainChannels (3));
    EXPECT_TRUE (host.setMainChannels (1));
    EXPECT_EQ (host.getMainChannels(), 1);
}

TEST (HostStandInLifecycle, AudioThreadRunsWhileTheMessageThreadChangesTheSidechain)
{
    HostStandIn host (setupAt (48000.0, 128));
    std::atomic<bool> finite { true };
    // The first callback fills each block before processing: a sine at 0.3 on the main channels
    // and at full level on the first key channel. The second checks each processed block for
    // non-finite samples.
    host.startAudioThread (
        [] (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& key, juce::int64 position)
        {
            for (int i = 0; i < main.getNumSamples(); ++i)
            {
                // The phase follows the running sample position, so the signal stays continuous
                // across blocks.
                const auto x = (float) std::sin (0.01 * (double) (position + i));
                for (int ch = 0; ch < main.getNumChannels(); ++ch)
                    main.setSample (ch, i, x * 0.3f);
                key.setSample (0, i, x);
            }
        },
        [&] (const juce::AudioBuffer<float>& main, juce::int64)
        {
            if (! sorvil::test::allFinite (main))
                finite = false;
        },
        { 0, false });

    // Each wait lets five blocks run under the new setup before the next change from this thread.
    ASSERT_TRUE (host.waitForBlocks (5));
    host.disconnectSidechain();
    ASSERT_TRUE (host.waitForBlocks (5));
    host.connectSidechain (Sidechain::stereo);
    host.setAudioBlockSize (300); // larger than prepared: the audio thread re-prepares
    ASSERT_TRUE (host.waitForBlocks (5));
    host.stopAudioThread();

    EXPECT_TRUE (finite.load());
    // The block size of 300 became the new prepared maximum and the stereo sidechain was kept.
    EXPECT_EQ (host.getMaxBlockSize(), 300);
    EXPECT_EQ (host.getSidechainChannels(), 2);
}

TEST (HostStandInLifecycle, ChunkSequenceReadsEveryValueBack)
{
    HostStandIn host (setupAt (48000.0));
    host.setParameter (sorvil::ids::focus, 250.0f);
    host.setParameter (sorvil::ids::character, 2.0f);
    // Saves the state, restores it, and saves again; the two saved chunks must be identical bytes.
    const auto exchange = host.exchangeState();
    EXPECT_GT (exchange.first.getSize(), 0u);
    EXPECT_EQ (exchange.first, exchange.second);
    // A value is read back for each parameter after the restore.
    ASSERT_EQ ((int) exchange.valuesAfterRestore.size(), sorvil::ids::numParameters);
    EXPECT_FLOAT_EQ (host.getParameter (sorvil::ids::focus), 250.0f);
    EXPECT_FLOAT_EQ (host.getParameter (sorvil::ids::character), 2.0f);
}

TEST (HostStandInLifecycle, QueuedMidiTakesShortMessagesOnly)
{
    HostStandIn host (setupAt (48000.0));
    EXPECT_TRUE (host.queueMidi (juce::MidiMessage::controllerEvent (1, 7, 100)));
    // A five-byte SysEx is refused; only short messages are queued.
    const juce::uint8 sysex[] = { 1, 2, 3, 4, 5 };
    EXPECT_FALSE (host.queueMidi (juce::MidiMessage::createSysExMessage (sysex, 5)));
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    // The block drains the queue, so the loop below starts from an empty one.
    host.processBlock (block); // drains the queue
    // 1023 short messages fit, and the next one is refused.
    for (int i = 0; i < 1023; ++i)
        ASSERT_TRUE (host.queueMidi (juce::MidiMessage::controllerEvent (1, 7, i % 128)));
    EXPECT_FALSE (host.queueMidi (juce::MidiMessage::controllerEvent (1, 7, 0))) << "full";
}
