#include "MidiLearnManager.h"

#include "TimerTeardown.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier mapType { "MAP" };
const juce::Identifier ccProperty { "cc" };
const juce::Identifier channelProperty { "ch" };
const juce::Identifier paramProperty { "param" };

constexpr int missingNumber = -1;

int saturateToInt (double value)
{
    return (int) juce::jlimit ((double) std::numeric_limits<int>::min(),
                               (double) std::numeric_limits<int>::max(),
                               value);
}

// The framework's text-to-int rules (leading blanks, an optional minus, the digits
// up to the first other character), but saturating: its own conversion overflows
// on texts such as "-2147483648", which a restored tree may carry.
int parseInt (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';
    if (negative)
        ++p;

    double magnitude = 0.0;
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        if (magnitude < 1.0e12)
            magnitude = magnitude * 10.0 + (double) (c - '0');

    return saturateToInt (negative ? -magnitude : magnitude);
}

int readInt (const juce::ValueTree& tree, const juce::Identifier& property)
{
    const auto* value = tree.getPropertyPointer (property);
    if (value == nullptr)
        return missingNumber;
    if (value->isString())
        return parseInt (value->toString());
    if (value->isDouble())
    {
        const auto d = (double) *value;
        return std::isnan (d) ? missingNumber : saturateToInt (d);
    }
    return (int) *value;
}
} // namespace

MidiLearnManager::MidiLearnManager (juce::AudioProcessorValueTreeState& state, std::function<void()> onTick)
    : apvts (state), ownerTick (std::move (onTick))
{
    startTimer (timerIntervalMs);
}

MidiLearnManager::~MidiLearnManager()
{
    // A host may destroy its instance on its own thread while a tick runs.
    sorvil::TimerTeardown teardown;
    teardown.hold();
    stopTimer();
}

void MidiLearnManager::processMidi (const juce::MidiBuffer& midi) noexcept
{
    // One state for the whole block: a learn that starts meanwhile counts from the next one.
    const auto state = audioLearnState.load (std::memory_order_acquire);

    if (midi.isEmpty())
        return;

    // The events are read in place: no copy, so long (system exclusive) events cost nothing.
    for (const auto event : midi)
    {
        // A controller message has three bytes; a shorter one would be read past its end.
        if (event.numBytes < 3 || (event.data[0] & 0xf0) != 0xb0)
            continue;

        // Data bytes carry 7 bits; a malformed event must not index past the table.

        const int channel = (event.data[0] & 0x0f) + 1;
        const int controller = event.data[1] & 0x7f;
        const int value = event.data[2] & 0x7f;

        if (state == Learning)
        {
            // Only while the message thread has taken the last capture (acquire pairs
            // with its release), so the numbers never change under its reads.
            if (! captured.load (std::memory_order_acquire))
            {
                capturedCc = controller;
                capturedChannel = channel;
                captured.store (true, std::memory_order_release);
            }
            continue;
        }

        auto* parameter = ccTable[(size_t) channel - 1][(size_t) controller].load (std::memory_order_relaxed);
        if (parameter == nullptr)
            continue;

        // A full queue drops the change.
        const auto slot = pendingFifo.write (1);
        slot.forEach ([&] (int index) { pendingChanges[(size_t) index] = { parameter, (float) value / 127.0f }; });
    }
}

void MidiLearnManager::timerCallback()
{
    applyPendingChanges();
    completeCapture();
    if (ownerTick)
        ownerTick();
}

void MidiLearnManager::applyPendingChanges()
{
    const auto numReady = pendingFifo.getNumReady();
    if (numReady <= 0)
        return;

    // Changes that arrive while these are applied wait for the next tick.
    const auto slots = pendingFifo.read (numReady);
    slots.forEach ([this] (int index)
    {
        const auto& change = pendingChanges[(size_t) index];
        if (change.parameter == nullptr)
            return;
        // A switch or choice takes the step nearest the controller's value; the host
        // is told that step, the value the parameter holds, not the one in between.
        auto* const p = change.parameter;
        const auto value = p->isDiscrete() ? p->convertTo0to1 (p->convertFrom0to1 (change.normalisedValue))
                                           : change.normalisedValue;
        p->setValueNotifyingHost (value);
    });
}

void MidiLearnManager::completeCapture()
{
    if (learnState != Learning || ! captured.load (std::memory_order_acquire))
        return;

    lastLearnedCc = capturedCc;
    lastLearnedChannel = capturedChannel;
    captured.store (false, std::memory_order_release);
    setLearnState (Captured);
}

void MidiLearnManager::setLearnState (LearnState newState)
{
    learnState = newState;
    audioLearnState.store (newState, std::memory_order_release);

    // A copy, so the callback may replace itself.
    if (auto callback = onStateChange)
        callback();
}

void MidiLearnManager::startLearn()
{
    captured.store (false, std::memory_order_release);
    lastLearnedCc = -1;
    lastLearnedChannel = -1;
    setLearnState (Learning);
}

void MidiLearnManager::cancelLearn()
{
    captured.store (false, std::memory_order_release);
    setLearnState (Idle);
}

void MidiLearnManager::rebuildAtomicTable()
{
    const juce::ScopedLock lock (stateLock);

    // Emptied first: a controller that arrives before its slot is filled is ignored.
    for (auto& channel : ccTable)
        for (auto& slot : channel)
            slot.store (nullptr, std::memory_order_relaxed);

    for (const auto& mapping : mappings)
    {
        if (mapping.ch < 1 || mapping.ch > numChannels || mapping.cc < 0 || mapping.cc >= numControllers)
            continue;

        if (auto* parameter = apvts.getParameter (mapping.param))
            ccTable[(size_t) mapping.ch - 1][(size_t) mapping.cc].store (parameter, std::memory_order_relaxed);
    }
}

void MidiLearnManager::saveToState()
{
    const juce::ScopedLock lock (stateLock);
    auto& state = apvts.state;

    // Every old list goes, so the tree ends up with exactly one.
    removeMappingLists (state);

    juce::ValueTree list (mappingsType);
    for (const auto& mapping : mappings)
    {
        juce::ValueTree map (mapType);
        map.setProperty (ccProperty, mapping.cc, nullptr);
        map.setProperty (channelProperty, mapping.ch, nullptr);
        map.setProperty (paramProperty, mapping.param, nullptr);
        list.appendChild (map, nullptr);
    }
    state.appendChild (list, nullptr);
}

void MidiLearnManager::removeMappingLists (juce::ValueTree& state)
{
    for (int i = state.getNumChildren(); --i >= 0;)
        if (state.getChild (i).hasType (mappingsType))
            state.removeChild (i, nullptr);
}

void MidiLearnManager::restoreFromState()
{
    const juce::ScopedLock lock (stateLock);
    mappings.clear();

    // A tree may carry several lists (older saves kept stale ones): they are read in
    // tree order, so on a clash the one written last wins, and nothing is lost.
    for (const auto& list : apvts.state)
    {
        if (! list.hasType (mappingsType))
            continue;

        for (const auto& map : list)
            mappings.push_back ({ readInt (map, ccProperty), readInt (map, channelProperty),
                                  map.getProperty (paramProperty).toString() });
    }

    rebuildAtomicTable();
}

void MidiLearnManager::updateMappings (const std::function<bool (std::vector<Mapping>&)>& edit)
{
    const juce::ScopedLock lock (stateLock);

    if (edit (mappings))
    {
        rebuildAtomicTable();
        saveToState();
    }
}
