#include "RenderStream.h"

#include "host/HostStandIn.h"

#include <chrono>

namespace sorvil::render
{
namespace
{
// The pre-roll's blocks. A fresh processor fades its gains in over 20 ms, sample
// by sample, and glides its crossover from 90 Hz to the focus by a quarter of the
// way per block: the shortest blocks bring it there soonest, and the same
// pre-roll at every block size leaves the same state.
constexpr int preRollBlockSize = 1;
// The glide comes to rest within about 60 blocks and the gains after 20 ms; this
// only bounds the loop.
constexpr double longestPreRollSeconds = 1.0;

// What the render takes off the output's start: the lookahead the processor has
// applied. Its reported latency may reach a host only later, from another thread.
int compensatedLatency (const SorvilAudioProcessor& processor)
{
    return processor.getLatencyInUse();
}

host::Sidechain sidechainFor (int keyChannels)
{
    if (keyChannels <= 0)
        return host::Sidechain::disabled;
    return keyChannels >= 2 ? host::Sidechain::stereo : host::Sidechain::mono;
}

void applyPresetAndSettings (host::HostStandIn& host, const PresetChoice& preset,
                             const std::vector<ParameterSetting>& settings)
{
    auto& presets = host.processor().presetManager;
    if (preset.factoryIndex >= 0)
        presets.loadFactoryPreset (preset.factoryIndex);
    if (preset.fileContents.isValid())
        presets.applyPreset (preset.fileContents, PresetManager::presetNameOf (preset.file));
    for (const auto& s : settings)
        host.setParameter (s.id, s.value);
}

// Silence until the processor has reached its settings, as a host's pre-roll
// would, so the file is rendered at them from its first sample. Silence leaves the
// filters and the envelopes at rest.
void preRoll (host::HostStandIn& host, juce::AudioBuffer<float>& block, double sampleRate)
{
    block.clear();
    juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), block.getNumChannels(), preRollBlockSize);
    const auto longest = (juce::int64) (longestPreRollSeconds * sampleRate);
    juce::int64 done = 0;
    do
    {
        host.processBlock (view, nullptr);
        done += preRollBlockSize;
    } while (! host.processor().hasReachedSettings() && done < longest);
}
} // namespace

std::optional<Report> renderStream (const StreamLayout& layout, const PresetChoice& preset,
                                    const std::vector<ParameterSetting>& settings, AudioSource& main, AudioSource* key,
                                    AudioSink& out, Failure& failure)
{
    const bool hasKey = key != nullptr && layout.keyChannels > 0;
    host::Setup setup;
    setup.sampleRate = layout.sampleRate;
    setup.maxBlockSize = layout.blockSize;
    setup.mainChannels = layout.mainChannels;
    setup.sidechain = sidechainFor (hasKey ? layout.keyChannels : 0);
    setup.realtime = false;
    host::HostStandIn host (setup);
    applyPresetAndSettings (host, preset, settings);

    juce::AudioBuffer<float> mainBlock (layout.mainChannels, layout.blockSize);
    juce::AudioBuffer<float> keyBlock (juce::jmax (1, layout.keyChannels), layout.blockSize);
    preRoll (host, mainBlock, layout.sampleRate);

    Report report;
    report.latencySamples = compensatedLatency (host.processor());
    report.sampleRate = layout.sampleRate;
    report.durationSeconds = (double) layout.length / layout.sampleRate;

    // Output sample i is input sample i - latency: the stream runs a latency longer
    // than the audio and drops that much from its start.
    const auto started = std::chrono::steady_clock::now();
    const juce::int64 total = layout.length + report.latencySamples;
    for (juce::int64 start = 0; start < total; start += layout.blockSize)
    {
        const int n = (int) juce::jmin ((juce::int64) layout.blockSize, total - start);
        if (! main.read (mainBlock, n, failure) || (hasKey && ! key->read (keyBlock, n, failure)))
            return std::nullopt;

        juce::AudioBuffer<float> mainView (mainBlock.getArrayOfWritePointers(), layout.mainChannels, n);
        juce::AudioBuffer<float> keyView (keyBlock.getArrayOfWritePointers(), keyBlock.getNumChannels(), n);
        host.processBlock (mainView, hasKey ? &keyView : nullptr);
        report.maxGainReductionDb = juce::jmax (report.maxGainReductionDb,
                                                host.processor().engine.gainReductionDb.load());

        const int dropped = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, report.latencySamples - start);
        if (dropped < n && ! out.write (mainBlock, dropped, n - dropped, failure))
            return std::nullopt;
    }

    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    report.realTimeFactor = report.durationSeconds > 0.0 ? elapsed / report.durationSeconds : 0.0;
    return report;
}
} // namespace sorvil::render
