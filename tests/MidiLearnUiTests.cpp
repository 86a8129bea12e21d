#include <gtest/gtest.h>

#include "editor/MidiLearnEdits.h"
#include "processor/PluginProcessor.h"

using namespace sorvil;
using Mapping = MidiLearnManager::Mapping;

namespace
{
std::vector<juce::String> describe (const std::vector<Mapping>& list)
{
    std::vector<juce::String> out;
    for (const auto& m : list)
        out.push_back (juce::String (m.cc) + "/" + juce::String (m.ch) + ":" + m.param);
    return out;
}
} // namespace

TEST (MidiLearnText, BannersAreExact)
{
    EXPECT_EQ (learn::learnBanner ("Focus"), "MIDI Learn: move a control to map  Focus   (Esc to cancel)");
    EXPECT_EQ (learn::confirmationBanner ("Focus", 74, 1), "Focus  ->  CC 74 (Ch 1)");

    SorvilAudioProcessor processor;
    EXPECT_EQ (learn::displayName (processor.apvts, "stereo_link"), "Stereo Link");
    EXPECT_EQ (learn::displayName (processor.apvts, "no_such"), "no_such");
}

TEST (MidiLearnEdits, LearningReplacesTheControllerAndTheParametersMappings)
{
    // cc 7 on channel 1 drives depth, cc 7 on channel 2 drives ratio, mix has two mappings.
    std::vector<Mapping> list { { 7, 1, "depth" }, { 7, 2, "ratio" }, { 9, 1, "mix" }, { 10, 1, "mix" } };
    learn::storeLearnedMapping (list, 7, 1, "mix");
    EXPECT_EQ (describe (list), (std::vector<juce::String> { "7/2:ratio", "7/1:mix" }));
}

TEST (MidiLearnEdits, ForgetRemovesEveryMappingOfTheParameter)
{
    std::vector<Mapping> list { { 20, 1, "focus" }, { 5, 1, "depth" }, { 21, 3, "focus" } };
    EXPECT_EQ (learn::firstMappedController (list, "focus"), 20);
    EXPECT_TRUE (learn::forgetParameter (list, "focus"));
    EXPECT_EQ (describe (list), (std::vector<juce::String> { "5/1:depth" }));
    EXPECT_EQ (learn::firstMappedController (list, "focus"), -1);
    EXPECT_FALSE (learn::forgetParameter (list, "focus"));
}
