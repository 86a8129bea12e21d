#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace sorvil::conformance
{
// What the host feeds: a bass line on the main bus and kicks on the sidechain,
// or full-scale noise on both.
enum class Stimulus
{
    bassAndKick,
    noise
};

// Where the buses sit in the one buffer a JUCE host hands to processBlock.
struct Channels
{
    explicit Channels (const juce::AudioProcessor&);
    int mainIn, sidechain, mainOut, total;
};

// Writes the stimulus for samples [position, position + n) into the input
// channels of the buffer and clears the rest. Allocation-free.
void fillInputs (juce::AudioBuffer<float>&, const Channels&, Stimulus, juce::int64 position, double sampleRate);

bool outputFinite (const juce::AudioBuffer<float>&, const Channels&);

// Fills one block of input channels; the rest of the buffer is cleared first.
using InputWriter = std::function<void (juce::AudioBuffer<float>& block, const Channels&, juce::int64 position)>;

// Processes numSamples on the calling thread in blocks of blockSize and returns
// the main output, as a host's offline render would.
juce::AudioBuffer<float> render (juce::AudioPluginInstance&, int numSamples, int blockSize, const InputWriter&);

// Bytes the audio thread's MIDI buffer holds before it must grow: a chasing
// host's burst of every controller, channel pressure and pitch bend of the 16
// channels (2,080 events of up to 9 bytes) fits with room to spare.
constexpr int midiBufferBytes = 32 * 1024;

// Adds the MIDI events a host sends with one block. Up to midiBufferBytes of
// short events fit, so adding them does not allocate.
using MidiWriter = std::function<void (juce::MidiBuffer& midi, juce::int64 position)>;

// A host's audio callback: processes blocks on its own thread, under the
// processor's callback lock, until stopped. Counts the heap allocations made on
// that thread after the first warmUpBlocks blocks.
class AudioThread
{
public:
    // With varyBlockSizes the blocks cycle through sizes from 1 to blockSize,
    // as hosts do around loop points and automation splits.
    AudioThread (juce::AudioPluginInstance&, double sampleRate, int blockSize, Stimulus = Stimulus::bassAndKick,
                 int warmUpBlocks = 1, bool varyBlockSizes = false);
    ~AudioThread();

    // Before start(): MIDI to send with every block.
    void sendMidi (MidiWriter writer) { midiWriter = std::move (writer); }

    void start();
    void stop();

    int blocksProcessed() const { return blocks.load(); }
    // Waits (pumping messages) until this many more blocks have run; false on timeout.
    bool waitForBlocks (int count, int timeoutMs = 20000);

    bool outputAlwaysFinite() const { return firstNonFinite.load() < 0; }
    // Which block first had output that was not finite, for failure messages.
    std::string nonFiniteReport() const;
    // Empty when the thread made no counted allocation (valid after stop()),
    // else how many and from which libraries.
    std::string allocationReport() const;

private:
    void run();

    juce::AudioPluginInstance& instance;
    const double sampleRate;
    const int blockSize;
    const Stimulus stimulus;
    const int warmUpBlocks;
    const bool varyBlockSizes;
    MidiWriter midiWriter;
    std::atomic<bool> running { false };
    std::atomic<int> blocks { 0 };
    std::atomic<int> firstNonFinite { -1 }, firstNonFiniteLength { -1 };
    size_t allocationCount = 0;
    std::vector<std::string> allocatingLibs;
    std::thread thread;
};
} // namespace sorvil::conformance
