/*
 * Tests the processor's saved-state chunk: an exact round trip, the byte layout, chunks that must
 * be refused without touching anything, chunks that are accepted under fixed restore rules, and
 * restores running beside mapping edits or a host's audio thread. Each test builds processors
 * through Instance, which gives every parameter a non-default value and installs a mapping list.
 * Chunks move through the shared helpers stateOf, restore and makeChunk. Expected values are
 * vectors in the order of sorvil::ids::all, which rawValues and indexOfParameter both follow, so a
 * case can patch one entry by index.
 */
#include <gtest/gtest.h>

#include "ChunkBytes.h"
#include "host/HostStandIn.h"
#include "host/MessageLoop.h"
#include "processor/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <cmath>
#include <functional>
#include <thread>

namespace
{
using Mapping = MidiLearnManager::Mapping;
using sorvil::test::makeChunk;
using sorvil::test::restore;
using sorvil::test::stateOf;

// Converting out of and back into 0..1 passes through the parameter's range. For a range with
// steps, the result is the step the parameter would actually store. Later comparisons against
// getDefaultValue then compare like with like.
float legalValue (const juce::RangedAudioParameter& param, float normalised)
{
    return param.convertTo0to1 (param.convertFrom0to1 (normalised));
}

// Every parameter moved away from its default to a value of its own that it can hold.
void setDistinctValues (juce::AudioProcessor& p, float seed)
{
    // Counts parameters in getParameters order, so each one gets its own offset of 0.137 from the
    // seed. For example, seed 0.31 gives the third parameter (i = 2) fmod(0.584, 1) = 0.584.
    int i = 0;
    for (auto* param : p.getParameters())
    {
        // A reference dynamic_cast throws std::bad_cast for a parameter that is not ranged, which
        // fails the test instead of reading a wrong value.
        const auto& ranged = dynamic_cast<const juce::RangedAudioParameter&> (*param);
        const auto wanted = std::fmod (seed + 0.137f * (float) i++, 1.0f);
        auto value = legalValue (ranged, wanted);
        // If snapping lands on the default, the value is tried half a turn away (wanted + 0.5,
        // wrapped into 0..1). That moves a two-state switch resting on its default to its other
        // state.
        if (value == ranged.getDefaultValue())
            value = legalValue (ranged, std::fmod (wanted + 0.5f, 1.0f));
        // Setting through the parameter, not the tree, also updates the raw value that rawValues
        // later reads.
        param->setValueNotifyingHost (value);
    }
}

std::vector<float> rawValues (SorvilAudioProcessor& p)
{
    std::vector<float> values;
    // Reads in ids::all order. The equality checks compare whole vectors, so this order must match
    // indexOfParameter's.
    for (const auto* id : sorvil::ids::all)
        values.push_back (p.apvts.getRawParameterValue (id)->load());
    return values;
}

float rawValue (SorvilAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

int indexOfParameter (const char* id)
{
    // Linear search over the same list rawValues walks. It gives -1 for an id not in the list.
    for (int i = 0; i < sorvil::ids::numParameters; ++i)
        if (juce::String (sorvil::ids::all[i]) == id)
            return i;
    return -1;
}

void setMappings (MidiLearnManager& learn, const std::vector<Mapping>& list)
{
    // Replaces the whole list inside the manager's own edit callback, the same path the threaded
    // test uses for its edits.
    learn.updateMappings ([&] (std::vector<Mapping>& m)
    {
        m = list;
        return true;
    });
}

juce::String singleLine (const juce::XmlElement& xml)
{
    // Gives the XML without a header and on one line. This lets mapping elements be compared as
    // text and lets editedXml rebuild a chunk in the writer's own form.
    return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// Channels 1 and 16 test both ends of the table index, ch -1 must be written back unchanged, and
// one entry names a parameter id outside the checks below.
const std::vector<Mapping> mappingsA { { 7, 1, "mix" }, { 74, 16, "focus" }, { 9, -1, "depth" }, { 3, 2, "unknown" } };
// Two controllers on one channel drive the same parameter.
const std::vector<Mapping> mappingsB { { 20, 3, "ratio" }, { 21, 3, "ratio" } };

// A processor with every parameter and its mappings in a state of its own.
struct Instance
{
    Instance (float seed, const std::vector<Mapping>& mappings)
    {
        // Values are set before mappings are installed.
        setDistinctValues (processor, seed);
        setMappings (processor.midiLearn, mappings);
    }

    // The parameter tree as XML, the starting point that editedXml modifies.
    std::unique_ptr<juce::XmlElement> stateXml() { return processor.apvts.copyState().createXml(); }

    SorvilAudioProcessor processor;
};

juce::XmlElement* paramChild (juce::XmlElement& state, const char* id)
{
    // Finds the PARAM child whose id attribute matches. Returns null when the element has been
    // removed.
    return state.getChildByAttribute ("id", id);
}
} // namespace

//==============================================================================
TEST (StateChunk, RoundTripRestoresEveryParameterAndMapping)
{
    Instance a (0.31f, mappingsA);
    const auto values = rawValues (a.processor);
    SorvilAudioProcessor defaults;
    const auto defaultValues = rawValues (defaults);
    // Guards the round trip: a parameter still at its default would pass even if restore ignored
    // it.
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_NE (values[i], defaultValues[i]) << sorvil::ids::all[i];

    SorvilAudioProcessor fresh;
    restore (fresh, stateOf (a.processor));

    EXPECT_EQ (rawValues (fresh), values);
    EXPECT_EQ (fresh.midiLearn.mappings, mappingsA);
    // The controller table is indexed by channel minus one, then controller number. Mapping {74,
    // 16} lands in row 15, and {7, 1} in row 0.
    EXPECT_EQ (fresh.midiLearn.ccTable[15][74].load(), fresh.apvts.getParameter ("focus"));
    EXPECT_EQ (fresh.midiLearn.ccTable[0][7].load(), fresh.apvts.getParameter ("mix"));

    // And the restored instance writes the same chunk again.
    EXPECT_EQ (stateOf (fresh), stateOf (a.processor));
}

TEST (StateChunk, ByteLayoutIsTheFrameworksBinaryXml)
{
    Instance a (0.52f, mappingsA);
    const auto chunk = stateOf (a.processor);
    const auto* bytes = static_cast<const juce::uint8*> (chunk.getData());
    const auto size = (int) chunk.getSize();

    // Nine fixed bytes: 4 of magic, 4 of length field, and the closing zero. Anything not larger
    // than nine holds no text.
    ASSERT_GT (size, 9);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) bytes, 4), "VC2!");
    // The length field counts only the text. A 1000-byte chunk carries 991 in it.
    EXPECT_EQ ((int) sorvil::test::chunkLengthField (chunk), size - 9);
    EXPECT_EQ (bytes[size - 1], 0);

    const auto text = sorvil::test::chunkText (chunk);
    // The text's UTF-8 byte count equals the length field, so the closing zero sits outside the
    // counted length.
    EXPECT_EQ (text.getNumBytesAsUTF8(), (size_t) size - 9);
    // The writer puts exactly one space between the declaration and the root and breaks no lines,
    // as the next two checks confirm.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMS>"));
    EXPECT_FALSE (text.containsAnyOf ("\r\n\t"));
    EXPECT_FALSE (text.contains ("  "));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PARAMS");
    for (const auto* id : sorvil::ids::all)
    {
        auto* param = paramChild (*xml, id);
        ASSERT_NE (param, nullptr) << id;
        EXPECT_EQ (param->getTagName(), "PARAM");
        // Each PARAM's value attribute is the raw (not normalised) parameter value.
        EXPECT_FLOAT_EQ ((float) param->getDoubleAttribute ("value"), rawValue (a.processor, id));
    }

    // The mappings are the last child, in list order, attributes cc, ch, param.
    auto* list = xml->getChildElement (xml->getNumChildElements() - 1);
    ASSERT_TRUE (list->hasTagName ("MIDI_MAPPINGS"));
    ASSERT_EQ (list->getNumChildElements(), (int) mappingsA.size());
    // Child 2 is the third mapping, so list order is kept and channel -1 is written as -1.
    EXPECT_EQ (singleLine (*list->getChildElement (2)), "<MAP cc=\"9\" ch=\"-1\" param=\"depth\"/>");

    // A chunk fills the block from its start, whatever it held.
    juce::MemoryBlock reused (100000, true);
    // The block starts as 100000 zeroed bytes. Equality with the chunk shows it was rewritten from
    // its start and sized to the chunk, not appended to.
    a.processor.getStateInformation (reused);
    EXPECT_EQ (reused, chunk);

    // An instance that never stored its mappings writes no list.
    SorvilAudioProcessor untouched;
    // A processor whose mappings were never set writes no list at all, rather than an empty one.
    EXPECT_FALSE (sorvil::test::chunkText (stateOf (untouched)).contains ("MIDI_MAPPINGS"));
}

//==============================================================================
TEST (StateChunk, RejectedBlocksLeaveTheStateExactlyAsItWas)
{
    Instance b (0.77f, mappingsB);
    const auto good = stateOf (b.processor);
    const auto goodText = sorvil::test::chunkText (good);

    const auto firstBytes = [&] (size_t n)
    {
        return juce::MemoryBlock (good.getData(), n);
    };
    const auto withLength = [&] (juce::uint32 length)
    {
        auto chunk = good;
        sorvil::test::setChunkLengthField (chunk, length);
        return chunk;
    };
    const auto withByte = [&] (int offset, juce::uint8 value)
    {
        auto chunk = good;
        // Overwrites one byte of a copy of the good chunk in place. The other builders also work
        // on copies, so good stays intact.
        static_cast<juce::uint8*> (chunk.getData())[offset] = value;
        return chunk;
    };
    const auto withText = [&] (const juce::String& from, const juce::String& to)
    {
        return makeChunk (goodText.replace (from, to));
    };
    // Raw bytes where the first "@" stands in the edited text: sequences no juce::String holds.
    const auto withRawBytes = [&] (const juce::String& from, const juce::String& to, std::initializer_list<juce::uint8> raw)
    {
        auto chunk = withText (from, to);
        // The character index from indexOf works as a byte offset because everything before the
        // first "@" is plain ASCII. Each following "@" then takes the next raw byte.
        auto at = (size_t) (sorvil::test::chunkHeaderSize + sorvil::test::chunkText (chunk).indexOf ("@"));
        for (auto byte : raw)
            chunk[at++] = (char) byte;
        return chunk;
    };

    // One hundred nested X elements placed inside the root.
    juce::String deep;
    for (int i = 0; i < 100; ++i)
        deep << "<X>";
    for (int i = 0; i < 100; ++i)
        deep << "</X>";

    // Invalid UTF-8 inside a value: a lead byte whose sequence is cut short.
    const auto valueOffset = sorvil::test::chunkHeaderSize + goodText.indexOf ("value=\"") + 7;

    struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
    };
    // The length cases read the field as a signed 32-bit number: 0xffffffff is -1 and 0x80000000
    // the most negative value. A positive length larger than the data is accepted, as the next
    // test shows.
    const std::vector<Case> cases {
        { "no bytes", {} },
        { "the header alone", firstBytes (8) },
        { "the header and a zero byte", [&] { auto c = firstBytes (9); c[8] = 0; return c; }() },
        { "a wrong magic number", withByte (0, 'W') },
        { "a length of 0", withLength (0) },
        { "a length of -1", withLength (0xffffffff) },
        { "the most negative length", withLength (0x80000000) },
        { "a text starting with a zero byte", withByte (8, 0) },
        { "a text cut in the middle", makeChunk (goodText.substring (0, goodText.length() / 2)) },
        { "a text with no element", makeChunk ("<?xml version=\"1.0\"?> just words") },
        { "a root named STATE", withText ("PARAMS>", "STATE>") },
        { "a root named PARAMETERS", withText ("PARAMS>", "PARAMETERS>") },
        { "a single PARAM as the root", makeChunk ("<PARAM id=\"mix\" value=\"1\"/>") },
        { "elements nested 100 deep", withText ("</PARAMS>", deep + "</PARAMS>") },
        { "invalid UTF-8", withByte (valueOffset, 0xe2) },
        // The framework's reader decodes an overlong form: this is "<?pi x?>text" to it.
        { "an overlong '<' hiding a processing instruction", withRawBytes ("<PARAMS>", "<PARAMS>@@?pi x?>text", { 0xc0, 0xbc }) },
        { "an encoded surrogate", withRawBytes ("<PARAMS>", "<PARAMS a=\"@@@\">", { 0xed, 0xa0, 0x80 }) },
        { "a code point beyond Unicode", withRawBytes ("<PARAMS>", "<PARAMS a=\"@@@@\">", { 0xf4, 0x90, 0x80, 0x80 }) },
        { "a document type with entities", withText ("<PARAMS>", "<!DOCTYPE PARAMS [<!ENTITY a \"&a;&a;\">]><PARAMS>") },
        { "an unknown entity", withText ("<PARAMS>", "<PARAMS note=\"&nope;\">") },
        { "a character reference cut off at the end", makeChunk ("<PARAMS a=\"&#x") },
        { "a reference to character zero", withText ("<PARAMS>", "<PARAMS a=\"&#0;\">") },
        { "a reference beyond Unicode", withText ("<PARAMS>", "<PARAMS a=\"&#x110000;\">") },
        { "a processing instruction and text inside the root", withText ("<PARAMS>", "<PARAMS><?pi x?>text") },
        // Names no XML writer makes: the framework would write them back as they came.
        { "an attribute name starting with a digit", withText ("<PARAMS>", "<PARAMS 1st=\"x\">") },
        { "an element name starting with a dot", withText ("</PARAMS>", "<.x/></PARAMS>") },
    };

    // Every rejected chunk goes into this same instance. A partial apply by one case would
    // therefore also break the checks of all later cases.
    Instance a (0.21f, mappingsA);
    const auto before = stateOf (a.processor);
    const auto valuesBefore = rawValues (a.processor);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restore (a.processor, c.chunk);
        EXPECT_EQ (rawValues (a.processor), valuesBefore);
        EXPECT_EQ (a.processor.midiLearn.mappings, mappingsA);
        // Comparing whole saved chunks also covers tree content that rawValues and the mapping
        // list do not expose.
        EXPECT_EQ (stateOf (a.processor), before);
    }

    // A null pointer must be ignored whether the stated size is zero or not.
    a.processor.setStateInformation (nullptr, 0);
    a.processor.setStateInformation (nullptr, 100);
    EXPECT_EQ (stateOf (a.processor), before);

    // The same bytes, made whole, are accepted: the cases failed for the stated reason only.
    restore (a.processor, good);
    EXPECT_EQ (rawValues (a.processor), rawValues (b.processor));
}

TEST (StateChunk, AcceptedBlocksFollowTheRestoreRules)
{
    Instance b (0.77f, mappingsB);
    const auto bValues = rawValues (b.processor);
    const auto good = stateOf (b.processor);
    const auto goodText = sorvil::test::chunkText (good);

    const auto editedXml = [&] (const std::function<void (juce::XmlElement&)>& edit)
    {
        auto xml = b.stateXml();
        edit (*xml);
        // Rebuilds the text in the writer's own form, declaration, one space, then the root on one
        // line, so only the edit differs from B's chunk.
        return makeChunk (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ") + singleLine (*xml));
    };

    auto longer = good;
    // 0x7fffffff is far beyond the data yet positive, and the chunk is accepted. Compare the zero
    // and negative lengths that were refused.
    sorvil::test::setChunkLengthField (longer, 0x7fffffff);
    auto trailing = good;
    // Bytes after the closing zero are ignored.
    trailing.append ("garbage", 7);

    struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
        // Each entry overrides one parameter in the expected vector, with its default, its limit
        // or a parsed number. Every other parameter must equal B's.
        std::vector<std::pair<const char*, float>> differences; // parameters not as in B
        std::vector<Mapping> mappings;
    };
    const std::vector<Case> cases {
        { "a lower-case root", makeChunk (goodText.replace ("PARAMS>", "params>")), {}, mappingsB },
        { "a length field larger than the data", longer, {}, mappingsB },
        { "bytes after the zero byte", trailing, {}, mappingsB },
        { "comments, blanks and character data", makeChunk (goodText.replace ("<PARAMS>", "<!-- saved --> \n<PARAMS>\n<!-- c --><![CDATA[<x>]]> text ")), {}, mappingsB },
        { "missing parameters", editedXml ([] (juce::XmlElement& x)
          {
              x.removeChildElement (paramChild (x, "focus"), true);
              x.removeChildElement (paramChild (x, "lookahead"), true);
          }), { { "focus", sorvil::limits::focus.defaultValue }, { "lookahead", sorvil::limits::lookahead.defaultValue } }, mappingsB },
        { "no MIDI_MAPPINGS", editedXml ([] (juce::XmlElement& x) { x.deleteAllChildElementsWithTagName ("MIDI_MAPPINGS"); }),
          {}, {} },
        { "values that are no finite number", editedXml ([] (juce::XmlElement& x)
          {
              paramChild (x, "focus")->setAttribute ("value", "nan");
              paramChild (x, "depth")->setAttribute ("value", "inf");
              paramChild (x, "ratio")->setAttribute ("value", "-inf");
              // 1e39 is finite as a double but beyond float range, so it counts with the
              // non-finite values and falls back to the default.
              paramChild (x, "mix")->setAttribute ("value", "1e39");
              paramChild (x, "knee")->setAttribute ("value", "NaN");
              paramChild (x, "hold")->setAttribute ("value", "1e99999999999");
          }),
          { { "focus", sorvil::limits::focus.defaultValue }, { "depth", sorvil::limits::depth.defaultValue },
            { "ratio", sorvil::limits::ratio.defaultValue }, { "mix", sorvil::limits::mix.defaultValue },
            { "knee", sorvil::limits::knee.defaultValue }, { "hold", sorvil::limits::hold.defaultValue } },
          mappingsB },
        { "only whole numbers are values", editedXml ([] (juce::XmlElement& x)
          {
              // Leading blanks with trailing letters are refused, while a plus sign and
              // surrounding blanks are accepted: "+12" becomes 12 and " 2.5e2 " becomes 250. An
              // exponent with no digits ("3e") is refused.
              paramChild (x, "focus")->setAttribute ("value", " 300abc");
              paramChild (x, "depth")->setAttribute ("value", "+12");
              paramChild (x, "ratio")->setAttribute ("value", "words");
              paramChild (x, "release")->setAttribute ("value", " 2.5e2 ");
              paramChild (x, "knee")->setAttribute ("value", "3e");
          }),
          { { "focus", sorvil::limits::focus.defaultValue }, { "depth", 12.0f },
            { "ratio", sorvil::limits::ratio.defaultValue }, { "release", 250.0f },
            { "knee", sorvil::limits::knee.defaultValue } },
          mappingsB },
        { "a finite value out of range is limited", editedXml ([] (juce::XmlElement& x)
          {
              // 5000 is finite, so it is not replaced by the default but limited to the range end.
              paramChild (x, "focus")->setAttribute ("value", "5000");
          }), { { "focus", sorvil::limits::focus.end } }, mappingsB },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A fresh target per case, so one case's result cannot carry into the next.
        Instance a (0.21f, mappingsA);
        // The preset name is not part of the chunk, so a restore must leave it alone.
        a.processor.presetManager.currentName = "Deep Sub";
        restore (a.processor, c.chunk);

        auto expected = bValues;
        for (const auto& [id, value] : c.differences)
            expected[(size_t) indexOfParameter (id)] = value;

        EXPECT_EQ (rawValues (a.processor), expected);
        EXPECT_EQ (a.processor.midiLearn.mappings, c.mappings);
        EXPECT_EQ (a.processor.presetManager.currentName, "Deep Sub");
        // A lower-case root is accepted, but the tree keeps the type PARAMS and the next save
        // writes PARAMS again.
        EXPECT_EQ (a.processor.apvts.state.getType().toString(), "PARAMS");
        EXPECT_TRUE (sorvil::test::chunkText (stateOf (a.processor)).contains ("?> <PARAMS>"));
    }
}

TEST (StateChunk, ARepeatedAttributeCountsOnceAndSurvivesTheNextSave)
{
    Instance b (0.77f, mappingsB);
    // The inserted value="300" and cc="5" come before the original attributes. The checks below
    // show the first occurrence of a repeated attribute wins.
    const auto text = sorvil::test::chunkText (stateOf (b.processor))
                          .replace ("id=\"focus\"", "id=\"focus\" value=\"300\"")
                          .replace ("<MAP cc=\"20\"", "<MAP cc=\"5\" cc=\"20\"");

    SorvilAudioProcessor first;
    restore (first, makeChunk (text));
    EXPECT_EQ (rawValue (first, "focus"), 300.0f);
    EXPECT_EQ (first.midiLearn.mappings.front().cc, 5);

    SorvilAudioProcessor second;
    // Saving the processor that read the duplicates and restoring that chunk gives the same values
    // and mappings, so the chosen values survive a save.
    restore (second, stateOf (first));
    EXPECT_EQ (rawValues (second), rawValues (first));
    EXPECT_EQ (second.midiLearn.mappings, first.midiLearn.mappings);
}

TEST (StateChunk, WithoutMappingsInTheChunkNoControllerDrivesAnything)
{
    Instance a (0.21f, mappingsA);
    SorvilAudioProcessor neverMapped;
    // A chunk with no mapping list clears both the list and every table slot. It does not keep the
    // old controllers active.
    restore (a.processor, stateOf (neverMapped));

    EXPECT_TRUE (a.processor.midiLearn.mappings.empty());
    for (const auto& channel : a.processor.midiLearn.ccTable)
        for (const auto& slot : channel)
            EXPECT_EQ (slot.load(), nullptr);
}

//==============================================================================
// Edits of the mapping list on the message thread and restores on a host thread
// run side by side; each must see the other whole.
TEST (StateChunk, RestoresOnAHostThreadAndMappingEditsDoNotInterleave)
{
    Instance a (0.21f, mappingsA);
    Instance b (0.77f, mappingsB);
    const auto chunkA = stateOf (a.processor);
    const auto chunkB = stateOf (b.processor);

    SorvilAudioProcessor target;
    std::atomic<bool> done { false };
    std::thread host ([&]
    {
        for (int i = 0; i < 300; ++i)
            restore (target, i % 2 == 0 ? chunkA : chunkB);
        done = true;
    });

    for (int i = 0; ! done; ++i)
    {
        target.midiLearn.updateMappings ([i] (std::vector<Mapping>& m)
        {
            // i % 128 and 1 + i % 16 keep each edit within controller 0..127 and channel 1..16.
            m.push_back ({ i % 128, 1 + i % 16, "mix" });
            return true;
        });
        juce::MemoryBlock chunk;
        // Saving between edits reads the list while the host thread may be restoring it.
        target.getStateInformation (chunk);
        sorvil::host::runMessageLoopFor (1);
    }
    host.join();

    // The list and the tree agree: the last restore or edit wrote both.
    const auto listed = target.midiLearn.mappings;
    // Rebuilding the list from the tree and finding it unchanged shows that the last writer
    // updated both the list and the tree, with no mix of the two.
    target.midiLearn.restoreFromState();
    EXPECT_EQ (target.midiLearn.mappings, listed);
}

//==============================================================================
// A switch a host set between off and on holds, saves and restores exactly what it
// means, also where the host set another value meaning the same in between.
TEST (StateChunk, SwitchesRestoreExactlyTheValueTheyWereSavedWith)
{
    const struct
    {
        // saved and between sit on the same side of the switch or on opposite sides. For example,
        // 0.58 saved then 0.975 set (both on) must read back exactly 1.0, not 0.975.
        float saved, between, readBack;
    } cases[] = { { 0.58f, 0.975f, 1.0f }, { 0.42f, 0.1f, 0.0f }, { 0.58f, 0.3f, 1.0f } };
    SorvilAudioProcessor processor;
    for (const char* id : { "bypass", "auto_gain", "listen" })
    {
        auto& p = *processor.apvts.getParameter (id);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (id) + ": " + juce::String (c.saved) + " saved, " + juce::String (c.between) + " set");
            p.setValueNotifyingHost (c.saved);
            const auto chunk = stateOf (processor);
            p.setValueNotifyingHost (c.between);
            restore (processor, chunk);
            EXPECT_EQ (p.getValue(), c.readBack);
            EXPECT_EQ (rawValue (processor, id), c.readBack);
            // The chunk saved after the restore is byte for byte the one restored, so the switch
            // stores its snapped state.
            EXPECT_EQ (stateOf (processor), chunk);
        }
    }
}

//==============================================================================
TEST (StateChunk, HostChunkSequenceGetGetSetReadBack)
{
    sorvil::host::HostStandIn host;
    auto& processor = host.processor();
    setDistinctValues (processor, 0.43f);
    setMappings (processor.midiLearn, mappingsA);

    std::vector<float> before;
    // Normalised values taken before the exchange, the same form exchange.valuesAfterRestore is
    // compared in.
    for (auto* p : processor.getParameters())
        before.push_back (p->getValue());

    host.startAudioThread();
    // Waits until the audio thread has really processed blocks, so the exchange happens while
    // audio is running.
    ASSERT_TRUE (host.waitForBlocks (2));
    const auto exchange = host.exchangeState();
    ASSERT_TRUE (host.waitForBlocks (2));
    host.stopAudioThread();

    // The two chunks taken in a row must match exactly, and setting the second must give the
    // values read earlier.
    EXPECT_EQ (exchange.first, exchange.second);
    EXPECT_EQ (exchange.valuesAfterRestore, before);
    EXPECT_EQ (processor.midiLearn.mappings, mappingsA);

    // A new instance given the chunk by its host reads back the same values.
    sorvil::host::HostStandIn other;
    // A separate instance given the second chunk must end with the same values and the same
    // mapping list.
    EXPECT_EQ (other.setState (exchange.second), before);
    EXPECT_EQ (other.processor().midiLearn.mappings, mappingsA);
}
