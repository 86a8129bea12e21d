#include <gtest/gtest.h>

#include "editor/EditorMenus.h"
#include "editor/MidiLearnEdits.h"
#include "host/HostStandIn.h"
#include "support/EditorTestAccess.h"
#include "support/TestHelpers.h"
#include "processor/PluginProcessor.h"

using namespace sorvil;
using Mapping = MidiLearnManager::Mapping;

namespace
{
// Renders each mapping as cc/channel:parameter, so { 7, 1, "depth" } becomes "7/1:depth". A whole
// list then compares as one vector of texts in its stored order.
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
    // The learn banner puts two spaces before the display name and three after it; the
    // confirmation shows the controller and channel exactly as passed.
    EXPECT_EQ (learn::learnBanner ("Focus"), "MIDI Learn: move a control to map  Focus   (Esc to cancel)");
    EXPECT_EQ (learn::confirmationBanner ("Focus", 74, 1), "Focus  ->  CC 74 (Ch 1)");

    SorvilAudioProcessor processor;
    EXPECT_EQ (learn::displayName (processor.apvts, "stereo_link"), "Stereo Link");
    // An id that no parameter has comes back unchanged as its own display name.
    EXPECT_EQ (learn::displayName (processor.apvts, "no_such"), "no_such");
}

TEST (MidiLearnEdits, LearningReplacesTheControllerAndTheParametersMappings)
{
    // cc 7 on channel 1 drives depth, cc 7 on channel 2 drives ratio, mix has two mappings.
    std::vector<Mapping> list { { 7, 1, "depth" }, { 7, 2, "ratio" }, { 9, 1, "mix" }, { 10, 1, "mix" } };
    // Learning controller 7 on channel 1 for mix removes depth's 7/1 mapping and both old mix
    // mappings, and appends the new 7/1 entry after the survivor. The 7/2 ratio entry stays
    // because a mapping is matched by controller and channel together.
    learn::storeLearnedMapping (list, 7, 1, "mix");
    EXPECT_EQ (describe (list), (std::vector<juce::String> { "7/2:ratio", "7/1:mix" }));
}

TEST (MidiLearnEdits, ForgetRemovesEveryMappingOfTheParameter)
{
    std::vector<Mapping> list { { 20, 1, "focus" }, { 5, 1, "depth" }, { 21, 3, "focus" } };
    // firstMappedController gives the controller of the first mapping in list order (20, not 21),
    // and -1 once none is left. forgetParameter reports whether it removed anything, so a second
    // forget returns false.
    EXPECT_EQ (learn::firstMappedController (list, "focus"), 20);
    EXPECT_TRUE (learn::forgetParameter (list, "focus"));
    EXPECT_EQ (describe (list), (std::vector<juce::String> { "5/1:depth" }));
    EXPECT_EQ (learn::firstMappedController (list, "focus"), -1);
    EXPECT_FALSE (learn::forgetParameter (list, "focus"));
}

//==============================================================================
// The learn workflow in a real editor, with MIDI arriving on the host's audio thread.
namespace
{
using Access = EditorTestAccess;
using sorvil::host::HostStandIn;

struct LearnFixture : ::testing::Test
{
    HostStandIn host;
    SorvilAudioProcessor& processor = host.processor();
    // The editor is built on the host's processor before SetUp starts the audio thread; manager
    // refers to that processor's own learn manager.
    std::unique_ptr<SorvilAudioProcessorEditor> editor = std::make_unique<SorvilAudioProcessorEditor> (processor);
    MidiLearnManager& manager = processor.midiLearn;

    void SetUp() override { host.startAudioThread(); }
    void TearDown() override { host.stopAudioThread(); }

    void sendController (int channel, int cc, int value) { ASSERT_TRUE (host.queueMidi (juce::MidiMessage::controllerEvent (channel, cc, value))); }

    // Pumps the message loop until the condition holds or the 5000 limit runs out, and returns
    // whether it held.
    bool waitFor (const std::function<bool()>& condition) { return test::pumpMessagesUntil (condition, 5000); }

    std::vector<juce::String> mappingList()
    {
        std::vector<juce::String> out;
        for (const auto& m : manager.mappings)
            out.push_back (juce::String (m.cc) + "/" + juce::String (m.ch) + ":" + m.param);
        return out;
    }
};
} // namespace

TEST_F (LearnFixture, LearnStoresTheMappingSavesItAndDrivesTheParameter)
{
    // Choosing MIDI Learn for focus puts both the status text and the manager into the waiting
    // state before any MIDI arrives.
    Access::midiResult (*editor, menus::midiLearnItem, "focus");
    EXPECT_EQ (Access::statusText (*editor), "MIDI Learn: move a control to map  Focus   (Esc to cancel)");
    EXPECT_EQ (manager.learnState, MidiLearnManager::Learning);

    sendController (3, 74, 10);
    // The capture happens on the audio thread and becomes a mapping only later, so the test waits
    // for Mapped instead of checking at once.
    ASSERT_TRUE (waitFor ([&] { return manager.learnState == MidiLearnManager::Mapped; }));
    EXPECT_EQ (mappingList(), (std::vector<juce::String> { "74/3:focus" }));
    EXPECT_EQ (Access::statusText (*editor), "Focus  ->  CC 74 (Ch 3)");
    // The confirmation countdown starts at 45 ticks, and the editor's pending learn id is cleared.
    EXPECT_EQ (Access::statusTicks (*editor), 45);
    EXPECT_TRUE (Access::learnParamId (*editor).isEmpty());

    // Saved in the state the host stores.
    const auto chunk = host.getState();
    // The host's chunk is the binary form of the state XML, in which the new mapping appears as a
    // MAP element with cc, ch and param attributes.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->toString().contains ("<MAP cc=\"74\" ch=\"3\" param=\"focus\"/>"));

    // The countdown ends the confirmation at the 45th tick.
    for (int i = 0; i < 44; ++i)
        Access::tick (*editor);
    // After 44 ticks one remains, so the state is still Mapped; the 45th tick returns it to Idle
    // and clears the banner.
    EXPECT_EQ (manager.learnState, MidiLearnManager::Mapped);
    Access::tick (*editor);
    EXPECT_EQ (manager.learnState, MidiLearnManager::Idle);
    EXPECT_TRUE (Access::statusText (*editor).isEmpty());

    // The controller now moves focus, to the top of its range.
    sendController (3, 74, 127);
    // Controller value 127 is the top of the MIDI range, so focus reaches 1200, the end of its
    // range.
    ASSERT_TRUE (waitFor ([&] { return host.getRawValue ("focus") == 1200.0f; }));

    Access::midiResult (*editor, menus::forgetItem, "focus");
    // Forget removes focus's only mapping. The learn for depth that follows leaves a waiting learn
    // in place when Clear All is chosen.
    EXPECT_TRUE (manager.mappings.empty());
    Access::midiResult (*editor, menus::midiLearnItem, "depth");
    Access::midiResult (*editor, menus::midiClearAllItem, "depth");
    // Clear All keeps the MIDI_MAPPINGS child in the state tree but leaves it empty.
    const auto child = processor.apvts.state.getChildWithName ("MIDI_MAPPINGS");
    ASSERT_TRUE (child.isValid());
    EXPECT_EQ (child.getNumChildren(), 0);
}

TEST_F (LearnFixture, RemappingAcrossParameters)
{
    // Seeds three mappings through updateMappings; the lambda replaces the whole list and returns
    // true.
    manager.updateMappings ([] (auto& list)
                            {
                                list = { { 7, 1, "depth" }, { 7, 2, "ratio" }, { 9, 1, "mix" } };
                                return true;
                            });

    Access::midiResult (*editor, menus::midiLearnItem, "focus");
    Access::midiResult (*editor, menus::midiLearnItem, "mix"); // retargets the waiting learn
    EXPECT_EQ (Access::statusText (*editor), "MIDI Learn: move a control to map  Mix   (Esc to cancel)");
    // Channel 1 controller 7 is depth's old controller; learning it for mix drops depth's entry
    // and mix's 9/1 entry.
    sendController (1, 7, 64);
    ASSERT_TRUE (waitFor ([&] { return manager.learnState == MidiLearnManager::Mapped; }));
    EXPECT_EQ (mappingList(), (std::vector<juce::String> { "7/2:ratio", "7/1:mix" }));

    // Channel 2 still drives ratio; channel 1 drives mix only.
    const float depthBefore = host.getRawValue ("depth");
    sendController (2, 7, 127);
    sendController (1, 7, 0);
    // Value 127 drives ratio to its top of 20, and 0 drives mix to 0; depth is no longer mapped
    // and keeps its earlier value.
    ASSERT_TRUE (waitFor ([&] { return host.getRawValue ("ratio") == 20.0f && host.getRawValue ("mix") == 0.0f; }));
    EXPECT_EQ (host.getRawValue ("depth"), depthBefore);
}

TEST_F (LearnFixture, EscapeCancelsOnlyAWaitingLearnWithoutModifiers)
{
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    EXPECT_FALSE (editor->keyPressed (escape)); // nothing to cancel

    Access::midiResult (*editor, menus::midiLearnItem, "threshold");
    // Escape with any one of these modifiers is not consumed and leaves the learn waiting; an
    // ordinary key is not consumed either.
    for (auto modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                           juce::ModifierKeys::altModifier, juce::ModifierKeys::commandModifier })
        EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys (modifier), 0)));
    EXPECT_EQ (manager.learnState, MidiLearnManager::Learning);
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress ('a')));

    // Plain Escape is consumed and resets the message-thread state, the audio-thread state, the
    // banner and the pending id.
    EXPECT_TRUE (editor->keyPressed (escape));
    EXPECT_EQ (manager.learnState, MidiLearnManager::Idle);
    EXPECT_EQ (manager.audioLearnState.load(), MidiLearnManager::Idle);
    EXPECT_TRUE (Access::statusText (*editor).isEmpty());
    EXPECT_TRUE (Access::learnParamId (*editor).isEmpty());
}

TEST_F (LearnFixture, ClosingTheEditorMidLearnLeavesMappedControllersWorking)
{
    manager.updateMappings ([] (auto& list)
                            {
                                list = { { 20, 1, "depth" } };
                                return true;
                            });
    Access::midiResult (*editor, menus::midiLearnItem, "focus");
    // Keeps a menu callback created while the editor exists, so it can be answered after the
    // editor is gone.
    auto lateAnswer = Access::menuHandler (*editor, [] (SorvilAudioProcessorEditor& e, int r) { Access::midiResult (e, r, "knee"); });
    // Destroying the editor clears the manager's onStateChange callback.
    editor.reset();
    EXPECT_FALSE ((bool) manager.onStateChange);

    lateAnswer (1); // a menu answering after its editor closed does nothing

    // The waiting learn captures the next controller and stays there without an editor.
    sendController (5, 30, 1);
    // With no editor to confirm it, the capture stops at Captured and adds nothing to the one
    // seeded mapping.
    ASSERT_TRUE (waitFor ([&] { return manager.learnState == MidiLearnManager::Captured; }));
    EXPECT_EQ (manager.mappings.size(), 1u);

    sendController (1, 20, 0);
    // The seeded 20/1 depth mapping still works on the audio thread: value 0 sets depth to 0.
    ASSERT_TRUE (waitFor ([&] { return host.getRawValue ("depth") == 0.0f; }));
}
