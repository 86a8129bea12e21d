/*
 * Tests the preset manager: the folder it makes under the test home, the factory table of 250
 * presets, loading a factory row by index, and loading a preset file from disk. Helpers read and
 * set parameters by id and record which parameter indices the host is told about. Other helpers
 * snapshot the MIDI mappings from three places: the state tree's MIDI_MAPPINGS child, the
 * manager's list and its per-channel controller table. The load tests compare values, state,
 * notifications, the current name and those snapshots before and after each load. A load must
 * therefore leave the mappings as they were, and a refused file must change nothing at all.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/TestHelpers.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace
{
using sorvil::namesIn;
using sorvil::Preset;
using sorvil::SystemPath;
using Mapping = MidiLearnManager::Mapping;

// The type of the state's mappings child, which the load tests check is never taken from a file.
const juce::Identifier mappingsType { "MIDI_MAPPINGS" };

// The 18 parameters a factory preset sets, in the order the host must hear of them.
struct Field
{
    const char* id;
    // Returns the preset's value as a float, converting the character index and both switches, so
    // each field compares directly with a raw parameter value.
    float (*get) (const Preset&);
};

const Field presetFields[] = {
    { "focus", [] (const Preset& p) { return p.focusHz; } },
    { "depth", [] (const Preset& p) { return p.depthDb; } },
    { "threshold", [] (const Preset& p) { return p.thresholdDb; } },
    { "ratio", [] (const Preset& p) { return p.ratio; } },
    { "attack", [] (const Preset& p) { return p.attackMs; } },
    { "release", [] (const Preset& p) { return p.releaseMs; } },
    { "mix", [] (const Preset& p) { return p.mixPercent; } },
    { "sc_hpf", [] (const Preset& p) { return p.scHpfHz; } },
    { "sc_lpf", [] (const Preset& p) { return p.scLpfHz; } },
    { "hold", [] (const Preset& p) { return p.holdMs; } },
    { "lookahead", [] (const Preset& p) { return p.lookaheadMs; } },
    { "knee", [] (const Preset& p) { return p.kneeDb; } },
    { "stereo_link", [] (const Preset& p) { return p.stereoLinkPercent; } },
    { "makeup", [] (const Preset& p) { return p.makeupDb; } },
    { "output", [] (const Preset& p) { return p.outputDb; } },
    { "character", [] (const Preset& p) { return (float) p.character; } },
    { "auto_gain", [] (const Preset& p) { return p.autoGain ? 1.0f : 0.0f; } },
    { "listen", [] (const Preset& p) { return p.listen ? 1.0f : 0.0f; } },
};

// A missing id throws, with the id in the message.
juce::RangedAudioParameter& param (SorvilAudioProcessor& p, const char* id)
{
    auto* found = p.apvts.getParameter (id);
    if (found == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *found;
}

// The atomic raw value, in the parameter's own unit, that the audio thread reads.
float raw (SorvilAudioProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }

void setRaw (SorvilAudioProcessor& p, const char* id, float value)
{
    auto& prm = param (p, id);
    // Converts to 0..1 and notifies the host, so an attached recorder sees the change.
    prm.setValueNotifyingHost (prm.convertTo0to1 (value));
}

// Float grids are not exact decimals (2 ms snaps to 2.0000002 ms), so "on the grid"
// allows a hundredth of a step.
float tolerance (const juce::RangedAudioParameter& prm) { return 0.01f * prm.getNormalisableRange().interval; }

bool onInterval (const juce::RangedAudioParameter& prm, float value)
{
    // Snaps to the range's grid and accepts the value if the snap moves it by no more than the
    // tolerance; attack's 0.001 ms step allows 0.00001 ms.
    return std::abs (prm.getNormalisableRange().snapToLegalValue (value) - value) <= tolerance (prm);
}

std::map<juce::String, float> allRawValues (SorvilAudioProcessor& p)
{
    // Keyed by id, so two maps compare all twenty values at once.
    std::map<juce::String, float> values;
    for (auto* id : sorvil::ids::all)
        values[id] = raw (p, id);
    return values;
}

// The parameter's position in the processor's list, which is the index a listener is told; -1 if
// no parameter has the id.
int indexOf (SorvilAudioProcessor& p, const char* id)
{
    const auto& params = p.getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (dynamic_cast<juce::RangedAudioParameter*> (params[i])->getParameterID() == id)
            return i;
    return -1;
}

struct ParameterRecorder : juce::AudioProcessorListener
{
    // Registers on construction and unregisters on destruction, so a recorder scoped inside a loop
    // hears only that iteration's calls.
    explicit ParameterRecorder (juce::AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ParameterRecorder() override { processor.removeListener (this); }

    // Keeps each changed index in arrival order, repeats included.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { indices.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    std::vector<int> indices;
};

// MIDI mappings as the instance holds them: the tree's child (what the manager's
// saveToState writes) read back into the manager's list.
void installMappings (SorvilAudioProcessor& p, const std::vector<Mapping>& mappings)
{
    auto& state = p.apvts.state;
    // Drops any existing child first, so the state ends with exactly one mappings node, appended
    // as its last child.
    state.removeChild (state.getChildWithName (mappingsType), nullptr);

    juce::ValueTree node (mappingsType);
    for (const auto& m : mappings)
    {
        juce::ValueTree map ("MAP");
        map.setProperty ("cc", m.cc, nullptr);
        map.setProperty ("ch", m.ch, nullptr);
        map.setProperty ("param", m.param, nullptr);
        node.appendChild (map, nullptr);
    }
    state.appendChild (node, nullptr);
    // Reloads the manager's list and controller table from the node just written.
    p.midiLearn.restoreFromState();
}

juce::String describe (const std::vector<Mapping>& mappings)
{
    juce::String text;
    for (const auto& m : mappings)
        text << m.cc << "/" << m.ch << "/" << m.param << ";";
    return text;
}

// What an instance's mappings are, seen from the tree, the list and the audio table.
struct MappingSnapshot
{
    explicit MappingSnapshot (SorvilAudioProcessor& p)
        : tree (p.apvts.state.getChildWithName (mappingsType).createCopy()),
          list (describe (p.midiLearn.mappings))
    {
        // Flattens the controller table, channel by channel, into the parameter pointers its slots
        // hold.
        for (auto& channel : p.midiLearn.ccTable)
            for (auto& slot : channel)
                table.push_back (slot.load());
    }

    juce::ValueTree tree;
    juce::String list;
    std::vector<juce::RangedAudioParameter*> table;
};

void expectMappingsKept (SorvilAudioProcessor& p, const MappingSnapshot& before)
{
    const MappingSnapshot after (p);
    EXPECT_EQ (after.list, before.list);
    EXPECT_TRUE (after.table == before.table);

    auto& state = p.apvts.state;
    int count = 0;
    // Counts the mappings children so that a duplicated node shows.
    for (const auto& child : state)
        count += child.hasType (mappingsType) ? 1 : 0;

    // An instance that had no mappings child must still have none.
    if (! before.tree.isValid())
    {
        EXPECT_EQ (count, 0);
        return;
    }
    EXPECT_EQ (count, 1);
    // The kept node must also be the state's last child and equivalent to the saved copy.
    const auto last = state.getChild (state.getNumChildren() - 1);
    EXPECT_TRUE (last.hasType (mappingsType));
    EXPECT_TRUE (last.isEquivalentTo (before.tree)) << last.toXmlString();
}

// Drives a mapped controller end to end, where the manager has given it a table slot.
void expectControllerDrives (SorvilAudioProcessor& p, const Mapping& m)
{
    // The table is indexed by channel minus one and then by controller number; a mapping with no
    // parameter in its slot is skipped.
    auto* target = p.midiLearn.ccTable[(size_t) m.ch - 1][(size_t) m.cc].load();
    if (target == nullptr)
        return;

    juce::MidiBuffer midi;
    // Value 127 at sample 0 must move the target to normalised 1.0; the message loop is pumped
    // until it does.
    midi.addEvent (juce::MidiMessage::controllerEvent (m.ch, m.cc, 127), 0);
    p.midiLearn.processMidi (midi);
    EXPECT_TRUE (sorvil::test::pumpMessagesUntil ([target] { return target->getValue() == 1.0f; }));
}

// The 1/16 entry exercises the table's last channel row.
const std::vector<Mapping> twoMappings { { 74, 3, "focus" }, { 1, 16, "depth" } };

juce::File presetFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("Tollmark/Sorvil/Presets"); }

juce::File writeFile (const juce::File& dir, const juce::String& name, const juce::String& text)
{
    auto file = dir.getChildFile (name);
    // Writes CRLF line endings with no Unicode header bytes, and fails the test if the write
    // fails.
    EXPECT_TRUE (file.replaceWithText (text, false, false, "\r\n"));
    return file;
}

// A preset file as the editor writes it: the whole state without its mappings.
juce::String savedPresetText (SorvilAudioProcessor& p)
{
    auto copy = p.apvts.copyState();
    copy.removeChild (copy.getChildWithName (mappingsType), nullptr);
    // The whole state as XML, with the mappings child removed.
    return copy.createXml()->toString();
}

juce::String presetText (const juce::String& root, const std::vector<std::pair<const char*, const char*>>& params,
                         const juce::String& extraChildren = {})
{
    // Values are inserted unescaped, so a row can carry any text for the loader to parse;
    // extraChildren goes in as given, just before the closing tag.
    juce::String text ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n");
    for (const auto& [id, value] : params)
        text << "  <PARAM id=\"" << id << "\" value=\"" << value << "\"/>\n";
    return text + extraChildren + "</" + root + ">\n";
}
} // namespace

//==============================================================================
TEST (PresetFolder, IsUnderTheTemporaryHome)
{
    const juce::File home ("~");
    // Checked first because later tests delete the documents and preset folders, which must lie
    // under the test home.
    ASSERT_TRUE (home.getFullPathName().contains ("sorvil-test-home"));

    SorvilAudioProcessor p;
    const auto dir = p.presetManager.getPresetFolder();
    EXPECT_EQ (dir, home.getChildFile ("Documents/Tollmark/Sorvil/Presets"));
    EXPECT_TRUE (dir.isDirectory());
    EXPECT_EQ (p.presetManager.extension, ".sorvil");
    EXPECT_EQ (p.presetManager.currentName, "Init");
}

TEST (PresetFolder, CreatedWithEveryMissingParent)
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_TRUE (documents.isAChildOf (juce::File ("~")));
    // Removes the documents folder and with it the whole chain of parents that the preset folder
    // needs.
    documents.deleteRecursively();
    ASSERT_FALSE (documents.exists());

    SorvilAudioProcessor p;
    EXPECT_TRUE (presetFolder().isDirectory());
}

TEST (PresetFolder, ExistingFolderAndFilesLeftAlone)
{
    const auto dir = presetFolder();
    dir.deleteRecursively();
    ASSERT_TRUE (dir.createDirectory());
    // A user file with a known text and modification time, plus a subfolder, must survive the
    // construction of a processor.
    const auto file = writeFile (dir, "Mine.sorvil", "<PARAMS/>");
    const juce::Time stamp (2001, 1, 1, 12, 0);
    ASSERT_TRUE (file.setLastModificationTime (stamp));
    ASSERT_TRUE (dir.getChildFile ("Old").createDirectory());

    SorvilAudioProcessor p;

    EXPECT_EQ (file.loadFileAsString(), "<PARAMS/>");
    EXPECT_EQ (file.getLastModificationTime(), stamp);
    // Two children remain, the file and the Old folder, so nothing was added.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
}

// A home whose name is not UTF-8: the framework names it with U+FFFD, a folder
// that is not there. Building the processor reads it safely and makes no folders,
// neither there nor by the name the framework gives it.
TEST (PresetFolder, NoneMadeUnderAHomeTheFrameworkCannotName)
{
    sorvil::test::TemporaryFolder temp;
    const auto odd = SystemPath::of (temp.folder).child ("h\xe0me-of-a-user");
    ASSERT_EQ (::mkdir (odd.c_str(), 0755), 0);
    const std::string home = std::getenv ("HOME");
    // HOME points at the odd folder only while the processor in the block exists; the processor is
    // destroyed before HOME is restored.
    ASSERT_EQ (::setenv ("HOME", odd.c_str(), 1), 0);
    {
        SorvilAudioProcessor p;
        EXPECT_FALSE (p.presetManager.getPresetFolder().exists());
    }
    ASSERT_EQ (::setenv ("HOME", home.c_str(), 1), 0);

    // Nothing appeared inside the odd home, and the temporary folder holds only that home.
    EXPECT_TRUE (namesIn (odd).empty());
    EXPECT_EQ (namesIn (SystemPath::of (temp.folder)), std::vector<std::string> { odd.name() });
}

//==============================================================================
TEST (FactoryTable, CategoriesInOrderWithTheirCounts)
{
    const std::vector<std::pair<juce::String, int>> expected {
        { "Essentials", 10 }, { "House", 20 }, { "Techno", 20 }, { "EDM / Big Room", 15 }, { "Trance", 15 },
        { "Dubstep / Bass", 15 }, { "Trap / 808", 20 }, { "Hip-Hop / Boom Bap", 10 }, { "Drum & Bass", 15 },
        { "Pop", 15 }, { "Rock / Indie", 10 }, { "RnB / Soul", 10 }, { "Funk / Disco", 10 },
        { "Reggaeton / Latin", 10 }, { "Afrobeats / Dancehall", 10 }, { "Ambient / Downtempo", 10 },
        { "Cinematic / Score", 10 }, { "Utility", 15 }, { "Extreme FX", 10 }
    };

    std::vector<std::pair<juce::String, int>> found;
    for (const auto& preset : sorvil::factoryPresets())
    {
        // Groups consecutive rows by category, so a category split across two runs would appear
        // twice and fail the comparison. The counts add up to 250.
        if (found.empty() || found.back().first != preset.category)
            found.push_back ({ preset.category, 0 });
        ++found.back().second;
    }
    EXPECT_EQ (found, expected);
    EXPECT_EQ (sorvil::factoryPresets().size(), 250u);
}

TEST (FactoryTable, OnlyTheFirstRowIsTheDefaultsAndNoTwoRowsAreEqual)
{
    SorvilAudioProcessor p;
    const auto& presets = sorvil::factoryPresets();

    // A row equals the defaults when each of its fields, normalised, equals its parameter's
    // default.
    auto isDefaults = [&p] (const Preset& preset)
    {
        for (const auto& field : presetFields)
        {
            auto& prm = param (p, field.id);
            if (prm.convertTo0to1 (field.get (preset)) != prm.getDefaultValue())
                return false;
        }
        return true;
    };
    auto sameValues = [] (const Preset& a, const Preset& b)
    {
        for (const auto& field : presetFields)
            if (field.get (a) != field.get (b))
                return false;
        return true;
    };

    // Row 0 is the defaults and each later row differs from them. Names must be unique, and each
    // of the 31125 pairs of rows must differ in at least one field.
    EXPECT_TRUE (isDefaults (presets[0]));
    std::set<std::string> names;
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_TRUE (names.insert (presets[i].name).second) << presets[i].name;
        if (i > 0)
            EXPECT_FALSE (isDefaults (presets[i])) << presets[i].name;
        for (size_t j = i + 1; j < presets.size(); ++j)
            EXPECT_FALSE (sameValues (presets[i], presets[j])) << presets[i].name << " / " << presets[j].name;
    }
}

TEST (FactoryTable, TellingRows)
{
    constexpr int clean = 0, opto = 1, fet = 2;
    // Expected rows are Preset aggregates written by position; they are compared field by field
    // through presetFields getters.
    const std::vector<std::pair<int, Preset>> rows {
        { 0, { "Essentials", "Init", 100, 6, -24, 4, 2, 140, 100, 30, 1500, 0, 6, 100, 0, 0, 0, opto, false, false } },
        { 4, { "Essentials", "Transparent Auto", 100, 5, -24, 4, 2, 140, 100, 30, 1500, 0, 10, 100, 0, 0, 0, clean, true, false } },
        { 7, { "Essentials", "Parallel 50/50", 100, 10, -24, 6, 2, 140, 50, 30, 1500, 0, 6, 100, 0, 0, 0, opto, false, false } },
        { 50, { "EDM / Big Room", "EDM Big Room", 120, 14, -26, 6, 1, 180, 100, 40, 1200, 0, 4, 100, 1, 0, 2, fet, false, false } },
        { 104, { "Trap / 808", "Sub Only Duck", 70, 4, -20, 3, 2, 90, 100, 45, 700, 10, 8, 100, 0, 0, 0, clean, false, false } },
        { 229, { "Utility", "Stereo Loose Groove", 100, 6, -24, 4, 2, 140, 100, 30, 1500, 0, 6, 30, 0, 0, 0, clean, false, false } },
        { 230, { "Utility", "Hard Limiter Style", 100, 20, -24, 20, 0.1f, 140, 100, 30, 1500, 0, 0.5f, 100, 0, 0, 0, fet, false, false } },
        { 232, { "Utility", "Lookahead Precision", 100, 6, -24, 4, 0.5f, 140, 100, 30, 1500, 0, 6, 100, 0, 0, 5, clean, false, false } },
        { 233, { "Utility", "Long Hold Gate", 100, 6, -24, 4, 2, 200, 100, 30, 1500, 100, 6, 100, 0, 0, 0, clean, false, false } },
        { 238, { "Utility", "Zero Duck Reference", 100, 0, -24, 4, 2, 140, 100, 30, 1500, 0, 6, 100, 0, 0, 0, clean, false, false } },
        { 239, { "Utility", "Full Range Duck", 1200, 6, -24, 4, 2, 140, 100, 30, 1500, 0, 8, 100, 0, 0, 0, clean, false, false } },
        { 242, { "Extreme FX", "Total Blackout", 120, 24, -36, 20, 0.5f, 300, 100, 30, 1500, 0, 4, 100, 0, 0, 0, fet, false, false } },
        { 245, { "Extreme FX", "Tidal Wave", 120, 20, -30, 10, 0.5f, 600, 100, 30, 1500, 0, 8, 100, 0, 0, 0, fet, false, false } },
        { 249, { "Extreme FX", "Kill Switch", 120, 24, -30, 20, 0.1f, 100, 100, 30, 1500, 0, 0, 100, 0, 0, 0, fet, false, false } },
    };

    const auto& presets = sorvil::factoryPresets();
    for (const auto& [row, expected] : rows)
    {
        const auto& actual = presets[(size_t) row];
        EXPECT_STREQ (actual.category, expected.category) << row;
        EXPECT_STREQ (actual.name, expected.name) << row;
        for (const auto& field : presetFields)
            EXPECT_EQ (field.get (actual), field.get (expected)) << row << " " << field.id;
    }
    EXPECT_STREQ (presets[223].name, "Game Mix Sorvil");
    EXPECT_STREQ (presets[223].category, "Cinematic / Score");
}

TEST (FactoryTable, CountsAcrossTheTable)
{
    const auto& presets = sorvil::factoryPresets();
    auto count = [&presets] (auto predicate)
    { return std::count_if (presets.begin(), presets.end(), predicate); };

    // Exact counts over the 250 rows; the three character counts, 37 + 127 + 86, make 250.
    EXPECT_EQ (count ([] (const Preset& p) { return p.focusHz == 100.0f; }), 67);
    EXPECT_EQ (count ([] (const Preset& p) { return p.character == 0; }), 37);
    EXPECT_EQ (count ([] (const Preset& p) { return p.character == 1; }), 127);
    EXPECT_EQ (count ([] (const Preset& p) { return p.character == 2; }), 86);
    EXPECT_EQ (count ([] (const Preset& p) { return p.autoGain; }), 15);
    // Mix is 100 in 245 rows, so the other five lie between 50 and 90.
    EXPECT_EQ (count ([] (const Preset& p) { return p.mixPercent == 100.0f; }), 245);
    EXPECT_EQ (count ([] (const Preset& p) { return p.mixPercent != 100.0f && (p.mixPercent < 50.0f || p.mixPercent > 90.0f); }), 0);
    EXPECT_EQ (count ([] (const Preset& p) { return p.holdMs == 0.0f; }), 193);
    EXPECT_EQ (count ([] (const Preset& p) { return p.lookaheadMs == 0.0f; }), 214);
    EXPECT_EQ (count ([] (const Preset& p) { return p.makeupDb == 1.0f && std::strcmp (p.category, "EDM / Big Room") == 0; }), 13);
    // Makeup is only 0 or 1, nonzero only in EDM / Big Room, where 13 rows have 1.
    EXPECT_EQ (count ([] (const Preset& p) { return p.makeupDb != 0.0f && p.makeupDb != 1.0f; }), 0);
    EXPECT_EQ (count ([] (const Preset& p) { return p.makeupDb != 0.0f && std::strcmp (p.category, "EDM / Big Room") != 0; }), 0);
    // No row sets output or listen.
    EXPECT_EQ (count ([] (const Preset& p) { return p.outputDb != 0.0f || p.listen; }), 0);

    for (const auto& p : presets)
    {
        // Stereo link is 100 in each row except the one named here, which has 30.
        const bool loose = std::strcmp (p.name, "Stereo Loose Groove") == 0;
        EXPECT_EQ (p.stereoLinkPercent, loose ? 30.0f : 100.0f) << p.name;
    }
}

// Each span the table's description gives is reached at both ends.
TEST (FactoryTable, SpansReachBothEnds)
{
    struct Span
    {
        const char* what;
        float (*get) (const Preset&);
        float low, high;
        bool (*counts) (const Preset&);
    };
    const auto every = [] (const Preset&) { return true; };
    // Each span counts every row, except the mix span, which counts only rows below 100.
    const Span spans[] = {
        { "focus", [] (const Preset& p) { return p.focusHz; }, 70, 1200, every },
        { "depth", [] (const Preset& p) { return p.depthDb; }, 0, 24, every },
        { "threshold", [] (const Preset& p) { return p.thresholdDb; }, -36, -18, every },
        { "ratio", [] (const Preset& p) { return p.ratio; }, 2, 20, every },
        { "attack", [] (const Preset& p) { return p.attackMs; }, 0.1f, 5, every },
        { "release", [] (const Preset& p) { return p.releaseMs; }, 40, 600, every },
        { "knee", [] (const Preset& p) { return p.kneeDb; }, 0, 12, every },
        { "mix below 100 %", [] (const Preset& p) { return p.mixPercent; }, 50, 90,
          [] (const Preset& p) { return p.mixPercent != 100.0f; } },
        { "sc_hpf", [] (const Preset& p) { return p.scHpfHz; }, 30, 60, every },
        { "sc_lpf", [] (const Preset& p) { return p.scLpfHz; }, 700, 2500, every },
        { "hold", [] (const Preset& p) { return p.holdMs; }, 0, 100, every },
        { "lookahead", [] (const Preset& p) { return p.lookaheadMs; }, 0, 5, every },
    };

    for (const auto& span : spans)
    {
        // Starting at the opposite extremes lets the first counted row set both the low and the
        // high.
        float low = std::numeric_limits<float>::max(), high = std::numeric_limits<float>::lowest();
        for (const auto& preset : sorvil::factoryPresets())
            if (span.counts (preset))
            {
                low = std::min (low, span.get (preset));
                high = std::max (high, span.get (preset));
            }
        // Both ends must be reached exactly, not merely bounded.
        EXPECT_EQ (low, span.low) << span.what;
        EXPECT_EQ (high, span.high) << span.what;
    }
}

TEST (FactoryTable, ValuesInsideTheirRangesAndOnTheirIntervals)
{
    struct Limits
    {
        const char* id;
        float low, high;
    };
    // Per-field bounds in presetFields order; the id at each index is checked below to keep the
    // two arrays aligned.
    const Limits limits[] = {
        { "focus", 70, 1200 }, { "depth", 0, 24 }, { "threshold", -36, -18 }, { "ratio", 2, 20 },
        { "attack", 0.1f, 5 }, { "release", 40, 600 }, { "mix", 50, 100 }, { "sc_hpf", 30, 60 },
        { "sc_lpf", 700, 2500 }, { "hold", 0, 100 }, { "lookahead", 0, 5 }, { "knee", 0, 12 },
        { "stereo_link", 30, 100 }, { "makeup", 0, 1 }, { "output", 0, 0 }, { "character", 0, 2 },
        { "auto_gain", 0, 1 }, { "listen", 0, 0 },
    };
    ASSERT_EQ (std::size (limits), std::size (presetFields));

    SorvilAudioProcessor p;
    for (const auto& preset : sorvil::factoryPresets())
    {
        for (size_t i = 0; i < std::size (presetFields); ++i)
        {
            const auto value = presetFields[i].get (preset);
            auto& prm = param (p, presetFields[i].id);
            const auto& range = prm.getNormalisableRange();
            EXPECT_STREQ (limits[i].id, presetFields[i].id);
            EXPECT_TRUE (value >= limits[i].low && value <= limits[i].high) << preset.name << " " << presetFields[i].id << " " << value;
            // Each value must also lie inside the parameter's own range and on its interval grid,
            // within a hundredth of a step.
            EXPECT_TRUE (value >= range.start && value <= range.end) << preset.name << " " << presetFields[i].id;
            EXPECT_TRUE (onInterval (prm, value)) << preset.name << " " << presetFields[i].id << " " << value;
        }
    }
}

TEST (FactoryTable, NamesInTableOrder)
{
    SorvilAudioProcessor p;
    const auto names = p.presetManager.getFactoryPresetNames();
    ASSERT_EQ (names.size(), 250);
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ (names[i], sorvil::factoryPresets()[(size_t) i].name);
    EXPECT_EQ (names[0], "Init");
    EXPECT_EQ (names[223], "Game Mix Sorvil");
    EXPECT_EQ (names[249], "Kill Switch");
}

//==============================================================================
TEST (LoadFactoryPreset, HostHearsTheEighteenParametersInOrder)
{
    SorvilAudioProcessor p;
    std::vector<int> expected;
    // Expected indices follow presetFields order, so bypass and input are not among them.
    for (const auto& field : presetFields)
        expected.push_back (indexOf (p, field.id));

    // On a fresh processor, row 0 changes no value, yet all eighteen indices are still reported,
    // so the load announces each field whether or not it changes.
    for (int row : { 0, 249 })
    {
        ParameterRecorder recorder (p);
        p.presetManager.loadFactoryPreset (row);
        EXPECT_EQ (recorder.indices, expected) << row;
    }
}

TEST (LoadFactoryPreset, EveryRowSetsItsValuesAndNameAndLeavesBypassAndInput)
{
    SorvilAudioProcessor p;
    setRaw (p, "bypass", 1.0f);
    setRaw (p, "input", -6.0f);

    const auto& presets = sorvil::factoryPresets();
    // Walks from the last row to the first, each load starting from the previous row's values.
    for (int row = (int) presets.size(); --row >= 0;)
    {
        p.presetManager.loadFactoryPreset (row);
        const auto& preset = presets[(size_t) row];
        EXPECT_EQ (p.presetManager.currentName, preset.name);
        for (const auto& field : presetFields)
            EXPECT_NEAR (raw (p, field.id), field.get (preset), tolerance (param (p, field.id))) << preset.name << " " << field.id;
    }
    // Bypass and input, set before the loop, survive all 250 loads.
    EXPECT_EQ (raw (p, "bypass"), 1.0f);
    EXPECT_FLOAT_EQ (raw (p, "input"), -6.0f);
}

TEST (LoadFactoryPreset, IndexOutsideTheTableChangesNothing)
{
    SorvilAudioProcessor p;
    p.presetManager.loadFactoryPreset (249);
    // Depth is moved after the load, so the state matches no row, and the name stays Kill Switch
    // even though a value changed.
    setRaw (p, "depth", 3.0f);
    const auto before = allRawValues (p);

    // Negative indices, one past the end and both int extremes load nothing and send no
    // notification.
    for (int index : { -1, 250, INT_MIN, INT_MAX })
    {
        ParameterRecorder recorder (p);
        p.presetManager.loadFactoryPreset (index);
        EXPECT_TRUE (recorder.indices.empty()) << index;
        EXPECT_EQ (allRawValues (p), before) << index;
        EXPECT_EQ (p.presetManager.currentName, "Kill Switch") << index;
    }
}

TEST (LoadFactoryPreset, MappingsKeepWorking)
{
    SorvilAudioProcessor p;
    installMappings (p, twoMappings);
    const MappingSnapshot before (p);

    // The mappings tree, list and table, and each mapped controller, must survive a factory load.
    p.presetManager.loadFactoryPreset (42);

    expectMappingsKept (p, before);
    for (const auto& m : twoMappings)
        expectControllerDrives (p, m);
}

//==============================================================================
class LoadPreset : public ::testing::Test
{
protected:
    sorvil::test::TemporaryFolder temp;
    SorvilAudioProcessor p;

    juce::File write (const juce::String& name, const juce::String& text) { return writeFile (temp.folder, name, text); }
};

TEST_F (LoadPreset, ASavedFileBringsBackEveryParameterAndTellsTheHost)
{
    // Sets non-default values, including bypass and input, which factory loads leave alone.
    setRaw (p, "focus", 250.0f);
    setRaw (p, "bypass", 1.0f);
    setRaw (p, "input", 4.5f);
    setRaw (p, "character", 2.0f);
    setRaw (p, "attack", 0.25f);
    const auto saved = allRawValues (p);
    const auto file = write ("Mine.sorvil", savedPresetText (p));

    // Factory row 0 plus the reset switches move the values away, so the file load has something
    // to bring back.
    p.presetManager.loadFactoryPreset (0);
    setRaw (p, "bypass", 0.0f);
    setRaw (p, "input", 0.0f);

    ParameterRecorder recorder (p);
    p.presetManager.loadPreset (file);

    // All twenty raw values come back, the name is the file name without its extension, and the
    // tree keeps its PARAMS type.
    EXPECT_EQ (allRawValues (p), saved);
    EXPECT_EQ (p.presetManager.currentName, "Mine");
    EXPECT_EQ (p.apvts.state.getType().toString(), "PARAMS");
    for (auto* id : { "focus", "bypass", "input", "character", "attack" })
        EXPECT_NE (std::find (recorder.indices.begin(), recorder.indices.end(), indexOf (p, id)), recorder.indices.end()) << id;
}

TEST_F (LoadPreset, RootTagInAnyLetterCaseOnly)
{
    const std::vector<std::pair<juce::String, bool>> cases {
        { "PARAMS", true }, { "params", true }, { "Params", true }, { "PARAMETERS", false }, { "STATE", false }
    };
    for (const auto& [root, accepted] : cases)
    {
        p.presetManager.loadFactoryPreset (0);
        p.presetManager.loadPreset (write (root + ".sorvil", presetText (root, { { "focus", "500" } })));

        // A refused file leaves focus at row 0's 100 and the name Init; an accepted lowercase root
        // still leaves the tree typed PARAMS.
        EXPECT_EQ (raw (p, "focus"), accepted ? 500.0f : 100.0f) << root;
        EXPECT_EQ (p.presetManager.currentName, accepted ? root : "Init") << root;
        EXPECT_EQ (p.apvts.state.getType().toString(), "PARAMS") << root;
    }
}

TEST_F (LoadPreset, FileMappingsIgnoredAndTheInstanceMappingsKept)
{
    // The file has two mappings nodes, and neither may reach the instance.
    const auto fileMappings = "  <MIDI_MAPPINGS><MAP cc=\"7\" ch=\"1\" param=\"mix\"/></MIDI_MAPPINGS>\n"
                              "  <MIDI_MAPPINGS><MAP cc=\"8\" ch=\"2\" param=\"ratio\"/></MIDI_MAPPINGS>\n";
    const auto file = write ("Mapped.sorvil", presetText ("PARAMS", { { "focus", "300" } }, fileMappings));

    // Runs once with two mappings and once with an empty node, which installMappings still writes.
    for (const auto& instanceMappings : { twoMappings, std::vector<Mapping> {} })
    {
        installMappings (p, instanceMappings);
        const MappingSnapshot before (p);

        p.presetManager.loadPreset (file);

        EXPECT_EQ (raw (p, "focus"), 300.0f);
        expectMappingsKept (p, before);
        for (const auto& m : instanceMappings)
            expectControllerDrives (p, m);
    }
}

TEST_F (LoadPreset, AnInstanceWithoutMappingsGetsNoneFromTheFile)
{
    // With no mappings child at all, the snapshot tree is invalid, so the check expects none after
    // the load.
    p.apvts.state.removeChild (p.apvts.state.getChildWithName (mappingsType), nullptr);
    const MappingSnapshot before (p);

    p.presetManager.loadPreset (write ("Mapped.sorvil", presetText ("PARAMS", { { "focus", "300" } },
                                                                      "<MIDI_MAPPINGS><MAP cc=\"7\" ch=\"1\" param=\"mix\"/></MIDI_MAPPINGS>")));

    EXPECT_EQ (raw (p, "focus"), 300.0f);
    expectMappingsKept (p, before);
}

TEST_F (LoadPreset, ValuesMissingOrUnusableTakeTheDefaultAndOthersAreLimited)
{
    struct Case
    {
        const char* value; // nullptr: the file has no "value" for depth
        float expectedDepth;
    };
    // Depth defaults to 6 and is limited to 0..24: 5000 and 1e30 clamp to 24, and -3 clamps to 0.
    // 1e300 and 1e999 exceed a float's largest value of about 3.4e38 and take the default, like
    // nan and inf. Text after the number, as in 12abc, makes the value unusable, but surrounding
    // spaces do not.
    const Case cases[] = {
        { "12.5", 12.5f }, { "1e1", 10.0f }, { " 7 ", 7.0f }, { "5000", 24.0f }, { "-3", 0.0f }, { "1e30", 24.0f },
        { "1e300", 6.0f }, { "-1e300", 6.0f }, { "nan", 6.0f }, { "NaN", 6.0f }, { "inf", 6.0f }, { "-inf", 6.0f }, { "1e999", 6.0f }, { "1e99999999999", 6.0f }, { "2e-1", 0.2f },
        { "abc", 6.0f }, { "", 6.0f }, { "12abc", 6.0f }, { nullptr, 6.0f },
    };
    for (const auto& c : cases)
    {
        // 18 is neither a result nor the default, so a kept old value would show.
        setRaw (p, "depth", 18.0f);
        const auto text = c.value != nullptr
                              ? presetText ("PARAMS", { { "depth", c.value } })
                              : juce::String ("<PARAMS><PARAM id=\"depth\"/></PARAMS>");
        p.presetManager.loadPreset (write ("Depth.sorvil", text));
        EXPECT_NEAR (raw (p, "depth"), c.expectedDepth, 1.0e-4f) << (c.value != nullptr ? c.value : "(none)");
        // The value stored in the tree is finite afterwards, whatever the file held.
        EXPECT_TRUE (std::isfinite ((float) p.apvts.state.getChildWithProperty ("id", "depth").getProperty ("value")));
    }
}

TEST_F (LoadPreset, ParametersMissingFromTheFileTakeTheirDefaults)
{
    setRaw (p, "lookahead", 3.0f);
    // Saved with focus at its default of 100 and lookahead at 3; lookahead's entry is then removed
    // from the XML.
    auto text = savedPresetText (p);
    auto xml = juce::parseXML (text);
    xml->removeChildElement (xml->getChildByAttribute ("id", "lookahead"), true);
    // Focus is moved after saving, so the load must put back the file's 100.
    setRaw (p, "focus", 900.0f);

    p.presetManager.loadPreset (write ("NoLookahead.sorvil", xml->toString()));

    EXPECT_EQ (raw (p, "lookahead"), 0.0f);
    EXPECT_EQ (raw (p, "focus"), 100.0f);
    // The parameter missing from the file still has its child in the tree after the load.
    EXPECT_TRUE (p.apvts.state.getChildWithProperty ("id", "lookahead").isValid());
}

TEST_F (LoadPreset, FocusBeyondItsRangeIsLimited)
{
    p.presetManager.loadPreset (write ("Far.sorvil", presetText ("PARAMS", { { "focus", "5000" } })));
    EXPECT_EQ (raw (p, "focus"), 1200.0f);
}

TEST_F (LoadPreset, FirstEntryOfAParameterWinsAndStaysWhenSavedAgain)
{
    // Duplicate ratio entries, a repeated value attribute on knee, and non-PARAM elements carrying
    // the depth and focus ids.
    const auto children = "  <PARAM id=\"ratio\" value=\"8\"/>\n"
                          "  <PARAM id=\"ratio\" value=\"2\"/>\n"
                          "  <PARAM id=\"knee\" value=\"3\" value=\"nan\"/>\n"
                          "  <OTHER id=\"depth\" value=\"inf\"/>\n"
                          "  <OTHER id=\"focus\" value=\"nan\"/>\n"
                          "  <PARAM id=\"focus\" value=\"300\"/>\n";
    for (int round = 0; round < 2; ++round)
    {
        // The second round loads the state saved after the first.
        const auto text = round == 0 ? presetText ("PARAMS", {}, children) : savedPresetText (p);
        setRaw (p, "depth", 18.0f);
        p.presetManager.loadPreset (write ("Twice.sorvil", text));

        // Ratio keeps 8 and knee keeps 3. Focus ends at its default of 100, not the later PARAM's
        // 300, so the earlier element with id focus counts as its first entry whatever its tag,
        // and its nan gives the default; depth's inf does the same.
        EXPECT_FLOAT_EQ (raw (p, "ratio"), 8.0f) << round;
        EXPECT_FLOAT_EQ (raw (p, "knee"), 3.0f) << round;
        EXPECT_FLOAT_EQ (raw (p, "depth"), 6.0f) << round;
        EXPECT_FLOAT_EQ (raw (p, "focus"), 100.0f) << round;
    }
}

TEST_F (LoadPreset, AByteOrderMarkInFrontIsAccepted)
{
    const auto file = write ("Marked.sorvil", presetText ("PARAMS", { { "focus", "300" } }));
    // Puts the three marker bytes in front of the text just written and rewrites the file.
    juce::MemoryBlock bytes ("\xEF\xBB\xBF", 3);
    bytes.append (file.loadFileAsString().toRawUTF8(), file.getSize());
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    p.presetManager.loadPreset (file);
    EXPECT_EQ (raw (p, "focus"), 300.0f);
}

TEST_F (LoadPreset, NameIsTheFileNameWithoutItsLastExtension)
{
    p.presetManager.loadPreset (write ("Deep.Sub.sorvil", presetText ("PARAMS", { { "focus", "80" } })));
    // Deep.Sub.sorvil loses only its last extension, .sorvil.
    EXPECT_EQ (p.presetManager.currentName, "Deep.Sub");
}

TEST_F (LoadPreset, AFailingFileChangesNothing)
{
    installMappings (p, twoMappings);
    p.presetManager.loadFactoryPreset (249);
    // Row 249 is loaded and input is moved to 2, so any reset toward defaults would show.
    setRaw (p, "input", 2.0f);

    // Texts the framework's own XML reader cannot take safely (it would hang, recurse
    // without end or read past its buffer) are refused like any other bad file.
    const std::vector<std::pair<juce::String, std::string>> files {
        { "Empty.sorvil", "" },
        { "Text.sorvil", "not xml at all" },
        { "Cut.sorvil", "<?xml version=\"1.0\"?>\n<PARAMS>\n  <PARAM id=\"focus\" value=\"300\"/>\n" },
        { "Other.sorvil", presetText ("STATE", { { "focus", "300" } }).toStdString() },
        { "Huge.sorvil", presetText ("PARAMS", { { "focus", "300" } }, "<!--" + juce::String::repeatedString ("x", 1 << 20) + "-->").toStdString() },
        { "Instruction.sorvil", "<?xml version=\"1.0\"?>\n<PARAMS><?pi x?>text<PARAM id=\"focus\" value=\"300\"/></PARAMS>\n" },
        { "Deep.sorvil", "<PARAMS><PARAM id=\"focus\" value=\"300\"/>" + juce::String::repeatedString ("<a>", 5000).toStdString()
                             + juce::String::repeatedString ("</a>", 5000).toStdString() + "</PARAMS>" },
        { "Entities.sorvil", "<!DOCTYPE PARAMS [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>\n<PARAMS><PARAM id=\"focus\" value=\"&a;\"/></PARAMS>" },
        { "Reference.sorvil", "<PARAMS><PARAM id=\"focus\" value=\"300\"/>&#x" },
        { "Utf8.sorvil", "<PARAMS><PARAM id=\"focus\" value=\"300\xff\"/></PARAMS>" },
    };
    // Nor can a FIFO without a writer or an endless device be read to its end.
    const auto fifo = temp.folder.getChildFile ("Fifo.sorvil");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    // A missing file, a directory, the FIFO and an endless device join the written files as
    // candidates.
    std::vector<juce::File> candidates { temp.folder.getChildFile ("Missing.sorvil"), temp.folder, fifo,
                                         juce::File ("/dev/zero") };
    for (const auto& [name, bytes] : files)
    {
        candidates.push_back (temp.folder.getChildFile (name));
        ASSERT_TRUE (candidates.back().replaceWithData (bytes.data(), bytes.size()));
    }

    for (const auto& file : candidates)
    {
        // Each refusal is checked against the state taken just before that candidate.
        const auto values = allRawValues (p);
        const auto state = p.apvts.copyState();
        const MappingSnapshot before (p);
        ParameterRecorder recorder (p);

        p.presetManager.loadPreset (file);

        EXPECT_EQ (allRawValues (p), values) << file.getFileName();
        EXPECT_TRUE (p.apvts.state.isEquivalentTo (state)) << file.getFileName();
        EXPECT_TRUE (recorder.indices.empty()) << file.getFileName();
        EXPECT_EQ (p.presetManager.currentName, "Kill Switch") << file.getFileName();
        expectMappingsKept (p, before);
    }
}

TEST_F (LoadPreset, AWaitingLearnKeepsWaiting)
{
    // Both the message-thread and the audio-thread learn states are set to waiting.
    p.midiLearn.learnState = MidiLearnManager::Learning;
    p.midiLearn.audioLearnState = MidiLearnManager::Learning;

    p.presetManager.loadPreset (write ("During.sorvil", presetText ("PARAMS", { { "focus", "300" } })));

    EXPECT_EQ (raw (p, "focus"), 300.0f);
    EXPECT_EQ (p.midiLearn.learnState, MidiLearnManager::Learning);
    EXPECT_EQ (p.midiLearn.audioLearnState.load(), MidiLearnManager::Learning);
    // The load neither ends the learn nor marks anything captured.
    EXPECT_FALSE (p.midiLearn.captured.load());
}

TEST_F (LoadPreset, AHostRestoringItsStateMeanwhileNeverDuplicatesOrLosesTheMappings)
{
    installMappings (p, twoMappings);
    juce::MemoryBlock chunk;
    // The chunk holds the two installed mappings, so each restore brings back the same ones.
    p.getStateInformation (chunk);
    const auto file = write ("Busy.sorvil", presetText ("PARAMS", { { "focus", "300" } }));
    const MappingSnapshot before (p);

    constexpr int rounds = 100;
    // A second thread restores the state 100 times while this thread loads the preset 100 times,
    // so both paths work on the mappings node at once.
    std::thread host ([this, &chunk]
    {
        for (int i = 0; i < rounds; ++i)
            p.setStateInformation (chunk.getData(), (int) chunk.getSize());
    });
    for (int i = 0; i < rounds; ++i)
        p.presetManager.loadPreset (file);
    host.join();

    // Once both threads have finished, the state must hold a single mappings node, with the same
    // list and the same table as before.
    expectMappingsKept (p, before);
}
