/*
 * Drives a loaded plug-in the way a host would, with synthetic input on the main and sidechain
 * buses. Channels maps bus counts to positions in the single buffer handed to processBlock,
 * fillInputs writes the stimulus into that buffer, and outputFinite checks the main outputs.
 * render processes offline on the calling thread. AudioThread runs the same loop on its own thread
 * until stopped, optionally varying block sizes and adding MIDI, and counts allocations after a
 * warm-up. Both take the instance's callback lock around each processBlock call.
 */
#include "ConformanceAudio.h"

#include "ConformanceAllocations.h"
#include "ConformanceHost.h"

#include <cmath>
#include <optional>

namespace sorvil::conformance
{
namespace
{
constexpr double twoPi = 6.283185307179586;

// A 55 Hz sine at half amplitude plus a 1 kHz tone at 0.1, so the peak stays within 0.6.
float bassSample (double t) { return (float) (0.5 * std::sin (twoPi * 55.0 * t) + 0.1 * std::sin (twoPi * 1000.0 * t)); }

// A kick every half second: a 60 Hz burst that decays over about 80 ms.
float kickSample (double t)
{
    // Time since the latest hit: t = 1.23 s gives 0.23 s, where the envelope exp (-0.23 / 0.08) is
    // about 0.056.
    const double sinceHit = std::fmod (t, 0.5);
    return (float) (std::exp (-sinceHit / 0.08) * std::sin (twoPi * 60.0 * sinceHit));
}

// Deterministic white noise from the sample position: no state to share between threads.
float noiseSample (juce::int64 position, int channel)
{
    // Multiply and xor-shift steps mix position and channel, so the same sample and channel always
    // give the same value on any thread.
    auto x = (juce::uint64) position * 0x9E3779B97F4A7C15ull + (juce::uint64) channel * 0xBF58476D1CE4E5B9ull;
    x ^= x >> 31;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 29;
    // x >> 11 keeps 53 bits, and dividing by 2^52 maps them to [0, 2), so the result lies in [-1,
    // 1).
    return (float) ((double) (x >> 11) / 4503599627370496.0 - 1.0);
}
} // namespace

// total is the larger of the input and output counts because one buffer carries both: inputs on
// entry, outputs on return.
Channels::Channels (const juce::AudioProcessor& p)
    : mainIn (p.getBusCount (true) > 0 ? p.getChannelCountOfBus (true, 0) : 0),
      sidechain (p.getBusCount (true) > 1 ? p.getChannelCountOfBus (true, 1) : 0),
      mainOut (p.getBusCount (false) > 0 ? p.getChannelCountOfBus (false, 0) : 0),
      total (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()))
{
}

void fillInputs (juce::AudioBuffer<float>& buffer, const Channels& ch, Stimulus stimulus, juce::int64 position,
                 double sampleRate)
{
    // Clearing first leaves every channel past the inputs at zero.
    buffer.clear();
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto n = position + i;
        const double t = (double) n / sampleRate;
        for (int c = 0; c < ch.mainIn; ++c)
            buffer.setSample (c, i, stimulus == Stimulus::noise ? noiseSample (n, c) : bassSample (t));
        for (int c = 0; c < ch.sidechain; ++c)
            buffer.setSample (ch.mainIn + c, i, stimulus == Stimulus::noise ? noiseSample (n, 16 + c) : kickSample (t));
    }
}

bool outputFinite (const juce::AudioBuffer<float>& buffer, const Channels& ch)
{
    for (int c = 0; c < ch.mainOut; ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (data[i]))
                return false;
    }
    return true;
}

juce::AudioBuffer<float> render (juce::AudioPluginInstance& instance, int numSamples, int blockSize,
                                 const InputWriter& writeInputs)
{
    const Channels ch (instance);
    // One block buffer is reused for every call; out keeps only the main output channels.
    juce::AudioBuffer<float> block (ch.total, blockSize);
    juce::AudioBuffer<float> out (ch.mainOut, numSamples);
    juce::MidiBuffer midi;

    for (int done = 0; done < numSamples; done += blockSize)
    {
        // The last block may be short: 4800 samples in blocks of 256 give 18 full blocks and one
        // of 192.
        const int n = juce::jmin (blockSize, numSamples - done);
        // With avoidReallocating the storage is kept when the block shrinks.
        block.setSize (ch.total, n, false, false, true);
        block.clear();
        // writeInputs receives the block's first sample offset as its position.
        writeInputs (block, ch, done);
        {
            const juce::ScopedLock lock (instance.getCallbackLock());
            instance.processBlock (block, midi);
        }
        // Clearing after each call drops any events the plug-in left in the buffer.
        midi.clear();
        for (int c = 0; c < ch.mainOut; ++c)
            out.copyFrom (c, done, block, c, 0, n);
    }
    return out;
}

AudioThread::AudioThread (juce::AudioPluginInstance& p, double rate, int size, Stimulus s, int warmUp, bool vary)
    : instance (p), sampleRate (rate), blockSize (size), stimulus (s), warmUpBlocks (warmUp), varyBlockSizes (vary)
{
}

AudioThread::~AudioThread() { stop(); }

void AudioThread::start()
{
    // Set before the thread starts, so run's loop does not see false and exit at once.
    running = true;
    thread = std::thread ([this] { run(); });
}

void AudioThread::stop()
{
    running = false;
    if (thread.joinable())
        thread.join();
}

bool AudioThread::waitForBlocks (int count, int timeoutMs)
{
    // The target counts from the current total, so the call waits for that many additional blocks.
    const int target = blocks.load() + count;
    return pumpMessagesUntil ([&] { return blocks.load() >= target; }, timeoutMs);
}

std::string AudioThread::nonFiniteReport() const
{
    if (outputAlwaysFinite())
        return {};
    return "block " + std::to_string (firstNonFinite.load()) + " (" + std::to_string (firstNonFiniteLength.load())
         + " samples) put out a sample that is not finite";
}

std::string AudioThread::allocationReport() const
{
    if (allocationCount == 0)
        return {};
    std::string report = std::to_string (allocationCount) + " allocations on the audio thread; the first from:";
    for (const auto& library : allocatingLibs)
        report += "\n  " + library;
    return report + "\n(SORVIL_TRAP_ALLOCATION=1 under a debugger shows where)";
}

void AudioThread::run()
{
    const Channels ch (instance);
    juce::AudioBuffer<float> buffer (ch.total, blockSize);
    juce::MidiBuffer midi;
    // Reserving up front lets midiWriter add events without the buffer growing, which would be
    // counted as an allocation.
    midi.ensureSize (midiBufferBytes);
    juce::int64 position = 0;
    // Created on this thread, because an AllocationScope counts only the allocations of the thread
    // that constructs it.
    std::optional<AllocationScope> counting;

    // For blockSize 256 this gives 256, 129, 1, 255, 86; for blockSize 1 the fourth entry is 0,
    // and the jmax below raises it to 1.
    const int sizes[] = { blockSize, blockSize / 2 + 1, 1, blockSize - 1, blockSize / 3 + 1 };

    while (running.load())
    {
        // blocks only rises, so the scope starts once, just before block number warmUpBlocks; with
        // warmUpBlocks 0 it also covers the first block.
        if (blocks.load() == warmUpBlocks)
            counting.emplace();

        // Shorter blocks are views of the same channels: no new memory.
        const int size = varyBlockSizes ? juce::jmax (1, sizes[blocks.load() % (int) std::size (sizes)]) : blockSize;
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), ch.total, size);

        fillInputs (block, ch, stimulus, position, sampleRate);
        if (midiWriter)
            midiWriter (midi, position);
        {
            const juce::ScopedLock lock (instance.getCallbackLock());
            instance.processBlock (block, midi);
        }
        midi.clear();
        // Only the first block with non-finite output is recorded.
        if (firstNonFinite.load() < 0 && ! outputFinite (block, ch))
        {
            firstNonFiniteLength = size;
            firstNonFinite = blocks.load();
        }
        position += size;
        ++blocks;
        std::this_thread::yield();
    }

    // If the thread stopped before the warm-up ended, nothing was counted and the report stays
    // empty. These plain fields are written before the thread ends, and the join in stop() makes
    // them visible to the caller.
    if (counting)
    {
        allocationCount = counting->count();
        allocatingLibs = counting->callerLibraries();
    }
}
} // namespace sorvil::conformance
