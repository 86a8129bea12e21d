#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace sorvil::standalone
{
// Which device channel feeds which processor channel.
struct Routing
{
    static constexpr int mainPair = 2; // inputs 1-2 feed the main signal, the ones after it the key

    int deviceInputs = 0;
    int mainChannels = 2; // the main bus in and out: mono for a one-output device, else stereo
    int keyChannels = 0;  // the sidechain: 0 (disabled), 1 or 2

    static Routing forDevice (int activeInputs, int activeOutputs) noexcept;

    // Device input for a main channel, or -1 for silence. A single input feeds
    // both main channels.
    int mainSource (int channel) const noexcept;
    // Device input for a key channel.
    static int keySource (int channel) noexcept { return mainPair + channel; }
};

// Plays the plug-in from an audio device in the Standalone, in place of the
// framework's player, which keeps only the main bus. The first two active
// inputs feed the main signal and the next two the key; the main output goes to
// the first outputs. The device's channels are the ones chosen in the settings.
//
// The audio thread takes no lock and allocates nothing: a processor is handed
// over through an atomic pointer, and the message thread waits for a block in
// progress before it changes or releases one.
class KeyedPlayer : public juce::AudioIODeviceCallback,
                    public juce::MidiInputCallback
{
public:
    KeyedPlayer() = default;
    ~KeyedPlayer() override;

    // The inputs the Standalone asks a device for: the main bus and the key.
    static int wantedInputChannels (const juce::AudioProcessor& processor);

    // Message thread. The processor is prepared for the running device's
    // channels; the one it replaces is released.
    void setProcessor (juce::AudioProcessor* processorToPlay);
    // The plug-in produces no MIDI.
    void setMidiOutput (juce::MidiOutput*) noexcept {}

    // What a device with these channels plays (message thread), also without a
    // device: tests start a device's callbacks this way.
    void prepare (double sampleRate, int blockSize, int activeInputs, int activeOutputs);
    const Routing& getRouting() const noexcept { return routing; }

    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;

    // juce::MidiInputCallback: controllers for MIDI learn, on the MIDI thread.
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override;

private:
    static constexpr int midiQueueSize = 512;

    struct ShortMessage
    {
        juce::uint8 bytes[3] {};
        int size = 0;
    };

    void detach();
    void attach();
    void configureProcessor();
    // Audio thread.
    void processChunk (juce::AudioProcessor& p, const float* const* inputs, int numInputs, float* const* outputs,
                       int numOutputs, int offset, int numSamples) noexcept;
    void takeMidi() noexcept;

    // Message thread.
    juce::AudioProcessor* processor = nullptr;
    bool processorPrepared = false;
    double sampleRate = 0.0;

    // Read by the audio thread while attached; written only while detached.
    int blockSize = 1;
    Routing routing;
    juce::AudioBuffer<float> ioBuffer; // main channels, then key channels
    juce::MidiBuffer midi;

    std::atomic<juce::AudioProcessor*> playing { nullptr };
    std::atomic<bool> inCallback { false };

    juce::AbstractFifo midiFifo { midiQueueSize };
    std::array<ShortMessage, midiQueueSize> midiQueue {};

    JUCE_DECLARE_NON_COPYABLE (KeyedPlayer)
};
} // namespace sorvil::standalone
