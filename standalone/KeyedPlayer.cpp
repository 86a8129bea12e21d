/*
 * Plays an AudioProcessor live from an audio device callback. Device inputs feed its main bus and,
 * when it accepts one, a second input bus as the key. Short MIDI messages cross from the MIDI
 * thread through a FIFO. Every reconfiguring call first detaches (publishing a null playing
 * pointer and waiting until the callback is idle), then changes settings and attaches again. The
 * callback processes in chunks no longer than the prepared block size.
 */
#include "KeyedPlayer.h"

#include <thread>

namespace sorvil::standalone
{
namespace
{
juce::AudioChannelSet channelSet (int channels)
{
    return channels <= 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (channels);
}

juce::AudioProcessor::BusesLayout layoutFor (const juce::AudioProcessor& processor, int mainChannels, int keyChannels)
{
    // Starts from the current layout to keep the bus count, disables every bus, then enables only
    // the main input and output and the second input bus.
    auto layout = processor.getBusesLayout();
    for (auto& bus : layout.inputBuses)
        bus = juce::AudioChannelSet::disabled();
    for (auto& bus : layout.outputBuses)
        bus = juce::AudioChannelSet::disabled();
    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = channelSet (mainChannels);
    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = channelSet (mainChannels);
    if (layout.inputBuses.size() > 1)
        layout.inputBuses.getReference (1) = channelSet (keyChannels);
    return layout;
}
} // namespace

//==============================================================================
Routing Routing::forDevice (int activeInputs, int activeOutputs) noexcept
{
    Routing r;
    r.deviceInputs = juce::jmax (0, activeInputs);
    // Mono only for a single output; any other count, zero included, plays stereo.
    r.mainChannels = activeOutputs == 1 ? 1 : 2;
    // Only the inputs beyond the main pair feed the key, and at most two of them.
    r.keyChannels = juce::jlimit (0, 2, activeInputs - mainPair);
    return r;
}

int Routing::mainSource (int channel) const noexcept
{
    // No inputs gives -1, which feed() turns into silence. One input feeds every main channel.
    // Otherwise each channel reads the input of the same index.
    if (deviceInputs <= 0)
        return -1;
    return deviceInputs == 1 ? 0 : channel;
}

//==============================================================================
KeyedPlayer::~KeyedPlayer()
{
    detach();
}

int KeyedPlayer::wantedInputChannels (const juce::AudioProcessor& processor)
{
    int channels = 0;
    for (int i = 0; i < processor.getBusCount (true); ++i)
        channels += processor.getBus (true, i)->getDefaultLayout().size();
    return channels;
}

void KeyedPlayer::setProcessor (juce::AudioProcessor* processorToPlay)
{
    if (processorToPlay == processor)
        return;

    detach();
    // Resources are released only after a prepareToPlay, keeping the two calls paired.
    if (processor != nullptr && processorPrepared)
        processor->releaseResources();
    processorPrepared = false;

    processor = processorToPlay;
    // With no running device (sampleRate 0), the processor waits for the next prepare, and attach
    // publishes nothing.
    if (processor != nullptr && sampleRate > 0.0)
        configureProcessor();
    attach();
}

void KeyedPlayer::prepare (double newSampleRate, int newBlockSize, int activeInputs, int activeOutputs)
{
    detach();
    if (processor != nullptr && processorPrepared)
        processor->releaseResources();
    processorPrepared = false;

    sampleRate = newSampleRate;
    // At least 1, so the callback's chunk loop always advances.
    blockSize = juce::jmax (1, newBlockSize);
    routing = Routing::forDevice (activeInputs, activeOutputs);
    ioBuffer.setSize (routing.mainChannels + routing.keyChannels, blockSize);
    // Room for a full queue of short messages, reserved outside the callback.
    midi.ensureSize ((size_t) midiQueueSize * 16);

    if (processor != nullptr)
        configureProcessor();
    attach();
}

void KeyedPlayer::configureProcessor()
{
    // A processor that refuses the key still plays the main signal.
    if (! processor->setBusesLayout (layoutFor (*processor, routing.mainChannels, routing.keyChannels)))
        processor->setBusesLayout (layoutFor (*processor, routing.mainChannels, 0));

    // Reads back what the processor accepted, which may differ from what was asked. One buffer
    // serves as both input and output to processBlock, so it takes the larger channel count.
    routing.mainChannels = processor->getMainBusNumOutputChannels();
    routing.keyChannels = processor->getBusCount (true) > 1 ? processor->getChannelCountOfBus (true, 1) : 0;
    ioBuffer.setSize (juce::jmax (processor->getTotalNumInputChannels(), processor->getTotalNumOutputChannels()),
                      blockSize);

    processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    processor->setNonRealtime (false);
    processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor->prepareToPlay (sampleRate, blockSize);
    processorPrepared = true;
}

void KeyedPlayer::detach()
{
    // The audio thread marks itself busy before it loads the pointer (both
    // sequentially consistent), so once it is seen idle here it cannot still
    // hold the old processor.
    playing.store (nullptr);
    while (inCallback.load())
        std::this_thread::yield();
}

void KeyedPlayer::attach()
{
    // An unprepared processor is not published, so the callback plays silence.
    playing.store (processorPrepared ? processor : nullptr);
}

//==============================================================================
void KeyedPlayer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    prepare (device->getCurrentSampleRate(), device->getCurrentBufferSizeSamples(),
             device->getActiveInputChannels().countNumberOfSetBits(),
             device->getActiveOutputChannels().countNumberOfSetBits());
}

void KeyedPlayer::audioDeviceStopped()
{
    detach();
    if (processor != nullptr && processorPrepared)
        processor->releaseResources();
    processorPrepared = false;
    // Zero marks that no device is running, so setProcessor will not prepare until the next start.
    sampleRate = 0.0;
}

void KeyedPlayer::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                                    int numOutputs, int numSamples,
                                                    const juce::AudioIODeviceCallbackContext&)
{
    // Set before playing is loaded, which is the order detach() relies on.
    inCallback.store (true);

    // Example: with blockSize 256, a callback of 600 samples runs chunks of 256, 256 and 88.
    if (auto* p = playing.load())
    {
        // Taken once per callback, but the MIDI buffer is cleared after the first chunk, so only
        // that chunk gets the messages.
        takeMidi();
        // The device may hand over more than it announced; the processor never gets
        // more than it was prepared for.
        for (int offset = 0; offset < numSamples; offset += blockSize)
            processChunk (*p, inputs, numInputs, outputs, numOutputs, offset, juce::jmin (blockSize, numSamples - offset));
    }
    else
    {
        for (int ch = 0; ch < numOutputs; ++ch)
            if (outputs[ch] != nullptr)
                juce::FloatVectorOperations::clear (outputs[ch], numSamples);
    }

    inCallback.store (false);
}

void KeyedPlayer::processChunk (juce::AudioProcessor& p, const float* const* inputs, int numInputs,
                                float* const* outputs, int numOutputs, int offset, int numSamples) noexcept
{
    // Copies this chunk's part of a device input, or clears the channel when the source is out of
    // range or missing.
    const auto feed = [&] (int channel, int source) {
        if (source >= 0 && source < numInputs && inputs[source] != nullptr)
            ioBuffer.copyFrom (channel, 0, inputs[source] + offset, numSamples);
        else
            ioBuffer.clear (channel, 0, numSamples);
    };
    for (int ch = 0; ch < routing.mainChannels; ++ch)
        feed (ch, routing.mainSource (ch));
    // Key channels follow the main ones in ioBuffer: with stereo main, key channel 0 is buffer
    // channel 2.
    for (int ch = 0; ch < routing.keyChannels; ++ch)
        feed (routing.mainChannels + ch, Routing::keySource (ch));

    juce::AudioBuffer<float> block (ioBuffer.getArrayOfWritePointers(), ioBuffer.getNumChannels(), numSamples);
    p.processBlock (block, midi);
    midi.clear();

    for (int ch = 0; ch < numOutputs; ++ch)
    {
        if (outputs[ch] == nullptr)
            continue;
        // Outputs beyond the main channels are silenced; a four-output device with stereo main
        // gets silence on outputs 2 and 3.
        if (ch < routing.mainChannels)
            juce::FloatVectorOperations::copy (outputs[ch] + offset, block.getReadPointer (ch), numSamples);
        else
            juce::FloatVectorOperations::clear (outputs[ch] + offset, numSamples);
    }
}

//==============================================================================
void KeyedPlayer::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    // Only short messages matter to the plug-in (controllers); the device
    // manager calls this from one thread at a time.
    const int size = message.getRawDataSize();
    // Empty messages and longer ones, such as system exclusive, are skipped.
    if (size <= 0 || size > 3)
        return;

    int start1, size1, start2, size2;
    midiFifo.prepareToWrite (1, start1, size1, start2, size2);
    if (size1 + size2 == 0)
        return; // full: dropped, as a busy MIDI port would
    auto& slot = midiQueue[(size_t) (size1 > 0 ? start1 : start2)];
    std::copy (message.getRawData(), message.getRawData() + size, slot.bytes);
    slot.size = size;
    midiFifo.finishedWrite (1);
}

void KeyedPlayer::takeMidi() noexcept
{
    // Controllers act per block, so every queued message goes to its start.
    int start1, size1, start2, size2;
    // Reads everything that is ready, the first region and then the wrapped one, in arrival order.
    midiFifo.prepareToRead (midiFifo.getNumReady(), start1, size1, start2, size2);
    for (int i = 0; i < size1 + size2; ++i)
    {
        const auto& m = midiQueue[(size_t) (i < size1 ? start1 + i : start2 + i - size1)];
        midi.addEvent (m.bytes, m.size, 0);
    }
    midiFifo.finishedRead (size1 + size2);
}
} // namespace sorvil::standalone
