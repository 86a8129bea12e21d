#pragma once

// State chunk bytes for the state tests: blocks in the framework's binary XML
// layout built from any text, and the text read back out of a block.

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace sorvil::test
{
inline constexpr juce::uint32 chunkMagic = 0x21324356; // "VC2!"
inline constexpr int chunkHeaderSize = 8;

// Magic, length field (the text's length unless given), the text, a zero byte.
inline juce::MemoryBlock makeChunk (const juce::String& text, std::optional<juce::uint32> lengthField = {})
{
    const auto utf8 = text.toRawUTF8();
    const auto length = (juce::uint32) text.getNumBytesAsUTF8();

    juce::MemoryOutputStream out;
    out.writeInt ((int) chunkMagic);
    out.writeInt ((int) lengthField.value_or (length));
    out.write (utf8, length);
    out.writeByte (0);
    return out.getMemoryBlock();
}

inline juce::uint32 chunkLengthField (const juce::MemoryBlock& chunk)
{
    return juce::ByteOrder::littleEndianInt (static_cast<const char*> (chunk.getData()) + 4);
}

inline void setChunkLengthField (juce::MemoryBlock& chunk, juce::uint32 length)
{
    auto* bytes = static_cast<juce::uint8*> (chunk.getData()) + 4;
    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint8) (length >> (8 * i));
}

// The XML text of a well-formed block.
inline juce::String chunkText (const juce::MemoryBlock& chunk)
{
    return juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()) + chunkHeaderSize,
                                   (int) chunkLengthField (chunk));
}
// The processor's chunk, as a host gets it, and a restore from one.
inline juce::MemoryBlock stateOf (juce::AudioProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}

inline void restore (juce::AudioProcessor& p, const juce::MemoryBlock& chunk)
{
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
}
} // namespace sorvil::test
