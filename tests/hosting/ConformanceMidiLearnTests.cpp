// MIDI learn as users reach it through a host: in the plug-in's window, with a
// controller sent to the instance; and the mapping a project brings back.
#include "ConformanceFixture.h"
#include "ConformanceUserInput.h"
#include "editor/EditorLayout.h"

#include <X11/keysym.h>

#include <cmath>

namespace sorvil::conformance
{
namespace
{
using MidiLearn = PluginTest;

constexpr int learnedChannel = 3, learnedController = 74;
// For what the window and the controllers take on a loaded machine under Xvfb.
constexpr int slowWaitMs = 5000;

// The part of the design space the window shows: the artwork and its margin. A
// knob is large enough that a crop a few units off still puts its centre on it.
const juce::Rectangle<int> shownDesign { 116, 180, 768, 1064 };

// Where a point of the design lies on the screen, in a window that shows shownDesign.
juce::Point<int> screenPointOf (juce::Point<int> design, const juce::Component& window)
{
    const auto bounds = window.getScreenBounds();
    const auto sx = (double) bounds.getWidth() / shownDesign.getWidth();
    const auto sy = (double) bounds.getHeight() / shownDesign.getHeight();
    return bounds.getPosition()
         + juce::Point<int> (juce::roundToInt ((design.x - shownDesign.getX()) * sx),
                             juce::roundToInt ((design.y - shownDesign.getY()) * sy));
}

juce::Rectangle<int> knobBounds (const char* paramId)
{
    for (const auto& knob : layout::knobTable)
        if (juce::String (knob.paramId) == paramId)
            return knob.bounds;
    return {};
}

// One block with a controller message, processed on the calling thread as a
// host sends it. Returns how many MIDI events came back: the plug-in produces none.
int sendController (juce::AudioPluginInstance& instance, int channel, int controller, int value)
{
    const Channels ch (instance);
    juce::AudioBuffer<float> block (ch.total, 512);
    block.clear();
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, controller, value), 0);
    const juce::ScopedLock lock (instance.getCallbackLock());
    instance.processBlock (block, midi);
    return midi.getNumEvents();
}

// The host shows the parameter at the value a controller sent.
bool showsControllerValue (const juce::AudioProcessorParameter& parameter, int value)
{
    return std::abs (parameter.getValue() - (float) value / 127.0f) < 1.0e-6f;
}

// Sends the learned controller, block after block, until the parameter shows its
// value; counts the MIDI events that came back.
bool controllerMoves (juce::AudioPluginInstance& instance, juce::AudioProcessorParameter& parameter, int value,
                      int& eventsBack)
{
    return pumpMessagesUntil ([&] {
        eventsBack += sendController (instance, learnedChannel, learnedController, value);
        return showsControllerValue (parameter, value);
    }, slowWaitMs);
}

// The user right-clicks a knob in the window the host opened, chooses the menu's
// first item ("MIDI Learn") and moves a controller: from then on the controller
// drives that knob's parameter, and so it does after the host restores the
// project, with the controller arriving on the audio thread.
TEST_P (MidiLearn, LearnedInTheWindowThenFollowedAlsoAfterARestore)
{
    UserInput user;
    if (! user.available())
        GTEST_SKIP() << "no X display with the test extension: run the suite under xvfb-run";

    auto instance = load();
    ASSERT_NE (instance, nullptr);
    auto& focus = parameter (*instance, "focus");
    auto& depth = parameter (*instance, "depth");
    const auto depthBefore = depth.getValue();

    std::unique_ptr<juce::AudioProcessorEditor> window (instance->createEditorIfNeeded());
    ASSERT_NE (window, nullptr);
    window->addToDesktop (0);
    window->setVisible (true);
    const auto hostWindow = (unsigned long) (juce::pointer_sized_uint) window->getPeer()->getNativeHandle();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return user.showsWithAllInside (hostWindow); }, slowWaitMs))
        << "the host's window or the plug-in's in it was never shown";
    user.growToHoldChildren (hostWindow);
    EXPECT_NEAR ((double) window->getWidth() / window->getHeight(),
                 (double) shownDesign.getWidth() / shownDesign.getHeight(), 0.01)
        << "the window no longer shows the part of the design this test expects";

    const auto knob = screenPointOf (knobBounds ("focus").getCentre(), *window);
    const auto before = user.shownTopLevelWindows();
    user.rightClick (knob);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return user.shownTopLevelWindows().size() > before.size(); }, slowWaitMs))
        << "no menu opened at the Focus knob, " << knob.toString();
    // The click gave the plug-in's window the keyboard, which the open menu takes.
    user.typeKey (XK_Down);
    user.typeKey (XK_Return);
    pumpMessages (200);

    // The first message is learned; the ones after it move Focus, over its whole range.
    int eventsBack = 0;
    EXPECT_TRUE (controllerMoves (*instance, focus, 127, eventsBack)) << "Focus did not follow the controller";
    EXPECT_TRUE (controllerMoves (*instance, focus, 0, eventsBack));
    EXPECT_EQ (depth.getValue(), depthBefore);
    EXPECT_EQ (eventsBack, 0) << "MIDI came back from a plug-in that produces none";

    juce::MemoryBlock project;
    instance->getStateInformation (project);
    window->removeFromDesktop();
    pumpMessages (100);
    window.reset();

    auto restored = load (48000.0, 256);
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (project.getData(), (int) project.getSize());
    auto& restoredFocus = parameter (*restored, "focus");
    auto& restoredDepth = parameter (*restored, "depth");

    // The learned controller at the top, and the same controller on another
    // channel, which drives nothing.
    AudioThread audio (*restored, 48000.0, 256);
    audio.sendMidi ([] (juce::MidiBuffer& midi, juce::int64) {
        midi.addEvent (juce::MidiMessage::controllerEvent (learnedChannel, learnedController, 127), 0);
        midi.addEvent (juce::MidiMessage::controllerEvent (learnedChannel + 1, learnedController, 127), 1);
    });
    audio.start();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return showsControllerValue (restoredFocus, 127); }, slowWaitMs))
        << "the restored mapping does not drive Focus";
    EXPECT_TRUE (audio.waitForBlocks (8));
    audio.stop();
    EXPECT_EQ (restoredDepth.getValue(), depthBefore);
    EXPECT_EQ (audio.allocationReport(), "");
}

SORVIL_FOR_EACH_FORMAT (MidiLearn);
} // namespace
} // namespace sorvil::conformance
