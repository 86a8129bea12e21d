// A deterministic fuzz run over the state chunk reader: mutated, truncated and
// hostile blocks must never crash it, trip a sanitizer, or leave the processor in
// a state other than the old one or a valid restored one.

#include <gtest/gtest.h>

#include "ChunkBytes.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <iostream>
#include <random>

namespace
{
using Mapping = MidiLearnManager::Mapping;
using sorvil::test::restore;
using sorvil::test::stateOf;

// Each iteration restores one generated chunk. At this count the save-and-restore round trip on
// every 97th iteration runs 1031 times, and the controller table check on every 64th runs 1563
// times.
constexpr int iterations = 100000;
// A fixed seed for the generator's mt19937 gives every run the same sequence of chunks, so the
// iteration number in a failure message names a chunk that can be produced again.
constexpr std::uint32_t seed = 0x50f7c0de;

// Produces one chunk per call, either a mutated copy of a seed chunk or a hostile one built from
// scratch. All randomness comes from the one `rng` member, so the sequence depends only on `seed`
// and on the order of calls.
class Generator
{
public:
    // The vector must hold at least one chunk, because `anySeed` reduces a draw modulo its size.
    explicit Generator (std::vector<juce::MemoryBlock> validChunks) : seeds (std::move (validChunks)) {}

    juce::MemoryBlock next()
    {
        // Twenty equal buckets weight the strategies. Bit flips get 5 of 20 (25 %). Truncation,
        // length fields and overwrites get 2 each (10 %). Random bytes, mutated text, raw byte
        // insertion and deep nesting get 1 each (5 %). The 5 buckets from 15 to 19 fall to
        // `default` and build hostile documents (25 %).
        switch (below (20))
        {
            case 0: case 1: case 2: case 3: case 4: return flipBits();
            case 5: case 6: return truncate();
            case 7: case 8: return changeLengthField();
            case 9: case 10: return overwriteBytes();
            case 11: return randomBytes();
            case 12: return sorvil::test::makeChunk (mutateText());
            // Half the time the raw bytes go into spliced seed text, and otherwise into a
            // generated document.
            case 13: return insertRawBytes (sorvil::test::makeChunk (chance (2) ? mutateText() : hostileDocument()));
            case 14: return sorvil::test::makeChunk (deepNesting());
            default: return sorvil::test::makeChunk (hostileDocument());
        }
    }

private:
    // The result lies in [0, n), so `n` must be nonzero.
    std::uint32_t below (std::uint32_t n) { return rng() % n; }
    // Returns true one time in `oneIn`, when the draw below it is 0; for example, `chance (4)`
    // holds a quarter of the time.
    bool chance (std::uint32_t oneIn) { return below (oneIn) == 0; }

    const juce::MemoryBlock& anySeed() { return seeds[below ((std::uint32_t) seeds.size())]; }

    // XORs 1 to 8 single bits of a seed copy at random positions. One position may be hit twice,
    // which can undo a flip. The copy must be non-empty.
    juce::MemoryBlock flipBits()
    {
        auto chunk = anySeed();
        auto* bytes = static_cast<juce::uint8*> (chunk.getData());
        for (auto n = 1 + below (8); n > 0; --n)
            bytes[below ((std::uint32_t) chunk.getSize())] ^= (juce::uint8) (1u << below (8));
        return chunk;
    }

    // The kept prefix has a length from 0 to the full size inclusive, so both the empty block and
    // the untouched seed come up. A 50-byte seed draws below 51, giving 0 to 50 bytes.
    juce::MemoryBlock truncate()
    {
        const auto& chunk = anySeed();
        return juce::MemoryBlock (chunk.getData(), below ((std::uint32_t) chunk.getSize() + 1));
    }

    // Writes one of eleven candidate lengths into the header of a seed copy, so the header
    // disagrees with the bytes that follow it.
    juce::MemoryBlock changeLengthField()
    {
        auto chunk = anySeed();
        const auto size = (juce::uint32) chunk.getSize();
        // The values sit near the block's own size and on the 32-bit signed and unsigned limits.
        // The subtraction is unsigned, so a block under ten bytes wraps: a size of 5 gives `size -
        // 10` = 0xfffffffb.
        const juce::uint32 lengths[] = { 0, 1, size - 10, size - 9, size - 8, size, 0x7fffffff, 0x80000000,
                                         0xffffffff, 0xfffffff7, (juce::uint32) rng() };
        sorvil::test::setChunkLengthField (chunk, lengths[below (std::size (lengths))]);
        return chunk;
    }

    // Replaces a run of 1 to 16 bytes that starts at a random offset. `jmin` clips the run at the
    // block's end: with a size of 20, a start of 18 and a drawn length of 10, `end` is 20 and only
    // two bytes change.
    juce::MemoryBlock overwriteBytes()
    {
        auto chunk = anySeed();
        auto* bytes = static_cast<juce::uint8*> (chunk.getData());
        const auto size = (std::uint32_t) chunk.getSize();
        const auto start = below (size);
        for (auto i = start, end = juce::jmin (size, start + 1 + below (16)); i < end; ++i)
            bytes[i] = (juce::uint8) rng();
        return chunk;
    }

    // A valid header in front of random bytes, sometimes with zero bytes and high bits.
    juce::MemoryBlock randomBytes()
    {
        juce::MemoryOutputStream out;
        // The body holds 0 to 299 bytes.
        const auto n = below (300);
        out.writeInt ((int) sorvil::test::chunkMagic);
        // Half the time the length field matches the body and half the time it is any 32-bit
        // value, so both honest and lying lengths reach the reader.
        out.writeInt ((int) (chance (2) ? n : rng()));
        for (std::uint32_t i = 0; i < n; ++i)
            out.writeByte ((char) (chance (2) ? "<>/=\"'&#;x!?-[] aP"[below (18)] : (char) rng()));
        return out.getMemoryBlock();
    }

    // The text of a valid chunk with hostile pieces spliced in at random places.
    juce::String mutateText()
    {
        auto text = sorvil::test::chunkText (anySeed());
        for (auto n = 1 + below (4); n > 0; --n)
        {
            // The insertion point runs from 0 to the length inclusive, so pieces also land at the
            // very end.
            const auto at = (int) below ((std::uint32_t) text.length() + 1);
            // One time in three, up to 19 following characters are also cut; JUCE's `substring`
            // yields an empty string when the start is past the end.
            const auto cut = chance (3) ? (int) below (20) : 0;
            text = text.substring (0, at) + hostilePiece() + text.substring (at + cut);
        }
        return text;
    }

    // Invalid UTF-8 and stray bytes inside an otherwise good text; the length field follows.
    juce::MemoryBlock insertRawBytes (const juce::MemoryBlock& chunk)
    {
        // Each entry is spliced in whole and measured with `std::strlen`, so no entry may contain
        // a zero byte.
        static const char* const sequences[] = { "\xc3", "\xe2\x82", "\xf0\x9f\x98", "\xff", "\xfe", "\x80",
                                                 "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80", "\xc0\xbc" };
        const auto* bytes = static_cast<const char*> (chunk.getData());
        // Expects the input to be a header, the text, then one trailing byte, which is the layout
        // rebuilt below.
        const auto textLength = (int) chunk.getSize() - sorvil::test::chunkHeaderSize - 1;
        const auto at = (int) below ((std::uint32_t) textLength + 1);
        const auto* piece = sequences[below (std::size (sequences))];

        juce::MemoryOutputStream text;
        text.write (bytes + sorvil::test::chunkHeaderSize, (size_t) at);
        text.write (piece, std::strlen (piece));
        text.write (bytes + sorvil::test::chunkHeaderSize + at, (size_t) (textLength - at));

        juce::MemoryOutputStream out;
        out.writeInt ((int) sorvil::test::chunkMagic);
        out.writeInt ((int) text.getDataSize());
        out << text.getMemoryBlock();
        // The trailing zero byte follows the counted text and is not part of the length field.
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    juce::String deepNesting()
    {
        // The depths sit on either side of 64, with some much deeper; one document in a hundred
        // nests 200000 levels instead.
        const int depths[] = { 62, 63, 64, 65, 66, 100, 1000, 5000 };
        const auto depth = chance (100) ? 200000 : depths[below (std::size (depths))];
        const char* const units[] = { "<a>", "<a x=\"1\">", "<PARAM id=\"mix\" value=\"nan\">", "<MIDI_MAPPINGS>" };
        // The closing tags are always `</a>`, so only the two `<a...>` units are closed in
        // matching pairs. One document in four leaves everything unclosed.
        const bool closed = ! chance (4);
        return "<PARAMS>" + juce::String::repeatedString (units[below (std::size (units))], depth)
               + (closed ? juce::String::repeatedString ("</a>", depth) + "</PARAMS>" : juce::String());
    }

    juce::String hostileValue()
    {
        static const char* const values[] = {
            "nan", "NaN", "-nan", "inf", "-inf", "INF", "infinity", "1e39", "-1e39", "3.4028235e38",
            "3.4028236e38", "1e308", "1e309", "-1e-320", "-0", "0x10", "", " ", "2147483647",
            "2147483648", "-2147483648", "-4294967296", "99999999999999999999999", " 12abc", "0.5",
            "1", "0", "-1", "127", "128", "16", "17", "focus", "mix", "bypass", "character",
            "&#x41;", "&amp;", "&#1114111;", "&#x10FFFF;", "&#55296;", "&#0;", "&#x110000;", "&#x",
            "&#", "&", "&unknown;", "&#99999999;", "&lt;MAP/&gt;", "<", ">", "\"", "'",
        };
        // One value in 20000 is a run of 50000 to 149999 characters.
        if (chance (20000))
            return juce::String::repeatedString (chance (2) ? "9" : "ab", 50000 + (int) below (100000));
        // One in ten is up to eleven code points drawn from 1 to 0x10fffe. This never includes
        // zero, but it does include the surrogate range.
        if (chance (10))
        {
            juce::String s;
            for (auto n = below (12); n > 0; --n)
                s += (juce::juce_wchar) (1 + below (0x10fffe));
            return s;
        }
        return values[below (std::size (values))];
    }

    // A piece of text that may break the XML around it.
    juce::String hostilePiece()
    {
        static const char* const pieces[] = {
            "<", ">", "/>", "</", "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>", "\"", "'", "&", "&#x",
            "&#", ";", "=", "<!DOCTYPE PARAMS [<!ENTITY a \"&a;&a;\">]>", "<!ENTITY b \"&b;\">", "&a;",
            "<PARAM id=\"focus\" value=\"nan\"/>", "<MIDI_MAPPINGS><MAP cc=\"1\" ch=\"1\" param=\"mix\"/></MIDI_MAPPINGS>",
            "<MAP cc=\"-2147483648\" ch=\"-2147483648\"/>", "</PARAMS>", "<PARAMS>", " value=\"inf\"", " id=\"mix\"",
        };
        // A third of the pieces are attribute-style values rather than markup fragments.
        if (chance (3))
            return hostileValue();
        return pieces[below (std::size (pieces))];
    }

    juce::String escaped (const juce::String& value)
    {
        if (careless && chance (4))
            return value; // raw, as a careless writer would leave it
        // `&` is replaced first, so the `&` characters that the later replacements introduce are
        // not escaped a second time.
        return value.replace ("&", "&amp;").replace ("<", "&lt;").replace (">", "&gt;").replace ("\"", "&quot;");
    }

    juce::String attributes (int count)
    {
        static const char* const names[] = { "id", "value", "cc", "ch", "param", "base64:value", "base64:cc", "x" };
        juce::String s;
        for (int i = 0; i < count; ++i)
        {
            const juce::String name = names[below (std::size (names))];
            juce::String value;
            // An `id` names a real parameter four times in five, so PARAM elements usually reach a
            // real parameter. A base64-style name gets an encoded value half the time.
            if (name == "id" && ! chance (5))
                value = sorvil::ids::all[below (sorvil::ids::numParameters)];
            else if (name.startsWith ("base64") && chance (2))
                value = juce::Base64::toBase64 (hostileValue());
            else
                value = hostileValue();
            s << " " << name << "=\"" << escaped (value) << "\"";
        }
        return s;
    }

    juce::String element (int depth)
    {
        static const char* const tags[] = { "PARAM", "PARAM", "PARAM", "MIDI_MAPPINGS", "MAP", "MAP", "PARAMS", "X" };
        const juce::String tag = tags[below (std::size (tags))];
        // Up to four attributes are drawn with repeats allowed, so one element can carry the same
        // attribute twice.
        auto s = "<" + tag + attributes ((int) below (5));
        // Recursion stops at depth 4 at the latest, and half of the elements are empty-element
        // tags at any depth.
        if (depth >= 4 || chance (2))
            return s + "/>";
        s << ">";
        // Each open element holds 0 to 3 children; in a careless document, one child in six is a
        // raw hostile piece.
        for (auto n = below (4); n > 0; --n)
            s << (careless && chance (6) ? hostilePiece() : element (depth + 1));
        return s + "</" + tag + ">";
    }

    // A document that is mostly well-formed, so its hostile values reach the restore.
    juce::String hostileDocument()
    {
        static const char* const roots[] = { "PARAMS", "PARAMS", "PARAMS", "params", "Params", "PARAMETERS", "MAP" };
        const juce::String root = roots[below (std::size (roots))];
        // `careless` is a member that `escaped`, `element` and this function all read, so it has
        // to be set here, before any of them runs for this document.
        careless = chance (4);
        juce::String s;
        // Three documents in four start with an XML declaration.
        if (! chance (4))
            s << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
        s << "<" << root << attributes ((int) below (2)) << ">";
        for (auto n = below (12); n > 0; --n)
            s << (careless && chance (8) ? hostilePiece() : element (1));
        // One document in ten leaves its root unclosed.
        if (! chance (10))
            s << "</" << root << ">";
        return s;
    }

    std::vector<juce::MemoryBlock> seeds;
    std::mt19937 rng { seed };
    bool careless = false; // the document being built may break its own syntax
};

// Empty when every parameter is finite and in range and every controller slot
// points at one of the processor's parameters.
std::string problemsIn (SorvilAudioProcessor& p, bool checkTable)
{
    // Each parameter's raw value must be finite and within its limits, and its normalised value
    // must be finite and within [0, 1]. The first parameter that fails is reported with its raw
    // value.
    for (const auto* limits : sorvil::limits::all)
    {
        const auto raw = p.apvts.getRawParameterValue (limits->id)->load();
        const auto normalised = p.apvts.getParameter (limits->id)->getValue();
        if (! std::isfinite (raw) || raw < limits->start || raw > limits->end
            || ! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            return std::string (limits->id) + " is " + std::to_string (raw);
    }

    // Walking every controller slot costs more than the parameter check, so the caller asks for it
    // only on some iterations. A slot passes when it is empty or points at one of
    // `getParameters()`.
    if (checkTable)
        for (const auto& channel : p.midiLearn.ccTable)
            for (const auto& slot : channel)
                if (auto* param = slot.load())
                    if (! p.getParameters().contains (param))
                        return "a controller slot points at no parameter";

    return {};
}

// Builds a valid chunk from a fresh processor whose parameters are spread across their ranges and
// whose mapping list is replaced by `mappings`.
juce::MemoryBlock chunkOf (float seedValue, const std::vector<Mapping>& mappings)
{
    SorvilAudioProcessor p;
    int i = 0;
    for (auto* param : p.getParameters())
        param->setValueNotifyingHost (std::fmod (seedValue + 0.29f * (float) i++, 1.0f));
    p.midiLearn.updateMappings ([&] (std::vector<Mapping>& m)
    {
        m = mappings;
        return true;
    });
    return stateOf (p);
}
} // namespace

TEST (StateFuzz, MutatedAndHostileChunksLeaveAValidState)
{
    SorvilAudioProcessor defaults;
    // The seeds are: three mappings, one of them on channel -1; no mappings; the defaults; and a
    // hand-written chunk with a lowercase root and a focus of 300.
    Generator generator ({
        chunkOf (0.1f, { { 7, 1, "mix" }, { 74, 16, "focus" }, { 9, -1, "depth" } }),
        chunkOf (0.6f, {}),
        stateOf (defaults),
        sorvil::test::makeChunk ("<params><PARAM id=\"focus\" value=\"300\"/></params>"),
    });

    SorvilAudioProcessor processor;
    int accepted = 0;
    for (int i = 0; i < iterations; ++i)
    {
        const auto chunk = generator.next();
        // JUCE ValueTree copies share the underlying tree and `!=` compares identity, so
        // `accepted` counts restores that installed a different tree, not restores that changed
        // values.
        const auto stateBefore = processor.apvts.state;
        restore (processor, chunk);
        accepted += processor.apvts.state != stateBefore ? 1 : 0;

        // The controller table is checked on one iteration in 64.
        const auto problem = problemsIn (processor, i % 64 == 0);
        ASSERT_EQ (problem, "") << "iteration " << i << ", chunk of " << chunk.getSize() << " bytes";

        // Whatever was accepted is saved and restored unchanged.
        if (i % 97 == 0)
        {
            const auto saved = stateOf (processor);
            restore (processor, saved);
            ASSERT_EQ (sorvil::test::chunkText (stateOf (processor)), sorvil::test::chunkText (saved)) << "iteration " << i;
        }
    }

    // Enough of them reach the restore itself for the run to mean something.
    std::cout << "[ fuzz     ] " << accepted << " of " << iterations << " chunks restored\n";
    // Over 20000 of the 100000 chunks must have been restored for the run to pass.
    EXPECT_GT (accepted, iterations / 5);
}
