/*
 * Hosts one plug-in instance in-process the way a format wrapper would: it creates it, sets bus
 * layouts, prepares it, runs blocks and records what it reports. Block processing, preparation and
 * layout changes all take callbackLock. runBlockLocked copies main and key audio into one ioBuffer
 * ordered main channels then sidechain channels, merges caller MIDI with a lock-free queue, runs
 * the plug-in and copies the main channels back. An optional audio thread drives the same path
 * from a source and sink, paced to real time or free-running. Listener callbacks log parameter
 * changes, gestures and latency changes into fixed arrays behind atomic counters, without locks or
 * allocation.
 */
#include "HostStandIn.h"
#include "MessageLoop.h"

#include "processor/TimerTeardown.h"

#include <chrono>

// The framework's plug-in factory, defined with the plug-in itself.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace sorvil::host
{
namespace
{
// Set while the current thread is inside one of the host's block calls.
thread_local bool inAudioCallback = false;
// Set while the current thread applies host automation, so its echo is not
// counted as a change the plug-in reported.
thread_local bool applyingAutomation = false;

struct ScopedFlag
{
    // The previous value is restored, so a nested scope leaves an outer scope's flag set.
    explicit ScopedFlag (bool& f) : flag (f), previous (f) { flag = true; }
    ~ScopedFlag() { flag = previous; }
    bool& flag;
    bool previous;
};

juce::AudioChannelSet channelSetFor (Sidechain s)
{
    switch (s)
    {
        case Sidechain::mono: return juce::AudioChannelSet::mono();
        case Sidechain::stereo: return juce::AudioChannelSet::stereo();
        case Sidechain::disabled: break;
    }
    return juce::AudioChannelSet::disabled();
}

juce::AudioChannelSet mainSetFor (int channels)
{
    // Any count other than 1 gives stereo; setMainChannels refuses counts outside 1 to 2.
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

std::unique_ptr<SorvilAudioProcessor> createInstance()
{
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    auto* sorvil = dynamic_cast<SorvilAudioProcessor*> (created.get());
    jassert (sorvil != nullptr);
    // Released only after the cast, so the instance has one owner throughout.
    created.release();
    return std::unique_ptr<SorvilAudioProcessor> (sorvil);
}

juce::int64 steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

ThreadKind currentThreadKind()
{
    // Checked first, so a block run on the message thread counts as audio.
    if (inAudioCallback)
        return ThreadKind::audio;
    if (juce::MessageManager::existsAndIsCurrentThread())
        return ThreadKind::message;
    return ThreadKind::other;
}
} // namespace

// Bus 0 is the main input and output with the same width; input bus 1 is the sidechain.
juce::AudioProcessor::BusesLayout makeLayout (int mainChannels, Sidechain sidechain)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (mainSetFor (mainChannels));
    layout.inputBuses.add (channelSetFor (sidechain));
    layout.outputBuses.add (mainSetFor (mainChannels));
    return layout;
}

std::vector<juce::AudioProcessor::BusesLayout> offeredLayouts()
{
    std::vector<juce::AudioProcessor::BusesLayout> layouts;
    // Six layouts: mono or stereo main, each with no, mono or stereo sidechain.
    for (int main : { 1, 2 })
        for (auto sc : { Sidechain::disabled, Sidechain::mono, Sidechain::stereo })
            layouts.push_back (makeLayout (main, sc));
    return layouts;
}

Description HostStandIn::describe()
{
    // A separate instance, destroyed on return, so describing never touches a hosted plug-in.
    auto instance = createInstance();
    Description d;
    d.name = instance->getName();
    for (int i = 0; i < instance->getBusCount (true); ++i)
        d.inputBusNames.add (instance->getBus (true, i)->getName());
    for (int i = 0; i < instance->getBusCount (false); ++i)
        d.outputBusNames.add (instance->getBus (false, i)->getName());
    for (auto* p : instance->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        d.parameterIds.add (ranged != nullptr ? ranged->getParameterID() : juce::String());
        d.parameterNames.add (p->getName (1024));
    }
    d.acceptsMidi = instance->acceptsMidi();
    d.producesMidi = instance->producesMidi();
    d.latencySamples = instance->getLatencySamples();
    for (const auto& layout : offeredLayouts())
        if (instance->checkBusesLayoutSupported (layout))
            d.supportedLayouts.push_back (layout);
    return d;
}

HostStandIn::HostStandIn (Setup setup) : plugin (createInstance())
{
    numParameters = plugin->getParameters().size();
    // Sized once from the parameter count; callback indices outside it are ignored.
    changeCounts.reset (new std::atomic<int>[(size_t) numParameters]);
    lastReported.reset (new std::atomic<float>[(size_t) numParameters]);
    for (int i = 0; i < numParameters; ++i)
    {
        changeCounts[(size_t) i] = 0;
        lastReported[(size_t) i] = 0.0f;
    }
    // Reserves MIDI storage up front so blocks with modest MIDI need no allocation.
    blockMidi.ensureSize (4096);
    plugin->addListener (this);
    plugin->setNonRealtime (! setup.realtime);

    // The sidechain starts disabled and is connected only after preparing; without preparing, rate
    // and size are only stored and the first block prepares.
    const bool accepted = applyLayout (makeLayout (setup.mainChannels, Sidechain::disabled));
    jassert (accepted);
    juce::ignoreUnused (accepted);

    if (setup.prepare)
    {
        prepare (setup.sampleRate, setup.maxBlockSize);
        if (setup.sidechain != Sidechain::disabled)
            connectSidechain (setup.sidechain);
    }
    else
    {
        sampleRate = setup.sampleRate;
        maxBlockSize = setup.maxBlockSize;
    }
}

HostStandIn::~HostStandIn()
{
    // The audio thread is stopped first so no block runs during teardown, and the editor goes
    // before the processor.
    stopAudioThread();
    closeEditor();
    // The framework reads its listener list unlocked while a parameter notifies, so
    // a host on another thread takes its listener off while the message thread,
    // where the instance's timers set parameters, waits between messages.
    TimerTeardown teardown;
    teardown.hold();
    plugin->removeListener (this);
    plugin.reset();
}

//==============================================================================
void HostStandIn::prepare (double newSampleRate, int newMaxBlockSize)
{
    std::lock_guard<std::mutex> lock (callbackLock);
    prepareLocked (newSampleRate, newMaxBlockSize);
}

void HostStandIn::prepareLocked (double newSampleRate, int newMaxBlockSize)
{
    sampleRate = newSampleRate;
    maxBlockSize = juce::jmax (1, newMaxBlockSize);
    // Wide enough for every input and output channel, so the plug-in processes in place.
    ioBuffer.setSize (juce::jmax (plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
                      maxBlockSize);
    plugin->setRateAndBufferSizeDetails (sampleRate, maxBlockSize);
    plugin->prepareToPlay (sampleRate, maxBlockSize);
    prepared = true;
    ++prepareCount;
}

void HostStandIn::release()
{
    std::lock_guard<std::mutex> lock (callbackLock);
    plugin->releaseResources();
}

bool HostStandIn::changeLayoutLocked (const juce::AudioProcessor::BusesLayout& layout)
{
    // An unsupported layout is refused before anything is released. When prepared, resources are
    // released and the plug-in re-prepared around the change, so it never processes unprepared;
    // the result is setBusesLayout's.
    if (! plugin->checkBusesLayoutSupported (layout))
        return false;
    if (prepared)
        plugin->releaseResources();
    const bool applied = plugin->setBusesLayout (layout);
    if (prepared)
        prepareLocked (sampleRate, maxBlockSize);
    return applied;
}

bool HostStandIn::applyLayout (const juce::AudioProcessor::BusesLayout& layout)
{
    std::lock_guard<std::mutex> lock (callbackLock);
    return changeLayoutLocked (layout);
}

void HostStandIn::connectSidechain (Sidechain sidechain)
{
    std::lock_guard<std::mutex> lock (callbackLock);
    auto layout = plugin->getBusesLayout();
    // Only input bus 1 changes; the result is not reported.
    layout.inputBuses.set (1, channelSetFor (sidechain));
    changeLayoutLocked (layout);
}

bool HostStandIn::setMainChannels (int channels)
{
    std::lock_guard<std::mutex> lock (callbackLock);
    auto layout = plugin->getBusesLayout();
    layout.inputBuses.set (0, mainSetFor (channels));
    layout.outputBuses.set (0, mainSetFor (channels));
    // The short-circuit means an out-of-range count returns false without touching the plug-in.
    return channels >= 1 && channels <= 2 && changeLayoutLocked (layout);
}

int HostStandIn::getMainChannels() const { return plugin->getChannelCountOfBus (true, 0); }
// Zero when the sidechain bus is disabled.
int HostStandIn::getSidechainChannels() const { return plugin->getChannelCountOfBus (true, 1); }

//==============================================================================
juce::RangedAudioParameter& HostStandIn::parameter (juce::StringRef id) const
{
    // The id must name a parameter in the plug-in's apvts.
    auto* p = plugin->apvts.getParameter (id);
    jassert (p != nullptr);
    return *p;
}

void HostStandIn::setParameterNormalised (juce::StringRef id, float normalised)
{
    auto& p = parameter (id);
    // Held through the set and notification so this thread's own echo in
    // audioProcessorParameterChanged is not counted.
    ScopedFlag automation (applyingAutomation);
    p.setValue (normalised);
    p.sendValueChangedMessageToListeners (normalised);
}

void HostStandIn::setParameter (juce::StringRef id, float plainValue)
{
    // The plain value goes through the parameter's range to normalised form.
    setParameterNormalised (id, parameter (id).convertTo0to1 (plainValue));
}

float HostStandIn::getParameter (juce::StringRef id) const
{
    auto& p = parameter (id);
    return p.convertFrom0to1 (p.getValue());
}

float HostStandIn::getRawValue (juce::StringRef id) const { return plugin->apvts.getRawParameterValue (id)->load(); }

int HostStandIn::getParameterChangeCount (int index) const
{
    return juce::isPositiveAndBelow (index, numParameters) ? changeCounts[(size_t) index].load() : 0;
}

float HostStandIn::getLastReportedValue (int index) const
{
    return juce::isPositiveAndBelow (index, numParameters) ? lastReported[(size_t) index].load() : 0.0f;
}

//==============================================================================
bool HostStandIn::queueMidi (const juce::MidiMessage& message, int sampleOffset)
{
    // Only one- to three-byte messages fit a queue slot; a full queue also returns false.
    if (message.getRawDataSize() > 3 || message.getRawDataSize() < 1)
        return false;
    int start1, size1, start2, size2;
    midiFifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 < 1)
        return false;
    // A one-slot write gets its index from the first region, or from the second when the ring
    // wraps.
    auto& slot = midiQueue[(size_t) (size1 > 0 ? start1 : start2)];
    slot.size = message.getRawDataSize();
    std::memcpy (slot.bytes, message.getRawData(), (size_t) slot.size);
    // Negative offsets become 0; late ones are clamped to the block's last sample when read.
    slot.sampleOffset = juce::jmax (0, sampleOffset);
    midiFifo.finishedWrite (1);
    return true;
}

void HostStandIn::processBlock (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* key, const juce::MidiBuffer* midi)
{
    std::lock_guard<std::mutex> lock (callbackLock);
    runBlockLocked (main, key, midi);
}

void HostStandIn::runBlockLocked (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* key, const juce::MidiBuffer* midi)
{
    ScopedFlag audio (inAudioCallback);
    // The block's start time, used by audioProcessorChanged when a latency report arrives before
    // this block records it.
    lastBlockStartNs = steadyNanoseconds();
    const int n = main.getNumSamples();

    // A format client re-prepares on the audio thread before a block larger than
    // the prepared maximum.
    if (! prepared || n > maxBlockSize)
        prepareLocked (sampleRate > 0.0 ? sampleRate : 48000.0, juce::jmax (n, maxBlockSize));

    const int mainChannels = getMainChannels();
    const int scChannels = getSidechainChannels();
    jassert (main.getNumChannels() >= mainChannels);

    for (int ch = 0; ch < mainChannels; ++ch)
        ioBuffer.copyFrom (ch, 0, main, ch, 0, n);
    for (int c = 0; c < scChannels; ++c)
    {
        const int dest = mainChannels + c;
        ioBuffer.clear (dest, 0, n);
        // Each sidechain channel is cleared first; the key channel index is clamped to the key's
        // last, so a mono key feeds both sides of a stereo sidechain, and a short key leaves the
        // rest silent.
        if (key != nullptr && key->getNumChannels() > 0)
        {
            const int available = juce::jmin (n, key->getNumSamples());
            ioBuffer.copyFrom (dest, 0, *key, juce::jmin (c, key->getNumChannels() - 1), 0, available);
        }
    }
    // Channels beyond main and sidechain are cleared so the plug-in sees no stale samples.
    for (int ch = mainChannels + scChannels; ch < ioBuffer.getNumChannels(); ++ch)
        ioBuffer.clear (ch, 0, n);

    blockMidi.clear();
    if (midi != nullptr)
        blockMidi.addEvents (*midi, 0, n, 0);
    int start1, size1, start2, size2;
    midiFifo.prepareToRead (midiFifo.getNumReady(), start1, size1, start2, size2);
    for (int i = 0; i < size1 + size2; ++i)
    {
        const auto& m = midiQueue[(size_t) (i < size1 ? start1 + i : start2 + i - size1)];
        blockMidi.addEvent (m.bytes, m.size, juce::jmin (m.sampleOffset, juce::jmax (0, n - 1)));
    }
    midiFifo.finishedRead (size1 + size2);

    // A view of the first n samples, with no allocation.
    juce::AudioBuffer<float> view (ioBuffer.getArrayOfWritePointers(), ioBuffer.getNumChannels(), n);
    if (hostBypassed)
        plugin->processBlockBypassed (view, blockMidi);
    else
        plugin->processBlock (view, blockMidi);

    // Only the main channels go back to the caller.
    for (int ch = 0; ch < mainChannels; ++ch)
        main.copyFrom (ch, 0, ioBuffer, ch, 0, n);

    const int latency = plugin->getLatencyInUse();
    // Records when a block first sees a new latency, for audioProcessorChanged to measure from.
    if (latency != latencyAfterLastBlock.load())
    {
        latencyChangedAtNs = steadyNanoseconds();
        latencyAfterLastBlock = latency;
    }
}

void HostStandIn::processSignal (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* key, int blockSize)
{
    const int total = main.getNumSamples();
    // A non-positive block size means the prepared maximum, at least 1.
    const int step = blockSize > 0 ? blockSize : juce::jmax (1, maxBlockSize);
    juce::AudioBuffer<float> keyBlock;
    for (int start = 0; start < total; start += step)
    {
        const int n = juce::jmin (step, total - start);
        // Points into main at the block's start, so processing writes in place.
        juce::AudioBuffer<float> mainBlock (main.getArrayOfWritePointers(), main.getNumChannels(), start, n);
        if (key != nullptr && key->getNumChannels() > 0 && start < key->getNumSamples())
        {
            // The key copy is zero-padded when the key ends inside the block, and reuses its
            // storage across blocks.
            const int available = juce::jmin (n, key->getNumSamples() - start);
            keyBlock.setSize (key->getNumChannels(), n, false, false, true);
            keyBlock.clear();
            for (int ch = 0; ch < key->getNumChannels(); ++ch)
                keyBlock.copyFrom (ch, 0, *key, ch, start, available);
            processBlock (mainBlock, &keyBlock);
        }
        else
        {
            // Past the key's end the sidechain gets silence.
            processBlock (mainBlock, nullptr);
        }
    }
}

//==============================================================================
void HostStandIn::startAudioThread (BlockSource source, BlockSink sink, AudioThreadOptions options)
{
    stopAudioThread();
    audioBlockSize = options.blockSize;
    audioRunning = true;
    // The source and sink are moved into the thread's closure.
    audioThread = std::thread ([this, source = std::move (source), sink = std::move (sink), pace = options.realTimePace]
                               { audioThreadLoop (source, sink, pace); });
}

void HostStandIn::stopAudioThread()
{
    audioRunning = false;
    if (audioThread.joinable())
        audioThread.join();
}

void HostStandIn::audioThreadLoop (BlockSource source, BlockSink sink, bool realTimePace)
{
    juce::AudioBuffer<float> main;
    juce::AudioBuffer<float> key;
    juce::int64 position = 0;
    auto next = std::chrono::steady_clock::now();

    while (audioRunning)
    {
        std::chrono::microseconds blockDuration { 0 };
        int n = 0;
        {
            // The layout, rate and maximum may change between blocks (on the message
            // thread), never during one.
            std::lock_guard<std::mutex> lock (callbackLock);
            // Re-read each block, so a new size takes effect at the next block.
            const int requested = audioBlockSize.load();
            n = requested > 0 ? requested : juce::jmax (1, maxBlockSize);
            // At least one main channel; the key is always two wide and cleared, so a source that
            // writes nothing gives silence.
            main.setSize (juce::jmax (1, getMainChannels()), n, false, false, true);
            key.setSize (2, n, false, false, true);
            main.clear();
            key.clear();
            if (source)
                source (main, key, position);
            runBlockLocked (main, &key, nullptr);
            if (sink)
                sink (main, position);
            if (sampleRate > 0.0)
                blockDuration = std::chrono::microseconds ((juce::int64) (1.0e6 * n / sampleRate));
        }
        // Updated after the lock is released.
        position += n;
        ++blocksProcessed;

        if (realTimePace)
        {
            // Deadlines advance from the previous one, so sleep jitter does not build up.
            next += blockDuration;
            const auto now = std::chrono::steady_clock::now();
            if (next > now)
                std::this_thread::sleep_until (next);
            else
                next = now; // a slow machine: don't try to catch up
        }
        else
        {
            // Unpaced, the thread runs blocks back to back and only yields.
            std::this_thread::yield();
        }
    }
}

bool HostStandIn::waitForBlocks (juce::int64 count, int timeoutMs)
{
    // Counted from the blocks already done when the wait starts.
    const auto target = blocksProcessed.load() + count;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (blocksProcessed.load() < target)
    {
        if (juce::Time::getMillisecondCounter() > end || ! isAudioThreadRunning())
            return false;
        // On the message thread the loop keeps pumping messages, so message-thread work continues
        // while it waits.
        if (juce::MessageManager::existsAndIsCurrentThread())
            runMessageLoopFor (2);
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    return true;
}

//==============================================================================
juce::MemoryBlock HostStandIn::getState()
{
    std::lock_guard<std::mutex> lock (callbackLock);
    juce::MemoryBlock chunk;
    plugin->getStateInformation (chunk);
    return chunk;
}

std::vector<float> HostStandIn::setState (const juce::MemoryBlock& chunk)
{
    {
        std::lock_guard<std::mutex> lock (callbackLock);
        plugin->setStateInformation (chunk.getData(), (int) chunk.getSize());
    }
    // Normalised values, read after the lock is released.
    std::vector<float> values;
    for (auto* p : plugin->getParameters())
        values.push_back (p->getValue());
    return values;
}

StateExchange HostStandIn::exchangeState()
{
    StateExchange e;
    // Each save takes the lock on its own, so a block may run between them; the second save is the
    // one restored.
    e.first = getState();
    e.second = getState();
    e.valuesAfterRestore = setState (e.second);
    return e;
}

std::vector<LatencyChange> HostStandIn::getLatencyChanges() const
{
    // Clamped to the log's capacity.
    const int count = juce::jmin (latencyCount.load(), maxLatencyChanges);
    return { latencyLog.begin(), latencyLog.begin() + count };
}

std::vector<ParameterEvent> HostStandIn::getParameterEvents() const
{
    const int count = juce::jmin (parameterEventCount.load(), maxParameterEvents);
    return { parameterEvents.begin(), parameterEvents.begin() + count };
}

//==============================================================================
juce::AudioProcessorEditor* HostStandIn::openEditor()
{
    if (editor == nullptr)
        editor.reset (plugin->createEditorIfNeeded());
    return editor.get();
}

void HostStandIn::closeEditor()
{
    // As the format wrappers do: the processor forgets its editor before it goes.
    if (editor != nullptr)
        plugin->editorBeingDeleted (editor.get());
    editor.reset();
}

//==============================================================================
void HostStandIn::audioProcessorParameterChanged (juce::AudioProcessor*, int index, float newValue)
{
    // Echoes of automation set on this thread, and indices out of range, are ignored.
    if (applyingAutomation || ! juce::isPositiveAndBelow (index, numParameters))
        return;
    lastReported[(size_t) index] = newValue;
    ++changeCounts[(size_t) index];
    logParameterEvent (ParameterEvent::Kind::change, index, newValue);
}

void HostStandIn::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index)
{
    logParameterEvent (ParameterEvent::Kind::gestureBegin, index, 0.0f);
}

void HostStandIn::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index)
{
    logParameterEvent (ParameterEvent::Kind::gestureEnd, index, 0.0f);
}

// Lock-free and allocation-free, wherever the processor reports from.
void HostStandIn::logParameterEvent (ParameterEvent::Kind kind, int index, float value) noexcept
{
    // fetch_add gives each report its own slot even across threads; reports past capacity are
    // counted but not stored.
    const int slot = parameterEventCount.fetch_add (1);
    if (slot < maxParameterEvents)
        parameterEvents[(size_t) slot] = { kind, index, value };
}

void HostStandIn::audioProcessorChanged (juce::AudioProcessor* processor, const ChangeDetails& details)
{
    if (! details.latencyChanged)
        return;
    // Lock-free and allocation-free, wherever the plug-in reports from.
    // A report that overtakes the bookkeeping after its block counts from that
    // block's start.
    const int samples = processor->getLatencySamples();
    // Equal to the last block's latency means the block already recorded it, so timing runs from
    // that record; otherwise the report came first and timing runs from the block's start.
    const auto changedAt = samples == latencyAfterLastBlock.load() ? latencyChangedAtNs.load() : lastBlockStartNs.load();
    // A negative time stored means no block has given a time yet, and the entry records -1.
    const double msAfterBlock = changedAt >= 0 ? (double) (steadyNanoseconds() - changedAt) * 1.0e-6 : -1.0;
    const int slot = latencyCount.load();
    if (slot < maxLatencyChanges)
    {
        latencyLog[(size_t) slot] = { samples, currentThreadKind(), msAfterBlock };
        latencyCount = slot + 1;
    }
}
} // namespace sorvil::host
