#include "ConformanceHost.h"

#include <gtest/gtest.h>

#include <map>

namespace sorvil::conformance
{
namespace
{
// The formats a run has loaded, each with what its scan found, unloaded after
// the last test while the framework still runs.
struct LoadedFormats : ::testing::Environment
{
    struct Loaded
    {
        std::unique_ptr<juce::AudioPluginFormat> format;
        juce::OwnedArray<juce::PluginDescription> found;
    };

    Loaded& get (Format f)
    {
        auto& loaded = formats[f];
        if (loaded.format == nullptr)
        {
            loaded.format = hosting::makeFormat (f);
            loaded.found = hosting::scan (*loaded.format, f);
        }
        return loaded;
    }

    void TearDown() override { formats.clear(); }

    std::map<Format, Loaded> formats;
};

LoadedFormats& loadedFormats()
{
    // gtest owns and deletes registered environments.
    static auto* environment = static_cast<LoadedFormats*> (::testing::AddGlobalTestEnvironment (new LoadedFormats()));
    return *environment;
}

[[maybe_unused]] const bool registered = (loadedFormats(), true);
} // namespace

std::unique_ptr<juce::AudioPluginInstance> createInstance (Format f, double sampleRate, int blockSize,
                                                           juce::String& error)
{
    auto& loaded = loadedFormats().get (f);
    if (loaded.found.isEmpty())
    {
        error = juce::String ("no ") + hosting::formatName (f) + " plug-in found in "
              + hosting::bundleOf (f).getFullPathName();
        return {};
    }
    return loaded.format->createInstanceFromDescription (*loaded.found.getFirst(), sampleRate, blockSize, error);
}

juce::String hostParameterId (Format f, const juce::String& id)
{
    if (f == Format::lv2)
        return "des:" + juce::String (SORVIL_LV2_URI) + ":" + id;
    // JUCE's VST3 client hashes the ID and clears the sign bit for hosts that
    // dislike negative IDs.
    return juce::String ((juce::uint32) id.hashCode() & 0x7fffffffu);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, Format f, const juce::String& id)
{
    const auto wanted = hostParameterId (f, id);
    for (auto* p : instance.getParameters())
        if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (withId->getParameterID() == wanted)
                return p;
    return nullptr;
}
} // namespace sorvil::conformance
