// What a burst of every controller of the 16 channels in one block costs. A host
// that chases controllers as playback starts sends them all (128 controllers,
// channel pressure and pitch bend per channel: 2,080 points) at a block's start.
// The VST3 client turns each point into an event of its MIDI buffer, and the
// framework's buffer finds each event's place by scanning from its start, so the
// client's cost grows with the square of the burst; then processBlock reads the
// events once.

#include "BenchHost.h"
#include "BenchSignal.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int burstBlockSize = 256;
constexpr int midiChannels = 16;
constexpr int controllerNumbers = 128;
constexpr int clientMidiBytes = 32 * 1024; // what the mended VST3 client reserves

// Every point at the block's start, as the client adds them.
void addBurst (juce::MidiBuffer& midi)
{
    for (int channel = 1; channel <= midiChannels; ++channel)
    {
        for (int controller = 0; controller < controllerNumbers; ++controller)
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, 64), 0);
        midi.addEvent (juce::MidiMessage::channelPressureChange (channel, 64), 0);
        midi.addEvent (juce::MidiMessage::pitchWheel (channel, 0x2000), 0);
    }
}

// The client's part: one block's burst into the buffer it reserved.
void burstIntoClientBufferBench (benchmark::State& state)
{
    juce::MidiBuffer midi;
    midi.ensureSize (clientMidiBytes);
    for (auto _ : state)
    {
        midi.clear();
        addBurst (midi);
        benchmark::DoNotOptimize (midi.data.begin());
        benchmark::ClobberMemory();
    }
    state.counters["events"] = midi.getNumEvents();
}

// The plug-in's part: a block with the burst (no controller mapped) or without.
void processBlockBench (benchmark::State& state, bool withBurst)
{
    sorvil::bench::MixedSignal signal;
    SorvilAudioProcessor processor;
    if (! sorvil::bench::prepareAsHost (processor, burstBlockSize))
    {
        state.SkipWithError ("stereo main with a mono key refused");
        return;
    }
    juce::AudioBuffer<float> buffer (3, burstBlockSize);
    juce::MidiBuffer midi;
    if (withBurst)
        addBurst (midi);
    for (auto _ : state)
    {
        signal.nextHostBlock (buffer);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.counters["events"] = midi.getNumEvents();
}
} // namespace

BENCHMARK (burstIntoClientBufferBench)->Name ("ControllerBurst/Vst3ClientMidiBuffer")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (processBlockBench, burst, true)->Name ("ControllerBurst/ProcessBlock256/burst")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (processBlockBench, none, false)->Name ("ControllerBurst/ProcessBlock256/none")->Unit (benchmark::kMicrosecond);
