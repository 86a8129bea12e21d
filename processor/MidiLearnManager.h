#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// Maps MIDI controllers to parameters. Controller messages are turned into
// parameter changes on the audio thread and applied by the 16 ms timer on the
// message thread; while a learn waits, the first controller is captured instead.
//
// Threads:
// - audio thread: processMidi only. It reads ccTable, the learn state and the
//   capture flag, writes the change queue, and never takes a lock.
// - message thread: the timer, the learn state, the last-learned fields and
//   onStateChange.
// - stateLock guards `mappings` and the parameter state tree (apvts.state) against
//   a state restore on the host's thread. Take it around every use of `mappings`
//   (reads included) and every replacement or structural edit of the tree: preset
//   loading, the editor's menus and its learn callback, the state chunk. It is
//   re-entrant, and rebuildAtomicTable, saveToState, restoreFromState and
//   updateMappings take it themselves. Lock order: stateLock before the parameter
//   state's own lock; never take stateLock from a ValueTree or parameter
//   listener, and never wait for the message thread while holding it.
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

        bool operator== (const Mapping& other) const
        {
            return cc == other.cc && ch == other.ch && param == other.param;
        }
    };

    struct PendingChange
    {
        juce::RangedAudioParameter* parameter = nullptr;
        float normalisedValue = 0.0f;
    };

    static constexpr int numChannels = 16;
    static constexpr int numControllers = 128;
    static constexpr int queueSize = 512; // one slot always stays free
    static constexpr int timerIntervalMs = 16;

    // onTick runs on the message thread at every tick, after the manager's own work:
    // the owner's share of the timer (the processor reports its latency there).
    explicit MidiLearnManager (juce::AudioProcessorValueTreeState& state, std::function<void()> onTick = {});
    ~MidiLearnManager() override;

    // Audio thread: never allocates, locks or waits. The buffer is not changed.
    void processMidi (const juce::MidiBuffer& midi) noexcept;

    // Rebuilds ccTable from `mappings`; the later of two mappings for one controller wins.
    // Message thread, or the host's thread during a state restore.
    void rebuildAtomicTable();
    // Message thread: writes `mappings` as the tree's one mapping list.
    void saveToState();
    // After the tree was replaced: reads `mappings` back and rebuilds the table.
    void restoreFromState();

    // The type of the state tree's child that holds the mappings. It travels in the
    // state chunk, never in a preset file.
    static inline const juce::Identifier mappingsType { "MIDI_MAPPINGS" };
    // Removes every mapping list from a state tree (or a copy of one). Any thread.
    static void removeMappingLists (juce::ValueTree& state);

    // Message thread: runs `edit` on the mapping list under stateLock; when it
    // returns true (something changed), rebuilds the table and saves the list.
    void updateMappings (const std::function<bool (std::vector<Mapping>&)>& edit);

    // Message thread: writes learnState, then audioLearnState, then calls onStateChange.
    void setLearnState (LearnState newState);
    // Message thread: discards any capture not yet handed over and waits for a controller.
    void startLearn();
    // Message thread: returns to Idle, dropping a learn that waits or a capture not
    // yet handed over (Escape, and the end of the confirmation).
    void cancelLearn();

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

    juce::CriticalSection stateLock;

private:
    void timerCallback() override;
    void applyPendingChanges();
    void completeCapture();

    const std::function<void()> ownerTick; // set before the timer starts, never changed

    JUCE_DECLARE_NON_COPYABLE (MidiLearnManager)
};
