// Cost per sample and channel of the built LV2 plug-in in a host with no JUCE in
// it (the small lilv host the tests use), as a user's host pays it: the format
// wrapper's copies and parameter traffic included. Stereo main with the kick as
// the key, the parameters at their defaults, 48 kHz, blocks 64, 256 and 1024. A
// mono key reaches the stereo sidechain on both its ports, as a host spreads a
// mono send; the stereo key gives each port its own channel.
//
// Each round plays 60 s of material through one block size; the rounds of all
// sizes run interleaved in random order, and the summary gives the fastest round
// (the least disturbed by other work on the machine) and the median. Pin it to a
// quiet core for steady figures: taskset -c 3 build/bin/sorvil-lv2-bench
// --bundle=PATH times another build's Sorvil.lv2 (to compare with).
#include "../BenchMaterial.h"
#include "Lv2Host.h"
#include "TemporaryHome.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using sorvil::bench::Material;
using sorvil::lv2host::Instance;
using sorvil::lv2host::World;

constexpr int mainChannels = 2;
constexpr int blockSizes[] = { 64, 256, 1024 };
constexpr int secondsPerRound = 60;
const char* const defaultRounds = "--benchmark_repetitions=7";
const char* const perSampleCounter = "per_sample_ch";

struct Setup
{
    explicit Setup (const std::string& bundle) : world (bundle) {}

    World world;
    Material material;
};

// Takes --bundle=PATH out of the arguments; the built bundle without it.
std::string takeBundleArgument (std::vector<char*>& args)
{
    const std::string option = "--bundle=";
    std::string bundle = SORVIL_LV2_BUNDLE;
    for (auto it = args.begin(); it != args.end();)
    {
        if (std::string (*it).rfind (option, 0) == 0)
        {
            bundle = std::string (*it).substr (option.size());
            it = args.erase (it);
        }
        else
            ++it;
    }
    return bundle;
}

std::string benchName (bool stereoKey, int blockSize)
{
    return std::string (stereoKey ? "Lv2StereoKey/" : "Lv2/") + std::to_string (blockSize);
}

// One round: 60 s of the material, block by block, on the host's own buffers.
void lv2Bench (benchmark::State& state, Setup& setup, Instance& instance, bool stereoKey)
{
    const int blockSize = instance.getBlockSize();
    const auto& m = setup.material;
    std::vector<std::vector<float>> outputs (instance.numAudioOutputs(), std::vector<float> ((size_t) blockSize));
    std::vector<float*> outputPointers;
    for (auto& output : outputs)
        outputPointers.push_back (output.data());
    std::vector<const float*> inputs (instance.numAudioInputs());
    if (inputs.size() != 4 || outputs.size() != (size_t) mainChannels)
    {
        state.SkipWithError ("expected stereo main in and out and a stereo sidechain");
        return;
    }

    size_t position = 0;
    for (auto _ : state)
    {
        inputs[0] = m.bass[0].data() + position;
        inputs[1] = m.bass[1].data() + position;
        inputs[2] = m.kick[0].data() + position;
        inputs[3] = m.kick[stereoKey ? 1 : 0].data() + position;
        instance.run (inputs.data(), outputPointers.data(), blockSize);
        benchmark::DoNotOptimize (outputPointers[0]);
        benchmark::ClobberMemory();
        position = (position + (size_t) blockSize) % (size_t) Material::length;
    }
    state.counters[perSampleCounter] = benchmark::Counter (
        (double) blockSize * mainChannels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Prints the console table, then the fastest and the median round per block size.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const auto counter = run.counters.find (perSampleCounter);
            if (run.run_type == Run::RT_Aggregate && ! run.error_occurred && counter != run.counters.end())
                figures[run.run_name.function_name][run.aggregate_name] = counter->second.value * 1.0e9;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto& out = GetOutputStream();
        out << "\nns per sample and channel in the lilv host (stereo main, 48 kHz, defaults), fastest / median round\n"
            << std::left << std::setw (7) << "block" << std::right << std::setw (20) << "mono key" << std::setw (20)
            << "stereo key" << "\n"
            << std::fixed << std::setprecision (2);
        for (int blockSize : blockSizes)
        {
            out << std::left << std::setw (7) << blockSize << std::right;
            for (bool stereoKey : { false, true })
            {
                const std::string pair = format (benchName (stereoKey, blockSize), "min") + " / "
                                         + format (benchName (stereoKey, blockSize), "median");
                out << std::setw (20) << pair;
            }
            out << "\n";
        }
    }

private:
    std::string format (const std::string& name, const std::string& statistic) const
    {
        const auto byName = figures.find (name);
        if (byName == figures.end() || byName->second.count (statistic) == 0)
            return "-";
        std::ostringstream text;
        text << std::fixed << std::setprecision (2) << byName->second.at (statistic);
        return text.str();
    }

    std::map<std::string, std::map<std::string, double>> figures;
};
} // namespace

int main (int argc, char** argv)
{
    // Out of the real home.
    const sorvil::lv2host::TemporaryHome home ("sorvil-lv2-bench-home");
    if (! home.isValid())
        return 1;

    // Rounds interleaved at random by default; arguments given override these.
    std::vector<char*> args { argv[0], const_cast<char*> (defaultRounds),
                              const_cast<char*> ("--benchmark_enable_random_interleaving=true"),
                              const_cast<char*> ("--benchmark_report_aggregates_only=true") };
    args.insert (args.end(), argv + 1, argv + argc);
    const auto bundle = takeBundleArgument (args);
    int argCount = (int) args.size();
    benchmark::Initialize (&argCount, args.data());
    if (benchmark::ReportUnrecognizedArguments (argCount, args.data()))
        return 1;

    int result = 0;
    {
        auto setup = std::make_unique<Setup> (bundle);
        if (setup->world.plugin() == nullptr)
        {
            std::cerr << "no plug-in " SORVIL_LV2_URI " in " << bundle << "\n";
            result = 1;
        }
        else
        {
            // One instance per benchmark, kept across its rounds as a host plays on.
            std::vector<std::unique_ptr<Instance>> instances;
            for (int blockSize : blockSizes)
                for (bool stereoKey : { false, true })
                {
                    instances.push_back (std::make_unique<Instance> (setup->world, false, blockSize));
                    benchmark::RegisterBenchmark (benchName (stereoKey, blockSize).c_str(), lv2Bench, std::ref (*setup),
                                                  std::ref (*instances.back()), stereoKey)
                        ->Iterations (secondsPerRound * (int) sorvil::bench::sampleRate / blockSize)
                        ->ComputeStatistics ("min", [] (const std::vector<double>& v) {
                            return *std::min_element (v.begin(), v.end());
                        });
                }

            SummaryReporter reporter;
            benchmark::RunSpecifiedBenchmarks (&reporter);
        }
        benchmark::Shutdown();
    }
    return result;
}
