/*
 * Checks that state chunks and user preset files saved earlier still load into a fresh processor,
 * whatever the current format is. Helpers read a saved file from a folder fixed at build time.
 * They compare every parameter's plain value with either the recorded table or that parameter's
 * default. They also install MIDI-learn mappings, or inspect them through both the mapping list
 * and the channel-by-CC lookup table. Each test first puts the instance into the opposite state,
 * so a load that silently did nothing fails. The chunk tests expect the chunk's mappings to
 * replace the instance's, while preset loading must leave the instance's mappings as they were.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <map>

// Files saved by version 1.3.1 (tests/data/saved-1.3.1). The round-trip tests
// compare the code with itself; these make sure what users already saved stays
// readable whatever the format becomes.
namespace
{
using Mapping = MidiLearnManager::Mapping;

// The folder of saved files comes from the SORVIL_SAVED_FILES_DIR definition, so the tests need no
// working directory.
const juce::File savedFolder { SORVIL_SAVED_FILES_DIR };

juce::MemoryBlock readChunk (const char* name)
{
    juce::MemoryBlock chunk;
    // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
    // void. On a failed read the test carries on with an empty block, and the file name shows in
    // the message.
    EXPECT_TRUE (savedFolder.getChildFile (name).loadFileAsData (chunk)) << name;
    return chunk;
}

// The values those files were saved with, in each parameter's own unit.
const std::map<juce::String, float> allSetValues {
    { "bypass", 1.0f },     { "focus", 85.0f },     { "depth", 9.5f },        { "threshold", -31.2f },
    { "ratio", 6.5f },      { "attack", 0.35f },    { "release", 220.5f },    { "mix", 87.5f },
    { "character", 2.0f },  { "sc_hpf", 45.0f },    { "sc_lpf", 2500.0f },    { "lookahead", 3.25f },
    { "hold", 12.5f },      { "knee", 3.5f },       { "stereo_link", 60.0f }, { "input", -2.5f },
    { "makeup", 1.5f },     { "output", -1.0f },    { "auto_gain", 1.0f },    { "listen", 1.0f },
};

// The mappings the all-set chunk must restore; the defaults chunk must restore none.
const std::vector<Mapping> savedMappings { { 74, 1, "focus" }, { 7, 16, "mix" } };

// Walks every parameter ID, not only those in the table, and compares the live raw value (plain
// units) with what the callback derives from the parameter object. A failed ASSERT here returns
// from this helper only, so the calling test goes on.
void expectValues (SorvilAudioProcessor& p, const std::function<float (const juce::RangedAudioParameter&)>& expected)
{
    for (const auto* id : sorvil::ids::all)
    {
        auto* param = p.apvts.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue (id)->load(), expected (*param)) << id;
    }
}

void expectAllSet (SorvilAudioProcessor& p)
{
    // Guards that the table covers every parameter; otherwise at() in the callback would throw
    // std::out_of_range for a missing ID.
    ASSERT_EQ (allSetValues.size(), (size_t) sorvil::ids::numParameters);
    expectValues (p, [] (const juce::RangedAudioParameter& param) { return allSetValues.at (param.paramID); });
}

void expectDefaults (SorvilAudioProcessor& p)
{
    // getDefaultValue is normalised to 0..1, so it is converted into the plain unit that the raw
    // value holds.
    expectValues (p, [] (const juce::RangedAudioParameter& param)
                  { return param.convertFrom0to1 (param.getDefaultValue()); });
}

// The saved values differ from the defaults in every parameter, so loading either
// file over an instance holding the other set changes each parameter.
void setAllSet (SorvilAudioProcessor& p)
{
    for (const auto& [id, value] : allSetValues)
    {
        auto* param = p.apvts.getParameter (id);
        // A value that normalises to the default would make a later defaults load
        // indistinguishable from no load at all.
        ASSERT_NE (param->convertTo0to1 (value), param->getDefaultValue()) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
}

void installMappings (SorvilAudioProcessor& p, const std::vector<Mapping>& list)
{
    // Replaces the whole list through the manager's update callback instead of writing its members
    // directly.
    p.midiLearn.updateMappings ([&] (std::vector<Mapping>& m)
                                {
                                    m = list;
                                    return true;
                                });
}

void expectMappingsDrive (SorvilAudioProcessor& p, const std::vector<Mapping>& expected)
{
    // Checks both the stored list and, per mapping, that ccTable at that channel (1-based, hence
    // the minus one) and CC points at the mapped parameter object.
    EXPECT_EQ (p.midiLearn.mappings, expected);
    for (const auto& m : expected)
        EXPECT_EQ (p.midiLearn.ccTable[(size_t) m.ch - 1][(size_t) m.cc].load(), p.apvts.getParameter (m.param))
            << m.param;
}
} // namespace

TEST (SavedFiles1_3_1, StateChunkWithEveryValueAndTwoMappings)
{
    SorvilAudioProcessor p;
    // A mapping the file does not hold, so the check below proves the chunk's mappings replace
    // existing ones rather than merging.
    installMappings (p, { { 1, 1, "depth" } });

    const auto chunk = readChunk ("all-set.chunk");
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());

    expectAllSet (p);
    expectMappingsDrive (p, savedMappings);

    // What the instance saves next brings the same values and mappings back.
    juce::MemoryBlock resaved;
    p.getStateInformation (resaved);
    // A fresh instance, so nothing left from the first load can hide a field the resave dropped.
    SorvilAudioProcessor again;
    again.setStateInformation (resaved.getData(), (int) resaved.getSize());
    expectAllSet (again);
    expectMappingsDrive (again, savedMappings);
}

TEST (SavedFiles1_3_1, DefaultStateChunkRestoresDefaultsAndNoMappings)
{
    SorvilAudioProcessor p;
    // Starting from the all-set values and mappings, every default and the empty list must come
    // from the chunk.
    setAllSet (p);
    installMappings (p, savedMappings);

    const auto chunk = readChunk ("defaults.chunk");
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());

    expectDefaults (p);
    expectMappingsDrive (p, {});
    // With an empty expected list the loop above checks no slot, so this confirms that a slot
    // filled by the mappings installed earlier is cleared in the table too.
    EXPECT_EQ (p.midiLearn.ccTable[0][74].load(), nullptr);
}

TEST (SavedFiles1_3_1, UserPresetsSetEveryValueAndKeepTheInstancesMappings)
{
    // Each preset file, the name loadPreset must report, and whether it holds the recorded values
    // or the defaults.
    const struct
    {
        const char* file;
        const char* name;
        bool allSet;
    } cases[] = { { "All Set.sorvil", "All Set", true }, { "Defaults.sorvil", "Defaults", false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        SorvilAudioProcessor p;
        // As with the chunks, start from the opposite values so every parameter must change on
        // load.
        if (! c.allSet)
            setAllSet (p);
        // These mappings are installed before the load and must survive it unchanged.
        installMappings (p, savedMappings);

        p.presetManager.loadPreset (savedFolder.getChildFile (c.file));

        if (c.allSet)
            expectAllSet (p);
        else
            expectDefaults (p);
        EXPECT_EQ (p.presetManager.currentName, c.name);
        expectMappingsDrive (p, savedMappings);
    }
}
