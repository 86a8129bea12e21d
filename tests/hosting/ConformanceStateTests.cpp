// State saved by the host and restored into another instance, also while audio runs.
#include "ConformanceFixture.h"

#include <thread>

namespace sorvil::conformance
{
namespace
{
// Every parameter away from its default, as plain texts a user could type.
const std::pair<const char*, const char*> changedSettings[] = {
    { "bypass", "On" },     { "focus", "250" },      { "depth", "12" },     { "threshold", "-45" },
    { "ratio", "8" },       { "attack", "10" },      { "release", "300" },  { "mix", "25" },
    { "character", "FET" }, { "sc_hpf", "80" },      { "sc_lpf", "5000" },  { "lookahead", "3" },
    { "hold", "100" },      { "knee", "12" },        { "stereo_link", "50" }, { "input", "12" },
    { "makeup", "-6" },     { "output", "-12" },     { "auto_gain", "On" }, { "listen", "On" },
};

// Hosts run the plug-in after a restore; LV2 hosts learn the restored values
// from the messages it sends while it runs.
void runBriefly (juce::AudioPluginInstance& instance)
{
    render (instance, 1024, 512, [] (auto&, const Channels&, juce::int64) {});
    pumpMessages (50);
}

class StateTest : public PluginTest
{
protected:
    // An instance with every setting changed, and the state the host saved from it.
    void SetUp() override
    {
        source = load();
        ASSERT_NE (source, nullptr);
        for (const auto& [id, text] : changedSettings)
            setFromText (*source, id, text);
        // Hosts save after the changes have reached the plug-in.
        runBriefly (*source);
        source->getStateInformation (saved);
        ASSERT_GT (saved.getSize(), 0u);
    }

    // The target holds the changed settings, exactly as the source shows them.
    void expectSettingsOf (juce::AudioPluginInstance& target)
    {
        for (const auto& [id, text] : changedSettings)
        {
            auto& restored = parameter (target, id);
            EXPECT_NEAR (restored.getValue(), restored.getValueForText (text), 1.0e-4f) << id << " should be " << text;
            EXPECT_NEAR (restored.getValue(), parameter (*source, id).getValue(), 1.0e-4f) << id;
            EXPECT_EQ (restored.getCurrentValueAsText(), parameter (*source, id).getCurrentValueAsText()) << id;
        }
    }

    std::unique_ptr<juce::AudioPluginInstance> source;
    juce::MemoryBlock saved;
};

TEST_P (StateTest, RestoresEveryParameterIntoANewInstance)
{
    auto target = load();
    ASSERT_NE (target, nullptr);
    target->setStateInformation (saved.getData(), (int) saved.getSize());
    runBriefly (*target);
    expectSettingsOf (*target);

    // And the restored instance saves the same settings again.
    juce::MemoryBlock again;
    target->getStateInformation (again);
    auto third = load();
    ASSERT_NE (third, nullptr);
    third->setStateInformation (again.getData(), (int) again.getSize());
    runBriefly (*third);
    expectSettingsOf (*third);
}

// Hosts load projects and presets from their own threads while audio runs.
TEST_P (StateTest, RestoresFromABackgroundThreadWhileAudioRuns)
{
    auto target = load (48000.0, 256);
    ASSERT_NE (target, nullptr);
    juce::MemoryBlock defaults;
    target->getStateInformation (defaults);

    AudioThread audio (*target, 48000.0, 256);
    audio.start();
    ASSERT_TRUE (audio.waitForBlocks (4));

    std::atomic<bool> done { false };
    std::thread loader ([&] {
        for (int i = 0; i < 20; ++i)
        {
            const auto& chunk = i % 2 == 0 ? defaults : saved;
            target->setStateInformation (chunk.getData(), (int) chunk.getSize());
            juce::MemoryBlock copy;
            target->getStateInformation (copy);
        }
        target->setStateInformation (saved.getData(), (int) saved.getSize());
        done = true;
    });
    // The message thread stays responsive, as in a host: VST3 state calls lock it.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return done.load(); }, 30000));
    loader.join();

    EXPECT_TRUE (audio.waitForBlocks (4)) << "audio stalled after the restores";
    audio.stop();
    EXPECT_TRUE (audio.outputAlwaysFinite()) << audio.nonFiniteReport();
    runBriefly (*target);
    expectSettingsOf (*target);
}

// A switch a host set between off and on reads back, after a restore, exactly
// the value it was saved with, also where the host set another value meaning the
// same in between.
using SwitchStateTest = PluginTest;

TEST_P (SwitchStateTest, SwitchesReadBackExactlyTheSavedValue)
{
    const struct
    {
        float saved, between, readBack;
    } cases[] = { { 0.58f, 0.975f, 1.0f }, { 0.42f, 0.1f, 0.0f } };
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    for (const char* id : { "bypass", "auto_gain", "listen" })
    {
        auto& p = parameter (*instance, id);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (id) + ": " + juce::String (c.saved) + " saved, " + juce::String (c.between) + " set");
            p.setValueNotifyingHost (c.saved);
            runBriefly (*instance);
            juce::MemoryBlock saved;
            instance->getStateInformation (saved);
            p.setValueNotifyingHost (c.between);
            runBriefly (*instance);
            instance->setStateInformation (saved.getData(), (int) saved.getSize());
            runBriefly (*instance);
            EXPECT_EQ (p.getValue(), c.readBack);
        }
    }
}

SORVIL_FOR_EACH_FORMAT (StateTest);
SORVIL_FOR_EACH_FORMAT (SwitchStateTest);
} // namespace
} // namespace sorvil::conformance
