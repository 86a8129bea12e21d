// Host threads working on the instance at once: automation, value texts and
// the editor, all while audio runs.
#include "ConformanceAllocations.h"
#include "ConformanceFixture.h"

#include <cstdlib>
#include <random>
#include <thread>

namespace sorvil::conformance
{
namespace
{
constexpr int pluginParameterCount = 20;

using Threading = PluginTest;

// Host threads that automate random parameters and ask for value texts, all at
// once, while the audio thread processes. Returns when they are done.
void automateFromSeveralThreads (const juce::Array<juce::AudioProcessorParameter*>& targets, int seed)
{
    constexpr int numThreads = 3, changesPerThread = 400;
    std::atomic<int> finished { 0 };
    std::vector<std::thread> automation;
    for (int t = 0; t < numThreads; ++t)
        automation.emplace_back ([&, t] {
            std::mt19937 random ((unsigned) (seed + t));
            std::uniform_int_distribution<int> pick (0, targets.size() - 1);
            std::uniform_real_distribution<float> value (0.0f, 1.0f);
            for (int i = 0; i < changesPerThread; ++i)
            {
                auto* p = targets[pick (random)];
                p->beginChangeGesture();
                p->setValueNotifyingHost (value (random));
                p->endChangeGesture();
                if (i % 16 == 0)
                    (void) p->getText (value (random), 64);
                if (i % 4 == 0)
                    std::this_thread::yield();
            }
            ++finished;
        });

    // VST3 hosts answer value-text requests under the message lock: keep the loop running.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return finished.load() == numThreads; }, 60000));
    for (auto& thread : automation)
        thread.join();
}

TEST_P (Threading, RandomAutomationFromSeveralThreadsWhileProcessing)
{
    auto instance = load (48000.0, 128);
    ASSERT_NE (instance, nullptr);
    auto* lookahead = findParameter (*instance, format(), "lookahead");
    ASSERT_NE (lookahead, nullptr);

    juce::Array<juce::AudioProcessorParameter*> everything, allButLookahead;
    for (int i = 0; i < pluginParameterCount; ++i)
    {
        auto* p = instance->getParameters()[i];
        everything.add (p);
        if (p != lookahead)
            allButLookahead.add (p);
    }

    // Every parameter but the lookahead, then every one: a new lookahead's latency
    // report, which the format client passes on through its message queue, comes
    // from the message thread, so the audio thread allocates nothing either way.
    for (const auto* targets : { &allButLookahead, &everything })
    {
        SCOPED_TRACE (targets == &everything ? "every parameter" : "every parameter but the lookahead");
        AudioThread audio (*instance, 48000.0, 128);
        audio.start();
        ASSERT_TRUE (audio.waitForBlocks (4));
        automateFromSeveralThreads (*targets, targets == &everything ? 100 : 1);
        EXPECT_TRUE (audio.waitForBlocks (8)) << "audio stalled during automation";
        audio.stop();

        EXPECT_TRUE (audio.outputAlwaysFinite()) << audio.nonFiniteReport();
        EXPECT_EQ (audio.allocationReport(), "");
    }

    for (auto* p : everything)
    {
        const auto v = p->getValue();
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << p->getName (64) << " = " << v;
        EXPECT_TRUE (p->getCurrentValueAsText().isNotEmpty());
    }
}

// Hosts open and close the plug-in's window while audio runs.
TEST_P (Threading, EditorOpensAndClosesWhileProcessing)
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
        GTEST_SKIP() << "no X display: run the suite under xvfb-run to include the editor";

    auto instance = load (48000.0, 256);
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    AudioThread audio (*instance, 48000.0, 256);
    audio.start();
    ASSERT_TRUE (audio.waitForBlocks (4));

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (300);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        EXPECT_TRUE (audio.waitForBlocks (4)) << "audio stalled with the editor open";
        // JUCE's X11 embedding (host side) posts callbacks that hold a plain pointer to
        // itself: close the window and let them run before the editor goes.
        editor->removeFromDesktop();
        pumpMessages (100);
        editor.reset();
        pumpMessages (50);
    }

    EXPECT_TRUE (audio.waitForBlocks (4)) << "audio stalled after the editor closed";
    audio.stop();
    EXPECT_TRUE (audio.outputAlwaysFinite()) << audio.nonFiniteReport();
}

SORVIL_FOR_EACH_FORMAT (Threading);
} // namespace
} // namespace sorvil::conformance
