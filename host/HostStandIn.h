#pragma once

#include "processor/PluginProcessor.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A small headless host of our own. It drives the processor the way a plug-in
// host and its format client do: a description-only instance at registration,
// the layouts a host offers, preparation and re-preparation, host bypass,
// latency reports, a real audio thread beside the message thread, MIDI into the
// blocks and the state chunk sequence.
namespace sorvil::host
{
enum class Sidechain
{
    disabled, // no channels: how an instance starts, until the host connects a key
    mono,
    stereo // offered by LV2 and VST3 hosts
};

// Which thread a callback from the processor came from.
enum class ThreadKind
{
    audio,   // inside one of the host's block calls (its audio thread, or a test thread playing it)
    message, // the framework's message thread
    other
};

// What the processor told the host about one parameter: a change gesture's begin
// or end, or a new value.
struct ParameterEvent
{
    enum class Kind
    {
        gestureBegin,
        change,
        gestureEnd
    };

    Kind kind = Kind::change;
    int index = -1;     // the parameter's index
    float value = 0.0f; // normalised; changes only
};

struct LatencyChange
{
    int samples = 0;
    ThreadKind thread = ThreadKind::other;
    // From the end of the block that first applied this latency to the report;
    // negative when no block applied it.
    double msAfterBlock = -1.0;
};

juce::AudioProcessor::BusesLayout makeLayout (int mainChannels, Sidechain sidechain);

// Every layout a host offers: main mono or stereo (the same in and out), each with
// the sidechain disabled, mono or stereo.
std::vector<juce::AudioProcessor::BusesLayout> offeredLayouts();

// What a host reads from the instance it builds only for the plug-in's description.
struct Description
{
    juce::String name;
    juce::StringArray inputBusNames;
    juce::StringArray outputBusNames;
    juce::StringArray parameterIds;
    juce::StringArray parameterNames;
    bool acceptsMidi = false;
    bool producesMidi = false;
    int latencySamples = -1;
    std::vector<juce::AudioProcessor::BusesLayout> supportedLayouts; // those of offeredLayouts() it accepts
};

struct Setup
{
    double sampleRate = 48000.0;
    int maxBlockSize = 512;
    int mainChannels = 2;              // 1 or 2
    Sidechain sidechain = Sidechain::mono;
    bool prepare = true;               // false: constructed only, as before the host initialises it
    bool realtime = true;              // false: offline rendering (setNonRealtime)
};

// The chunk sequence of the host's format client: two gets, a set with the
// second chunk, then every parameter's value read back.
struct StateExchange
{
    juce::MemoryBlock first;
    juce::MemoryBlock second;
    std::vector<float> valuesAfterRestore; // normalised, in parameter index order
};

struct AudioThreadOptions
{
    int blockSize = 0;        // 0: the prepared maximum
    bool realTimePace = true; // sleep one block's duration between blocks, as a sound card would
};

class HostStandIn : private juce::AudioProcessorListener
{
public:
    // Builds an instance only to read its description and deletes it unprepared.
    static Description describe();

    // Creates the instance through the plug-in's factory function. With
    // setup.prepare it starts as a host does: the sidechain disabled, prepared,
    // then (unless setup.sidechain is disabled) the key connected, which
    // re-prepares.
    explicit HostStandIn (Setup setup = {});
    ~HostStandIn() override;

    SorvilAudioProcessor& processor() noexcept { return *plugin; }

    //==============================================================================
    // Lifecycle. Host's thread (any thread but a running audio thread's); each waits
    // for the audio thread's current block and keeps it out while it runs.
    void prepare (double sampleRate, int maxBlockSize);
    void release();                            // releaseResources
    void connectSidechain (Sidechain sidechain); // releaseResources, new layout, prepareToPlay
    void disconnectSidechain() { connectSidechain (Sidechain::disabled); }
    bool setMainChannels (int channels);       // as above, for the main buses; false when refused
    bool applyLayout (const juce::AudioProcessor::BusesLayout& layout); // false when refused

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    int getMainChannels() const;
    int getSidechainChannels() const;
    int getPrepareCount() const noexcept { return prepareCount.load(); }

    //==============================================================================
    // Parameters, set the way host automation sets them (without echo to the host).
    juce::RangedAudioParameter& parameter (juce::StringRef id) const;
    void setParameter (juce::StringRef id, float plainValue);
    void setParameterNormalised (juce::StringRef id, float normalised); // passed on unchecked, NaN included
    float getParameter (juce::StringRef id) const;                      // plain value
    float getRawValue (juce::StringRef id) const;                       // the processor's raw atomic

    // Changes the processor reported to the host (editor, presets, MIDI controllers).
    int getParameterChangeCount (int index) const;
    float getLastReportedValue (int index) const; // normalised

    // Those changes and the change gestures around them, in the order the host
    // heard them (the first 4096 since the last clear).
    std::vector<ParameterEvent> getParameterEvents() const;
    void clearParameterEvents() noexcept { parameterEventCount = 0; }

    //==============================================================================
    // Host bypass: while on, blocks go to processBlockBypassed. Any thread.
    void setHostBypassed (bool shouldBeBypassed) noexcept { hostBypassed = shouldBeBypassed; }
    bool isHostBypassed() const noexcept { return hostBypassed; }

    //==============================================================================
    // One host block on the calling thread, which plays the audio thread for the
    // call. `main` (the main bus's channels) is processed in place; `key` feeds the
    // sidechain (channel c from key channel min(c, K - 1); missing samples are
    // silence); `midi` is added to the block's MIDI together with queued events.
    // A block larger than the prepared maximum re-prepares first, on this thread,
    // as a format client does.
    void processBlock (juce::AudioBuffer<float>& main,
                       const juce::AudioBuffer<float>* key = nullptr,
                       const juce::MidiBuffer* midi = nullptr);

    // A whole signal in blocks of blockSize (0: the prepared maximum); the last
    // block may be shorter.
    void processSignal (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* key, int blockSize = 0);

    // MIDI for the next block, from one producer thread at a time; lock-free.
    // Short messages only (at most 3 bytes); false when the queue is full.
    bool queueMidi (const juce::MidiMessage& message, int sampleOffset = 0);

    //==============================================================================
    // The host's own audio thread. The source fills each block's inputs (main with
    // the main bus's channels, key with 2 channels, both cleared beforehand) and the
    // sink sees each processed block; both run on the audio thread.
    using BlockSource = std::function<void (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& key, juce::int64 position)>;
    using BlockSink = std::function<void (const juce::AudioBuffer<float>& main, juce::int64 position)>;

    void startAudioThread (BlockSource source = {}, BlockSink sink = {}, AudioThreadOptions options = {});
    void stopAudioThread();
    bool isAudioThreadRunning() const noexcept { return audioThread.joinable(); }
    // The audio thread's next blocks; larger than the prepared maximum makes it re-prepare.
    void setAudioBlockSize (int blockSize) noexcept { audioBlockSize = blockSize; }
    juce::int64 getBlocksProcessed() const noexcept { return blocksProcessed.load(); }
    // Runs the message loop until `count` more blocks than now were processed.
    bool waitForBlocks (juce::int64 count, int timeoutMs = 10000);

    //==============================================================================
    // State chunk. Host's thread.
    juce::MemoryBlock getState();
    std::vector<float> setState (const juce::MemoryBlock& chunk); // then reads every value back
    StateExchange exchangeState();

    //==============================================================================
    // Latency changes the processor reported, in order, with the reporting thread.
    // The processor reports from the message thread: run its loop to hear of them.
    std::vector<LatencyChange> getLatencyChanges() const;
    void clearLatencyChanges() noexcept { latencyCount = 0; }
    int getReportedLatency() const { return plugin->getLatencySamples(); }
    // What the audio path applies now, reported or not yet (an offline render has
    // no message loop running and compensates this).
    int getLatencyInUse() const noexcept { return plugin->getLatencyInUse(); }

    //==============================================================================
    // The editor, as a host opens and closes it (message thread). The host closes
    // it before deleting the processor.
    juce::AudioProcessorEditor* openEditor();
    void closeEditor();
    juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    void logParameterEvent (ParameterEvent::Kind kind, int index, float value) noexcept;

    void prepareLocked (double newSampleRate, int newMaxBlockSize);
    bool changeLayoutLocked (const juce::AudioProcessor::BusesLayout& layout);
    void runBlockLocked (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* key, const juce::MidiBuffer* midi);
    void audioThreadLoop (BlockSource source, BlockSink sink, bool realTimePace);

    struct QueuedMidi
    {
        juce::uint8 bytes[3] {};
        int size = 0;
        int sampleOffset = 0;
    };

    static constexpr int midiQueueSize = 1024;
    static constexpr int maxLatencyChanges = 1024;
    static constexpr int maxParameterEvents = 4096;

    std::unique_ptr<SorvilAudioProcessor> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    // Keeps preparation, layout changes and state calls apart from the blocks, as a
    // host's own callback lock does.
    mutable std::mutex callbackLock;

    double sampleRate = 0.0;
    int maxBlockSize = 0;
    bool prepared = false;
    std::atomic<int> prepareCount { 0 };
    std::atomic<bool> hostBypassed { false };

    juce::AudioBuffer<float> ioBuffer; // main channels, then sidechain channels
    juce::MidiBuffer blockMidi;

    juce::AbstractFifo midiFifo { midiQueueSize };
    std::array<QueuedMidi, midiQueueSize> midiQueue {};

    std::array<LatencyChange, maxLatencyChanges> latencyLog {};
    std::atomic<int> latencyCount { 0 };
    // The latency the last block left in use, and when a block last changed it.
    std::atomic<int> latencyAfterLastBlock { 0 };
    std::atomic<juce::int64> latencyChangedAtNs { -1 };
    std::atomic<juce::int64> lastBlockStartNs { -1 };

    std::array<ParameterEvent, maxParameterEvents> parameterEvents {};
    std::atomic<int> parameterEventCount { 0 };

    int numParameters = 0; // kept, as the listener may run while the instance goes
    std::unique_ptr<std::atomic<int>[]> changeCounts;
    std::unique_ptr<std::atomic<float>[]> lastReported;

    std::thread audioThread;
    std::atomic<bool> audioRunning { false };
    std::atomic<int> audioBlockSize { 0 };
    std::atomic<juce::int64> blocksProcessed { 0 };

    JUCE_DECLARE_NON_COPYABLE (HostStandIn)
};
} // namespace sorvil::host
