// What an instance and an open editor cost: constructing several processors in one
// process (time and memory of the first and of each later one), and one visualizer
// frame as the window repaints it (the editor behind the visualizer, then the
// visualizer itself), at the default and the largest window size, with ducking.

#include "BenchSignal.h"
#include "editor/ui/HeroVisualizer.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
constexpr int instancesPerRun = 4;
constexpr double bytesPerMegabyte = 1024.0 * 1024.0;

double heapMegabytes()
{
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / bytesPerMegabyte;
}

// CPU time of the whole process, every thread included.
double processCpuMs()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

// Constructs instancesPerRun processors and keeps them all alive, as a session's
// tracks do. Nothing else holds a processor meanwhile, so each run starts cold.
void instancesBench (benchmark::State& state)
{
    double firstMs = 0.0, firstCpuMs = 0.0, laterMs = 0.0, firstMb = 0.0, laterMb = 0.0;

    for (auto _ : state)
    {
        std::vector<std::unique_ptr<SorvilAudioProcessor>> processors;
        for (int i = 0; i < instancesPerRun; ++i)
        {
            const auto heapBefore = heapMegabytes();
            const auto cpuBefore = processCpuMs();
            const auto start = std::chrono::steady_clock::now();
            processors.push_back (std::make_unique<SorvilAudioProcessor>());
            const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            const auto mb = heapMegabytes() - heapBefore;

            if (i == 0)
            {
                firstMs += ms;
                firstCpuMs += processCpuMs() - cpuBefore; // the decode threads' time too
                firstMb += mb;
            }
            else
            {
                laterMs = std::max (laterMs, ms);
                laterMb = std::max (laterMb, mb);
            }
        }
        benchmark::DoNotOptimize (processors.data());
    }

    const auto runs = (double) state.iterations();
    state.counters["first_ms"] = firstMs / runs;
    state.counters["first_cpu_ms"] = firstCpuMs / runs;
    state.counters["first_MB"] = firstMb / runs;
    state.counters["later_ms_max"] = laterMs;
    state.counters["later_MB_max"] = laterMb;
}

// An open editor fed with a few seconds of the mixed signal, so that the spectra,
// the collision columns and the duck curve all show.
struct OpenEditor
{
    explicit OpenEditor (bool largest)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        processor.setBusesLayout (layout);
        processor.prepareToPlay (sorvil::bench::sampleRate, blockSize);

        editor.reset (processor.createEditor());
        if (largest)
        {
            const auto* limits = editor->getConstrainer();
            editor->setSize (limits->getMaximumWidth(), limits->getMaximumHeight());
        }

        for (auto* child : editor->getChildren())
            if (auto* v = dynamic_cast<sorvil::ui::HeroVisualizer*> (child))
                visualizer = v;

        sorvil::bench::MixedSignal signal;
        juce::AudioBuffer<float> buffer (3, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < 64; ++block)
        {
            signal.nextHostBlock (buffer);
            processor.processBlock (buffer, midi);
            if (block % 8 == 7 && visualizer != nullptr)
                visualizer->pumpAnalyzers();
        }
    }

    ~OpenEditor()
    {
        editor.reset();
        processor.releaseResources();
    }

    static constexpr int blockSize = 512;
    SorvilAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    sorvil::ui::HeroVisualizer* visualizer = nullptr;
};

// One timer tick's repaint: the window repaints the visualizer's area, so the
// editor paints what lies behind it and then the visualizer paints over that.
void visualizerFrameBench (benchmark::State& state, bool largest)
{
    OpenEditor open (largest);
    if (open.visualizer == nullptr)
    {
        state.SkipWithError ("no visualizer in the editor");
        return;
    }

    const auto area = open.visualizer->getBounds();
    juce::Image frame (juce::Image::RGB, area.getWidth(), area.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (frame);
        g.setOrigin (-area.getPosition());
        g.reduceClipRegion (area);
        open.editor->paintEntireComponent (g, true);
        benchmark::ClobberMemory();
    }

    state.counters["width"] = area.getWidth();
    state.counters["height"] = area.getHeight();
    state.counters["editor_width"] = open.editor->getWidth();
}

BENCHMARK (instancesBench)->Name ("Instances/4")->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (visualizerFrameBench, default, false)->Name ("VisualizerFrame/default")->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (visualizerFrameBench, largest, true)->Name ("VisualizerFrame/largest")->Unit (benchmark::kMicrosecond);
} // namespace
