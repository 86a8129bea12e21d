// The host's state chunk: the whole parameter state tree, parameters and MIDI
// mappings, as the framework's binary XML block ("VC2!", the text length, the
// single-line XML text, a zero byte).

#include "PluginProcessor.h"
#include "SafeXml.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

namespace
{
constexpr juce::uint32 chunkMagic = 0x21324356; // "VC2!" little-endian
constexpr int chunkHeaderSize = 8;

const juce::Identifier valueProperty { "value" };

// The text of a block as the framework's binary XML reader takes it: min(L, size - 8)
// bytes from offset 8, up to the first zero byte. Null when the header is refused.
std::unique_ptr<juce::XmlElement> parseChunk (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= chunkHeaderSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != chunkMagic)
        return {};

    const auto declaredLength = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength <= 0)
        return {};

    const auto* text = bytes + chunkHeaderSize;
    const auto available = juce::jmin ((int) declaredLength, sizeInBytes - chunkHeaderSize);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) available));
    const auto length = zero != nullptr ? (int) (zero - text) : available;

    return sorvil::parseUntrustedXml (text, length);
}

// Whether the framework's float conversion of a "value" gives a finite number.
bool isFiniteFloat (const juce::var& value)
{
    const auto d = (double) value;
    return std::isfinite (d) && std::abs (d) <= (double) std::numeric_limits<float>::max();
}

// A repeated attribute: the framework reads the first, but its writer keeps the
// last, so the next chunk would carry another value. Only the first stays.
void dropRepeatedProperties (juce::ValueTree& node)
{
    const auto numProperties = node.getNumProperties();
    std::vector<std::pair<juce::Identifier, juce::var>> firsts;
    std::unordered_set<const void*> seen;
    firsts.reserve ((size_t) numProperties);

    for (int i = 0; i < numProperties; ++i)
    {
        const auto name = node.getPropertyName (i);
        if (seen.insert (name.getCharPointer().getAddress()).second) // pooled: one address per name
            firsts.emplace_back (name, node.getProperty (name));
    }

    if ((int) firsts.size() != numProperties)
    {
        node.removeAllProperties (nullptr);
        for (const auto& [name, value] : firsts)
            node.setProperty (name, value, nullptr);
    }

    for (auto child : node)
        dropRepeatedProperties (child);
}

// A "value" that is no finite float ("nan", "inf", "1e39") would reach its
// parameter as NaN or infinity: without it, the parameter takes its default.
// The framework matches any child by its "id", whatever the child's type.
void dropNonFiniteValues (juce::ValueTree& state)
{
    for (auto child : state)
        if (child.hasProperty (valueProperty) && ! isFiniteFloat (child.getProperty (valueProperty)))
            child.removeProperty (valueProperty, nullptr);
}
} // namespace

void SorvilAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock lock (midiLearn.stateLock);
        state = apvts.copyState();
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void SorvilAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = parseChunk (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const juce::ScopedLock lock (midiLearn.stateLock);

    const auto stateType = apvts.state.getType();
    if (! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return;

    // A root in another letter case is taken as the state's own type, so the next
    // chunk and preset file carry the usual root again.
    xml->setTagName (stateType);
    auto state = juce::ValueTree::fromXml (*xml);
    dropRepeatedProperties (state);
    dropNonFiniteValues (state);

    apvts.replaceState (state);
    midiLearn.restoreFromState();
}
