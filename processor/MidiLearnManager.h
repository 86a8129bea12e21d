#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// Maps MIDI controllers to parameters. Controller messages are turned into
// parameter changes on the audio thread and applied by the 16 ms timer on the
// message thread; while a learn waits, the first controller is captured instead.
class MidiLearnManager : private juce::Timer
{
public:
    enum LearnState : int
    {
        Idle = 0,
        Learning = 1,
        Captured = 2,
        Mapped = 3
    };

    struct Mapping
    {
        int cc = -1;
        int ch = -1; // 1..16
        juce::String param;
    };

    struct PendingChange
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float normalisedValue = 0.0f;
    };

    static constexpr int numChannels = 16;
    static constexpr int numControllers = 128;
    static constexpr int queueSize = 512;

    explicit MidiLearnManager (juce::AudioProcessorValueTreeState& state);
    ~MidiLearnManager() override;

    // Audio thread: never allocates, locks or waits. The buffer is not changed.
    void processMidi (const juce::MidiBuffer& midi) noexcept;

    // Message thread, or the host's thread during a state restore.
    void rebuildAtomicTable();
    // Message thread: writes `mappings` into the tree's "MIDI_MAPPINGS" child.
    void saveToState();
    // After the tree was replaced: reads `mappings` back and rebuilds the table.
    void restoreFromState();

    std::function<void()> onStateChange;
    juce::AudioProcessorValueTreeState& apvts;
    std::vector<Mapping> mappings;

    std::array<std::array<std::atomic<juce::RangedAudioParameter*>, numControllers>, numChannels> ccTable {};
    juce::AbstractFifo pendingFifo { queueSize };
    std::array<PendingChange, queueSize> pendingChanges {};

    std::atomic<bool> captured { false };
    int capturedCc = -1;
    int capturedChannel = -1;

    std::atomic<LearnState> audioLearnState { Idle };
    LearnState learnState = Idle;

    juce::String lastLearnedParam;
    int lastLearnedCc = -1;
    int lastLearnedChannel = -1;

private:
    void timerCallback() override;
};
