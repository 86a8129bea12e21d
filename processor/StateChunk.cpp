// The host's state chunk: the whole parameter state tree, parameters and MIDI
// mappings, as the framework's binary XML block ("VC2!", the text length, the
// single-line XML text, a zero byte).

#include "PluginProcessor.h"
#include "StateXml.h"

namespace
{
constexpr juce::uint32 chunkMagic = 0x21324356; // "VC2!" little-endian
constexpr int chunkHeaderSize = 8;

// The text of a block as the framework's binary XML reader takes it: min(L, size - 8)
// bytes from offset 8, up to the first zero byte. Null when the block is refused.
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

    return sorvil::parseStateXml (bytes + chunkHeaderSize,
                                  juce::jmin ((int) declaredLength, sizeInBytes - chunkHeaderSize));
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
    sorvil::sanitiseStateTree (state);

    apvts.replaceState (state);
    midiLearn.restoreFromState();
}
