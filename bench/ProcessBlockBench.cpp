// Cost per sample and channel of the ducking engine and of the whole processBlock
// (stereo main, mono key, 48 kHz), beside the filters the design cannot avoid: the
// crossover and the three key filters per channel, run alone on the same signal,
// channel by channel; and, as "one pass", the filter work the engine does for a
// mono key (one key chain, both crossovers) in the one loop it runs them in. The
// engine also runs with a stereo key. A summary after the run gives the ratios to
// the filters and the block-size spread.

#include "BenchHost.h"
#include "BenchSignal.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <string>

namespace
{
using sorvil::bench::MixedSignal;
using sorvil::bench::sampleRate;

constexpr int mainChannels = 2;
constexpr int blockSizes[] = { 64, 256, 1024 };
constexpr const char* characterNames[] = { "Clean", "Opto", "FET" };
constexpr float focusHz = 100.0f; // the parameter defaults
constexpr float scHpfHz = 30.0f;
constexpr float scLpfHz = 1500.0f;
const char* const perSampleCounter = "per_sample_ch";

// Seconds per sample and channel (shown as e.g. "25.1ns").
void countSamples (benchmark::State& state, int blockSize)
{
    state.counters[perSampleCounter] = benchmark::Counter (
        (double) blockSize * mainChannels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

sorvil::SorvilEngine::Params engineParams (int character)
{
    sorvil::SorvilEngine::Params p;
    p.character = character;
    p.focusHz = focusHz;
    p.scHpfHz = scHpfHz;
    p.scLpfHz = scLpfHz;
    return p;
}

// The engine as processBlock drives it: params, updateCoeffs, process.
void engineBench (benchmark::State& state, int character, int blockSize, int keyChannels)
{
    MixedSignal signal;
    sorvil::SorvilEngine engine;
    engine.params = engineParams (character);
    engine.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> main (mainChannels, blockSize);
    juce::AudioBuffer<float> key;

    for (auto _ : state)
    {
        signal.nextBlock (main, key, keyChannels);
        engine.params = engineParams (character);
        engine.updateCoeffs();
        engine.process (main, &key);
        benchmark::DoNotOptimize (main.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    countSamples (state, blockSize);
}

// The filters the design cannot avoid, with the framework classes the engine uses:
// per channel, the crossover and the key chain.
struct Filters
{
    explicit Filters (int blockSize)
    {
        const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockSize, 1 };
        for (int ch = 0; ch < mainChannels; ++ch)
        {
            splitters[ch].prepare (spec);
            keyLowpass[ch].prepare (spec);
            highpass[ch].prepare (spec);
            lowpass[ch].prepare (spec);
            keyLowpass[ch].setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
            highpass[ch].setType (juce::dsp::StateVariableTPTFilterType::highpass);
            lowpass[ch].setType (juce::dsp::StateVariableTPTFilterType::lowpass);
            splitters[ch].setCutoffFrequency (focusHz);
            keyLowpass[ch].setCutoffFrequency (focusHz);
            highpass[ch].setCutoffFrequency (scHpfHz);
            lowpass[ch].setCutoffFrequency (scLpfHz);
        }
    }

    float key (int ch, float x)
    {
        return lowpass[ch].processSample (0, highpass[ch].processSample (0, keyLowpass[ch].processSample (0, x)));
    }

    juce::dsp::LinkwitzRileyFilter<float> splitters[mainChannels], keyLowpass[mainChannels];
    juce::dsp::StateVariableTPTFilter<float> highpass[mainChannels], lowpass[mainChannels];
};

// The filters alone, channel by channel, each with its own key chain.
void filtersBench (benchmark::State& state, int blockSize)
{
    MixedSignal signal;
    Filters filters (blockSize);
    juce::AudioBuffer<float> main (mainChannels, blockSize), low (mainChannels, blockSize),
        high (mainChannels, blockSize), keyOut (mainChannels, blockSize);
    juce::AudioBuffer<float> key;

    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;
        signal.nextBlock (main, key);
        for (int ch = 0; ch < mainChannels; ++ch)
        {
            const auto* in = main.getReadPointer (ch);
            const auto* k = key.getReadPointer (0);
            auto* lo = low.getWritePointer (ch);
            auto* hi = high.getWritePointer (ch);
            auto* ko = keyOut.getWritePointer (ch);
            for (int i = 0; i < blockSize; ++i)
                ko[i] = filters.key (ch, k[i]);
            for (int i = 0; i < blockSize; ++i)
                filters.splitters[ch].processSample (0, in[i], lo[i], hi[i]);
        }
        benchmark::DoNotOptimize (low.getReadPointer (0));
        benchmark::DoNotOptimize (keyOut.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    countSamples (state, blockSize);
}

// The filter work the engine does for a mono key, in one loop as it runs it: one
// key chain and both crossovers inside each sample.
void onePassBench (benchmark::State& state, int blockSize)
{
    MixedSignal signal;
    Filters filters (blockSize);
    juce::AudioBuffer<float> main (mainChannels, blockSize), low (mainChannels, blockSize),
        high (mainChannels, blockSize), keyOut (1, blockSize);
    juce::AudioBuffer<float> key;

    for (auto _ : state)
    {
        juce::ScopedNoDenormals noDenormals;
        signal.nextBlock (main, key);
        const auto* k = key.getReadPointer (0);
        auto* ko = keyOut.getWritePointer (0);
        for (int i = 0; i < blockSize; ++i)
        {
            ko[i] = filters.key (0, k[i]);
            for (int ch = 0; ch < mainChannels; ++ch)
                filters.splitters[ch].processSample (0, main.getSample (ch, i), low.getWritePointer (ch)[i],
                                                     high.getWritePointer (ch)[i]);
        }
        benchmark::DoNotOptimize (low.getReadPointer (0));
        benchmark::DoNotOptimize (keyOut.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    countSamples (state, blockSize);
}

// The whole block processing as a host drives it, stereo main plus mono key.
void processBlockBench (benchmark::State& state, int character, int blockSize)
{
    MixedSignal signal;
    SorvilAudioProcessor processor;
    auto* characterParameter = processor.apvts.getParameter ("character");
    characterParameter->setValueNotifyingHost (characterParameter->convertTo0to1 ((float) character));
    if (! sorvil::bench::prepareAsHost (processor, blockSize))
    {
        state.SkipWithError ("stereo main with a mono key refused");
        return;
    }

    juce::AudioBuffer<float> buffer (mainChannels + 1, blockSize);
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        signal.nextHostBlock (buffer);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    countSamples (state, blockSize);
}

std::string engineName (const char* kind, int character, int blockSize)
{
    return std::string (kind) + "/" + characterNames[character] + "/" + std::to_string (blockSize);
}

std::string filtersName (int blockSize) { return "Filters/" + std::to_string (blockSize); }
std::string onePassName (int blockSize) { return "FiltersOnePass/" + std::to_string (blockSize); }

// Prints the console table, then engine/filters per block size and character.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            // Single runs, or the median of repeated ones.
            const bool wanted = run.run_type == Run::RT_Iteration ? run.repetitions <= 1 : run.aggregate_name == "median";
            const auto counter = run.counters.find (perSampleCounter);
            if (wanted && ! run.error_occurred && counter != run.counters.end())
                secondsPerSample[run.run_name.function_name] = counter->second.value;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto& out = GetOutputStream();
        out << "\nns per sample and channel (stereo main, mono key, 48 kHz)\n"
            << std::left << std::setw (7) << "block" << std::setw (7) << "char" << std::right << std::setw (10)
            << "filters" << std::setw (10) << "one pass" << std::setw (10) << "engine" << std::setw (16)
            << "engine/filters" << std::setw (14)
            << "processBlock" << std::setw (12) << "pb/filters" << std::setw (20) << "stereo key/filters" << "\n"
            << std::fixed << std::setprecision (2);

        for (int blockSize : blockSizes)
            for (int c = 0; c < 3; ++c)
            {
                const double filters = lookUp (filtersName (blockSize));
                const double onePass = lookUp (onePassName (blockSize));
                const double engine = lookUp (engineName ("Engine", c, blockSize));
                const double block = lookUp (engineName ("ProcessBlock", c, blockSize));
                const double stereoKey = lookUp (engineName ("EngineStereoKey", c, blockSize));
                if (std::isnan (engine) && std::isnan (block))
                    continue; // filtered out of this run
                out << std::left << std::setw (7) << blockSize << std::setw (7) << characterNames[c] << std::right
                    << std::setw (10) << filters << std::setw (10) << onePass << std::setw (10) << engine
                    << std::setw (16) << engine / filters
                    << std::setw (14) << block << std::setw (12) << block / filters << std::setw (20)
                    << stereoKey / filters << "\n";
            }

        out << "\nengine cost per sample, block 64 / block 1024\n";
        for (int c = 0; c < 3; ++c)
            out << "  " << std::left << std::setw (9) << characterNames[c]
                << lookUp (engineName ("Engine", c, 64)) / lookUp (engineName ("Engine", c, 1024)) << "\n";
        out << "  " << std::setw (9) << "filters" << lookUp (filtersName (64)) / lookUp (filtersName (1024)) << "\n";
    }

private:
    double lookUp (const std::string& name) const
    {
        const auto it = secondsPerSample.find (name);
        return it != secondsPerSample.end() ? it->second * 1.0e9 : std::numeric_limits<double>::quiet_NaN();
    }

    std::map<std::string, double> secondsPerSample;
};

// The share of samples in which the engine ducks the mixed signal.
double duckingShare (int character)
{
    MixedSignal signal;
    sorvil::SorvilEngine engine;
    engine.params = engineParams (character);
    engine.prepare (sampleRate, 1);
    juce::AudioBuffer<float> main (mainChannels, 1);
    juce::AudioBuffer<float> key;
    const int total = signal.bass.getNumSamples();
    int ducked = 0;
    for (int i = 0; i < total; ++i)
    {
        signal.nextBlock (main, key);
        engine.updateCoeffs();
        engine.process (main, &key);
        ducked += engine.gainReductionDb.load() > 0.0f ? 1 : 0;
    }
    return (double) ducked / total;
}
} // namespace

int main (int argc, char** argv)
{
    // The processor creates its preset folder under HOME: keep it out of the real one.
    char pattern[] = "/tmp/sorvil-bench-home-XXXXXX";
    const char* home = mkdtemp (pattern);
    if (home != nullptr)
        setenv ("HOME", home, 1);

    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    for (int blockSize : blockSizes)
    {
        benchmark::RegisterBenchmark (filtersName (blockSize).c_str(), filtersBench, blockSize);
        benchmark::RegisterBenchmark (onePassName (blockSize).c_str(), onePassBench, blockSize);
        for (int c = 0; c < 3; ++c)
        {
            benchmark::RegisterBenchmark (engineName ("Engine", c, blockSize).c_str(), engineBench, c, blockSize, 1);
            // A stereo key needs both key chains: the per-channel filters all run.
            benchmark::RegisterBenchmark (engineName ("EngineStereoKey", c, blockSize).c_str(), engineBench, c,
                                          blockSize, 2);
            benchmark::RegisterBenchmark (engineName ("ProcessBlock", c, blockSize).c_str(), processBlockBench, c,
                                          blockSize);
        }
    }

    std::cout << "ducking active on";
    for (int c = 0; c < 3; ++c)
        std::cout << " " << characterNames[c] << " " << std::lround (100.0 * duckingShare (c)) << " %";
    std::cout << " of the samples\n";

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    if (home != nullptr)
        juce::File (home).deleteRecursively();
    return 0;
}
