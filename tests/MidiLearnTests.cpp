/*
 * Tests the MIDI-learn manager inside the processor. processMidi scans a block for control-change
 * events and looks each one up in ccTable by channel and controller. For a hit it queues a change
 * in pendingFifo, and a message-thread timer later applies the queued changes to the parameters.
 * The helpers build raw byte buffers, install mappings, pump messages until the queue is empty,
 * and record each parameter change with its thread and timer tick. The tests cover mapping lookup,
 * value scaling, queue overflow, learn capture, saving and restoring the state tree, the thread
 * that applies changes, and allocation-free processing.
 */
#include <gtest/gtest.h>

#include "support/AllocationCounter.h"
#include "support/Assertions.h"
#include "host/HostStandIn.h"
#include "processor/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <climits>
#include <mutex>
#include <thread>

namespace
{
using Mapping = MidiLearnManager::Mapping;
using Bytes = std::vector<juce::uint8>;

// Builds a three-byte control change from a 1-based channel, so cc (16, 20, 127) gives { 0xbf, 20,
// 127 }. Nothing is range checked, so out-of-range arguments spill into other bits.
Bytes cc (int channel, int controller, int value)
{
    return { (juce::uint8) (0xb0 | (channel - 1)), (juce::uint8) controller, (juce::uint8) value };
}

// Events stored byte for byte, short and malformed ones included.
juce::MidiBuffer makeBuffer (const std::vector<Bytes>& events)
{
    juce::MidiBuffer buffer;
    // Each event gets its own sample position, one higher than the last, so the buffer keeps the
    // vector's order and events applied in sequence can be compared index by index.
    int position = 0;
    for (const auto& e : events)
        buffer.addEvent (e.data(), (int) e.size(), position++);
    return buffer;
}

// The raw value is in the parameter's own range, not the 0 to 1 range, which is why tests compare
// it with limits start and end.
float rawValue (SorvilAudioProcessor& p, const juce::String& id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

void setMappings (MidiLearnManager& learn, const std::vector<Mapping>& list)
{
    // Replaces the whole list inside the manager's update callback. Returning true is the only
    // result these tests pass.
    learn.updateMappings ([&] (std::vector<Mapping>& m)
    {
        m = list;
        return true;
    });
}

// Runs the message loop until the manager's timer has applied every queued change.
bool drainQueue (MidiLearnManager& learn)
{
    // pumpMessagesUntil returns false if the condition never holds, so callers assert on it rather
    // than hang.
    return sorvil::test::pumpMessagesUntil ([&] { return learn.pendingFifo.getNumReady() == 0; });
}

// Counts timer ticks from its start, beside the manager's own timer.
struct TickCounter : private juce::Timer
{
    // Uses the manager's interval, so the tick count approximates how many manager timer periods
    // have passed since this counter started.
    TickCounter() { startTimer (MidiLearnManager::timerIntervalMs); }
    ~TickCounter() override { stopTimer(); }
    void timerCallback() override { ++ticks; }
    // Atomic because the recorder's listener reads it, possibly from another thread.
    std::atomic<int> ticks { 0 };
};

// Every parameter change the processor's parameters report, with its thread.
class ChangeRecorder : private juce::AudioProcessorParameter::Listener
{
public:
    struct Change
    {
        juce::String id;
        float value = 0.0f;
        bool onMessageThread = false;
        // Stays -1 when no TickCounter is attached to the recorder.
        int tick = -1;
    };

    explicit ChangeRecorder (juce::AudioProcessor& p) : processor (p)
    {
        // Listens to every parameter. Each test declares the recorder after the processor, so it
        // is destroyed first and unregisters before the parameters go away.
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }

    ~ChangeRecorder() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }

    // Returns a copy taken under the lock, so a test can inspect it while the listener keeps
    // appending.
    std::vector<Change> changes() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return list;
    }

    // Attached after construction; changes recorded before that carry tick -1.
    TickCounter* ticks = nullptr;

private:
    void parameterValueChanged (int index, float value) override
    {
        // Assumes every processor parameter is a RangedAudioParameter, since the result is
        // dereferenced without a check.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
        const std::lock_guard<std::mutex> lock (mutex);
        // existsAndIsCurrentThread separates changes applied by the message thread from those made
        // on the calling audio or test thread.
        list.push_back ({ param->getParameterID(), value, juce::MessageManager::existsAndIsCurrentThread(),
                          ticks != nullptr ? ticks->ticks.load() : -1 });
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    mutable std::mutex mutex;
    std::vector<Change> list;
};

// Counts the non-null pointers over every channel row and controller column of the lookup table.
int countTableSlots (const MidiLearnManager& learn)
{
    int n = 0;
    for (const auto& channel : learn.ccTable)
        for (const auto& slot : channel)
            n += slot.load() != nullptr ? 1 : 0;
    return n;
}

// Takes a 1-based channel like the mappings do; neither index is bounds checked.
juce::RangedAudioParameter* slot (const MidiLearnManager& learn, int channel, int controller)
{
    return learn.ccTable[(size_t) channel - 1][(size_t) controller].load();
}
} // namespace

//==============================================================================
TEST (MidiLearn, ControllersReachTheirMappedParameters)
{
    // Each case starts a fresh processor, installs its mappings, feeds its events and lists the
    // changes it expects, in the order they should be applied.
    struct Case
    {
        const char* name;
        std::vector<Mapping> mappings;
        std::vector<Bytes> events;
        std::vector<std::pair<const char*, float>> expected; // applied changes, in order
    };

    // Worked examples: 0x87 masked to 7 bits is controller 7 and 0xff is 127, so mix reaches 1.0.
    // Value 64 on mix gives 64/127. Channel 0 and 17, controller 128 and -1, an unknown ID and an
    // empty ID must all be ignored.
    const std::vector<Case> cases {
        { "channel 16 reaches its mapping", { { 20, 16, "depth" } }, { cc (16, 20, 127) }, { { "depth", 1.0f } } },
        { "channel 15 does not reach a channel 16 mapping", { { 20, 16, "depth" } }, { cc (15, 20, 127) }, {} },
        { "the later of two mappings for one controller wins", { { 7, 1, "mix" }, { 7, 1, "ratio" } },
          { cc (1, 7, 0) }, { { "ratio", 0.0f } } },
        { "two controllers drive one parameter", { { 1, 1, "focus" }, { 2, 1, "focus" } },
          { cc (1, 1, 0), cc (1, 2, 127) }, { { "focus", 0.0f }, { "focus", 1.0f } } },
        { "one controller number on two channels", { { 7, 1, "mix" }, { 7, 2, "ratio" } },
          { cc (2, 7, 127), cc (1, 7, 64) }, { { "ratio", 1.0f }, { "mix", 64.0f / 127.0f } } },
        { "channel mode controllers map like any other", { { 123, 1, "listen" } }, { cc (1, 123, 127) },
          { { "listen", 1.0f } } },
        { "switches and choices are told the step they take", { { 7, 1, "listen" }, { 8, 1, "character" } },
          { cc (1, 7, 64), cc (1, 7, 63), cc (1, 8, 40) }, { { "listen", 1.0f }, { "listen", 0.0f }, { "character", 0.5f } } },
        { "data bytes are masked to 7 bits", { { 7, 1, "mix" } }, { { 0xb0, 0x87, 0xff } }, { { "mix", 1.0f } } },
        { "controller events shorter than 3 bytes are ignored", { { 7, 1, "mix" } }, { { 0xb0, 7 }, { 0xb0 } }, {} },
        { "a system exclusive payload is no controller", { { 7, 1, "mix" } },
          { { 0xf0, 0xb0, 7, 0x7f, 0xf7 } }, {} },
        { "notes, pitch bend and program changes are ignored", { { 7, 1, "mix" } },
          { { 0x90, 7, 100 }, { 0xe0, 7, 127 }, { 0xc0, 7 } }, {} },
        { "no mappings, nothing moves", {}, { cc (1, 7, 127) }, {} },
        { "entries out of range or for unknown IDs drive nothing",
          { { 7, 0, "mix" }, { 7, 17, "mix" }, { 128, 1, "mix" }, { -1, 1, "mix" }, { 7, 1, "nope" }, { 8, 1, "" } },
          { cc (1, 7, 127), cc (1, 0, 127), cc (1, 8, 127), cc (16, 7, 127) }, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor per case keeps one case's mappings and parameter values out of the next.
        SorvilAudioProcessor processor;
        auto& learn = processor.midiLearn;
        setMappings (learn, c.mappings);
        // The recorder is created after the mappings are set, so it sees only changes driven by
        // MIDI.
        ChangeRecorder recorder (processor);

        learn.processMidi (makeBuffer (c.events));
        // processMidi only queues: the number ready must equal the expected count while nothing
        // has been applied yet.
        EXPECT_EQ (learn.pendingFifo.getNumReady(), (int) c.expected.size());
        EXPECT_TRUE (recorder.changes().empty()) << "applied on the hook's thread";
        ASSERT_TRUE (drainQueue (learn));

        const auto changes = recorder.changes();
        ASSERT_EQ (changes.size(), c.expected.size());
        for (size_t i = 0; i < changes.size(); ++i)
        {
            EXPECT_EQ (changes[i].id, c.expected[i].first);
            EXPECT_FLOAT_EQ (changes[i].value, c.expected[i].second);
        }
    }
}

TEST (MidiLearn, ZeroAndFullScaleGiveEveryParametersMinimumAndMaximum)
{
    SorvilAudioProcessor processor;
    auto& learn = processor.midiLearn;

    // For every parameter, value 0 must land exactly on its start and 127 exactly on its end,
    // compared without tolerance.
    for (const auto* limits : sorvil::limits::all)
    {
        SCOPED_TRACE (limits->id);
        // Reusing controller 10 on channel 1 replaces the previous parameter's mapping each round.
        setMappings (learn, { { 10, 1, limits->id } });

        learn.processMidi (makeBuffer ({ cc (1, 10, 0) }));
        ASSERT_TRUE (drainQueue (learn));
        EXPECT_EQ (rawValue (processor, limits->id), limits->start);

        learn.processMidi (makeBuffer ({ cc (1, 10, 127) }));
        ASSERT_TRUE (drainQueue (learn));
        EXPECT_EQ (rawValue (processor, limits->id), limits->end);
    }
}

TEST (MidiLearn, QueueHolds511ChangesInOrderAndDropsTheRest)
{
    SorvilAudioProcessor processor;
    auto& learn = processor.midiLearn;
    setMappings (learn, { { 7, 1, "mix" } });
    ChangeRecorder recorder (processor);

    std::vector<Bytes> events;
    // Values cycle 0 to 127, so change 200 should be 72/127. Only the first 511 fit in the queue.
    for (int i = 0; i < 600; ++i)
        events.push_back (cc (1, 7, i % 128));
    learn.processMidi (makeBuffer (events));
    EXPECT_EQ (learn.pendingFifo.getNumReady(), 511);
    ASSERT_TRUE (drainQueue (learn));

    auto changes = recorder.changes();
    ASSERT_EQ (changes.size(), 511u);
    for (size_t i = 0; i < changes.size(); ++i)
        ASSERT_FLOAT_EQ (changes[i].value, (float) (i % 128) / 127.0f) << "change " << i;

    // The 89 dropped ones never come; the queue takes new changes again.
    learn.processMidi (makeBuffer ({ cc (1, 7, 5) }));
    // After the drain the queue has room again: exactly one new change arrives, the 512th
    // recorded.
    ASSERT_TRUE (drainQueue (learn));
    changes = recorder.changes();
    ASSERT_EQ (changes.size(), 512u);
    EXPECT_FLOAT_EQ (changes.back().value, 5.0f / 127.0f);
}

TEST (MidiLearn, LearningCapturesTheFirstFullControllerAndAppliesNothing)
{
    SorvilAudioProcessor processor;
    auto& learn = processor.midiLearn;
    setMappings (learn, { { 1, 1, "mix" } });
    ChangeRecorder recorder (processor);

    std::vector<MidiLearnManager::LearnState> reported;
    // Records the manager's message-thread state each time it reports a change, giving the
    // expected Learning then Captured.
    learn.onStateChange = [&] { reported.push_back (learn.learnState); };
    learn.startLearn();
    EXPECT_EQ (learn.audioLearnState.load(), MidiLearnManager::Learning);

    // Note-on, a controller cut short, controller 74 on channel 3, controller 1 on channel 1.
    learn.processMidi (makeBuffer ({ { 0x90, 60, 100 }, { 0xb2, 9 }, cc (3, 74, 10), cc (1, 1, 127) }));
    // The first full controller, 74 on channel 3, was already captured. The mapped controller 1
    // after it and this later block neither replace the capture nor queue a change.
    learn.processMidi (makeBuffer ({ cc (2, 5, 1) })); // a later block: ignored too
    EXPECT_TRUE (learn.captured.load());
    EXPECT_EQ (learn.capturedCc, 74);
    EXPECT_EQ (learn.capturedChannel, 3);
    EXPECT_EQ (learn.pendingFifo.getNumReady(), 0);

    // The timer hands the capture over: it copies it to lastLearned, clears captured and moves
    // both state copies to Captured.
    ASSERT_TRUE (sorvil::test::pumpMessagesUntil ([&] { return learn.learnState == MidiLearnManager::Captured; }));
    EXPECT_EQ (learn.audioLearnState.load(), MidiLearnManager::Captured);
    EXPECT_EQ (learn.lastLearnedCc, 74);
    EXPECT_EQ (learn.lastLearnedChannel, 3);
    EXPECT_FALSE (learn.captured.load());
    EXPECT_EQ (reported, (std::vector<MidiLearnManager::LearnState> { MidiLearnManager::Learning, MidiLearnManager::Captured }));
    EXPECT_TRUE (recorder.changes().empty());

    // Outside Learning, mapped controllers apply again.
    learn.processMidi (makeBuffer ({ cc (1, 1, 127) }));
    // With learning over, controller 1 on channel 1 reaches mix again through its mapping.
    ASSERT_TRUE (drainQueue (learn));
    EXPECT_EQ (recorder.changes().size(), 1u);

    // A learn left waiting without a callback (the editor closed) stays Captured.
    learn.onStateChange = nullptr;
    // With no callback set, the timer still completes the handover to Captured.
    learn.startLearn();
    learn.processMidi (makeBuffer ({ cc (5, 20, 1) }));
    ASSERT_TRUE (sorvil::test::pumpMessagesUntil ([&] { return learn.learnState == MidiLearnManager::Captured; }));
    EXPECT_EQ (learn.lastLearnedCc, 20);
    EXPECT_EQ (learn.lastLearnedChannel, 5);

    // cancelLearn takes effect at once on both the message-thread and audio-side state, without
    // waiting for the timer.
    learn.cancelLearn();
    EXPECT_EQ (learn.learnState, MidiLearnManager::Idle);
    EXPECT_EQ (learn.audioLearnState.load(), MidiLearnManager::Idle);
}

TEST (MidiLearn, StartingALearnDiscardsACaptureNotYetHandedOver)
{
    SorvilAudioProcessor processor;
    auto& learn = processor.midiLearn;

    learn.startLearn();
    learn.processMidi (makeBuffer ({ cc (1, 30, 1) }));
    // The second startLearn clears the pending capture of controller 30, so only the event that
    // follows it is handed over.
    learn.startLearn(); // retargeted before the timer ran
    EXPECT_FALSE (learn.captured.load());
    learn.processMidi (makeBuffer ({ cc (2, 31, 1) }));

    ASSERT_TRUE (sorvil::test::pumpMessagesUntil ([&] { return learn.learnState == MidiLearnManager::Captured; }));
    EXPECT_EQ (learn.lastLearnedCc, 31);
    EXPECT_EQ (learn.lastLearnedChannel, 2);
}

//==============================================================================
TEST (MidiLearn, RestoreReadsEveryEntryAsItIsAndSaveWritesItBack)
{
    SorvilAudioProcessor processor;
    auto& learn = processor.midiLearn;

    // A list of deliberately irregular entries, including an OTHER element, missing attributes and
    // unparsable or out-of-range numbers.
    const auto list = juce::ValueTree::fromXml (
        "<MIDI_MAPPINGS>"
        "<MAP cc=\"7\" ch=\"2\" param=\"mix\"/>"
        "<MAP cc=\"9\" param=\"depth\"/>"
        "<MAP ch=\"3\" param=\"ratio\"/>"
        "<MAP cc=\"5\" ch=\"1\"/>"
        "<OTHER cc=\"6\" ch=\"1\" param=\"knee\"/>"
        "<MAP cc=\" 12abc\" ch=\"-2147483648\" param=\"hold\"/>"
        "<MAP cc=\"99999999999\" ch=\"x\" param=\"focus\"/>"
        "</MIDI_MAPPINGS>");
    processor.apvts.state.appendChild (list, nullptr);
    learn.restoreFromState();

    // Read as stored: a missing cc or ch reads -1 and a missing param reads empty. " 12abc" reads
    // 12, an overflowing number clamps to INT_MAX and "x" reads 0. The OTHER element counts as an
    // entry too.
    const std::vector<Mapping> expected {
        { 7, 2, "mix" }, { 9, -1, "depth" }, { -1, 3, "ratio" }, { 5, 1, "" },
        { 6, 1, "knee" }, { 12, INT_MIN, "hold" }, { INT_MAX, 0, "focus" },
    };
    EXPECT_EQ (learn.mappings, expected);

    // Only the two entries with a controller, a channel and a parameter take effect.
    EXPECT_EQ (countTableSlots (learn), 2);
    // Only mix on channel 2 controller 7 and knee on channel 1 controller 6 have an in-range
    // controller and channel plus a known parameter.
    EXPECT_EQ (slot (learn, 2, 7), processor.apvts.getParameter ("mix"));
    EXPECT_EQ (slot (learn, 1, 6), processor.apvts.getParameter ("knee"));

    learn.saveToState();
    // One child per parameter plus a single mapping list, which must be the last child.
    ASSERT_EQ (processor.apvts.state.getNumChildren(), sorvil::ids::numParameters + 1);
    const auto saved = processor.apvts.state.getChildWithName ("MIDI_MAPPINGS");
    ASSERT_EQ (saved.getNumChildren(), (int) expected.size());
    EXPECT_EQ (processor.apvts.state.indexOf (saved), processor.apvts.state.getNumChildren() - 1);

    for (int i = 0; i < saved.getNumChildren(); ++i)
    {
        const auto xml = saved.getChild (i).createXml();
        // Every saved entry gets all three attributes in cc, ch, param order, even those restored
        // with some missing.
        ASSERT_EQ (xml->getNumAttributes(), 3);
        EXPECT_EQ (xml->getTagName(), "MAP");
        EXPECT_EQ (xml->getAttributeName (0), "cc");
        EXPECT_EQ (xml->getAttributeName (1), "ch");
        EXPECT_EQ (xml->getAttributeName (2), "param");
        EXPECT_EQ (xml->getIntAttribute ("cc"), expected[(size_t) i].cc);
        EXPECT_EQ (xml->getIntAttribute ("ch"), expected[(size_t) i].ch);
        EXPECT_EQ (xml->getStringAttribute ("param"), expected[(size_t) i].param);
    }
}

TEST (MidiLearn, EveryListInTheTreeIsReadAndSaveLeavesExactlyOne)
{
    SorvilAudioProcessor processor;
    auto& learn = processor.midiLearn;
    auto& state = processor.apvts.state;

    state.appendChild (juce::ValueTree::fromXml ("<MIDI_MAPPINGS><MAP cc=\"7\" ch=\"1\" param=\"mix\"/></MIDI_MAPPINGS>"), nullptr);
    // A second list in the same tree; restoring joins both in tree order.
    state.appendChild (juce::ValueTree::fromXml ("<MIDI_MAPPINGS><MAP cc=\"7\" ch=\"1\" param=\"ratio\"/>"
                                                 "<MAP cc=\"8\" ch=\"1\" param=\"knee\"/></MIDI_MAPPINGS>"), nullptr);
    learn.restoreFromState();

    EXPECT_EQ (learn.mappings, (std::vector<Mapping> { { 7, 1, "mix" }, { 7, 1, "ratio" }, { 8, 1, "knee" } }));
    EXPECT_EQ (slot (learn, 1, 7), processor.apvts.getParameter ("ratio")); // the list written last wins

    // Saving replaces both lists with one holding all three entries.
    learn.saveToState();
    int lists = 0;
    for (const auto& child : state)
        lists += child.hasType ("MIDI_MAPPINGS") ? 1 : 0;
    EXPECT_EQ (lists, 1);
    EXPECT_EQ (state.getChildWithName ("MIDI_MAPPINGS").getNumChildren(), 3);

    // An empty list is still written; a tree without one clears everything.
    setMappings (learn, {});
    // Updating the mappings writes the state too; an empty list still leaves an empty
    // MIDI_MAPPINGS child.
    EXPECT_TRUE (state.getChildWithName ("MIDI_MAPPINGS").isValid());
    EXPECT_EQ (state.getChildWithName ("MIDI_MAPPINGS").getNumChildren(), 0);

    setMappings (learn, { { 7, 1, "mix" } });
    state.removeChild (state.getChildWithName ("MIDI_MAPPINGS"), nullptr);
    // With no list in the tree, restoring empties both the mapping list and the lookup table.
    learn.restoreFromState();
    EXPECT_TRUE (learn.mappings.empty());
    EXPECT_EQ (countTableSlots (learn), 0);
}

//==============================================================================
TEST (MidiLearn, TimerAppliesChangesOnTheMessageThreadWithinTwoTicks)
{
    SorvilAudioProcessor processor;
    auto& learn = processor.midiLearn;
    setMappings (learn, { { 74, 1, "focus" } });
    ChangeRecorder recorder (processor);

    // Runs processMidi on a separate thread and joins before checking, so its queued change is
    // complete but not yet applied.
    std::thread audio ([&] { learn.processMidi (makeBuffer ({ cc (1, 74, 127) })); });
    audio.join();
    EXPECT_TRUE (recorder.changes().empty()) << "nothing may be applied on the audio thread";

    // Started after the audio thread has finished, so ticks count from this point.
    TickCounter ticks;
    recorder.ticks = &ticks;
    ASSERT_TRUE (sorvil::test::pumpMessagesUntil ([&] { return ! recorder.changes().empty(); }));

    const auto changes = recorder.changes();
    ASSERT_EQ (changes.size(), 1u);
    EXPECT_TRUE (changes[0].onMessageThread);
    // The change must arrive within two timer periods of the counter starting.
    EXPECT_LE (changes[0].tick, 2);
    EXPECT_EQ (rawValue (processor, "focus"), sorvil::limits::focus.end);
}

TEST (MidiLearn, TheHookAllocatesNothing)
{
    SorvilAudioProcessor processor;
    auto& learn = processor.midiLearn;
    setMappings (learn, { { 7, 1, "mix" }, { 1, 16, "depth" } });

    // A 3000-byte system exclusive message, framed by its start and end bytes.
    Bytes sysex (3000, 0x55);
    sysex.front() = 0xf0;
    sysex.back() = 0xf7;

    // Mixes short events, the sysex, a note, mapped and unmapped controllers, and 600 more changes
    // that overflow the queue.
    std::vector<Bytes> events { { 0xb0 }, { 0xb0, 7 }, sysex, { 0x90, 60, 100 }, cc (1, 7, 99), cc (16, 1, 3), cc (4, 50, 1) };
    for (int i = 0; i < 600; ++i) // beyond the queue's room
        events.push_back (cc (1, 7, i % 128));
    const auto buffer = makeBuffer (events);

    // Runs once applying mappings and once while learning, so both paths must avoid allocating.
    for (auto learning : { false, true })
    {
        SCOPED_TRACE (learning ? "learning" : "applying");
        if (learning)
            learn.startLearn();

        size_t allocations = 0;
        {
            // The counter only spans processMidi, so building the buffer and draining the queue
            // are not counted.
            sorvil::test::AllocationCounter counter;
            learn.processMidi (buffer);
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0u);
        ASSERT_TRUE (drainQueue (learn));
    }
    // Holds because the learning pass met the full controller event cc (1, 7, 99) after the short
    // ones.
    EXPECT_TRUE (learn.captured.load());

    // The counter sees what reading through a message copy would cost.
    if (sorvil::test::countsMalloc())
    {
        // Building MidiMessage copies of the too-short events trips a JUCE assertion, which is
        // expected here.
        sorvil::test::ExpectAssertion shortEvents ("juce_MidiMessage.cpp"); // a message from too few bytes
        sorvil::test::AllocationCounter counter;
        // Copying each event allocates, which shows the counter can see allocations and that the
        // zero counts above mean something.
        for (const auto event : buffer)
            juce::ignoreUnused (event.getMessage());
        EXPECT_GT (counter.count(), 0u);
    }
}

TEST (MidiLearn, HostAudioThreadDrivesAMappedController)
{
    sorvil::host::HostStandIn host;
    auto& processor = host.processor();
    setMappings (processor.midiLearn, { { 74, 1, "focus" }, { 75, 2, "mix" } });
    ChangeRecorder recorder (processor);

    host.startAudioThread();
    // Waiting for two blocks ensures the audio thread is running before MIDI is queued.
    ASSERT_TRUE (host.waitForBlocks (2));
    ASSERT_TRUE (host.queueMidi (juce::MidiMessage::controllerEvent (1, 74, 127)));
    ASSERT_TRUE (host.queueMidi (juce::MidiMessage::controllerEvent (2, 75, 0)));
    // Allows up to 5000 ms for both controllers to be applied.
    ASSERT_TRUE (sorvil::test::pumpMessagesUntil ([&] { return recorder.changes().size() >= 2; }, 5000));
    host.stopAudioThread();

    // Controller 74 at 127 puts focus at its end, and controller 75 at 0 on channel 2 puts mix at
    // its start.
    EXPECT_EQ (rawValue (processor, "focus"), sorvil::limits::focus.end);
    EXPECT_EQ (rawValue (processor, "mix"), sorvil::limits::mix.start);
    for (const auto& change : recorder.changes())
        EXPECT_TRUE (change.onMessageThread) << change.id;

    // The host hears of the changes.
    const auto indexOf = [&] (const char* id) { return processor.apvts.getParameter (id)->getParameterIndex(); };
    // The host must have been told of each change; focus last reports 1.0, its normalised maximum.
    EXPECT_GE (host.getParameterChangeCount (indexOf ("focus")), 1);
    EXPECT_FLOAT_EQ (host.getLastReportedValue (indexOf ("focus")), 1.0f);
    EXPECT_GE (host.getParameterChangeCount (indexOf ("mix")), 1);
}
