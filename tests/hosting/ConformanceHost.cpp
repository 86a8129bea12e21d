#include "ConformanceHost.h"

#include <cstdlib>

namespace sorvil::conformance
{
namespace
{
constexpr const char* lv2Uri = "urn:tollmark:sorvil";

juce::File fromEnvironmentOr (const char* variable, const juce::File& fallback)
{
    if (const char* value = std::getenv (variable); value != nullptr && *value != 0)
        return juce::File (value);
    return fallback;
}

// One instance of each format for the whole run: the LV2 format builds its
// lilv world once, as a host would.
struct Formats
{
    Formats()
    {
        manager.addFormat (lv2 = new juce::LV2PluginFormat());
        manager.addFormat (vst3 = new juce::VST3PluginFormat());
        lv2->searchPathsForPlugins (juce::FileSearchPath (bundleFor (Format::lv2).getParentDirectory().getFullPathName()),
                                    false, false);
    }

    juce::AudioPluginFormatManager manager;
    juce::LV2PluginFormat* lv2 = nullptr;
    juce::VST3PluginFormat* vst3 = nullptr;
};

std::unique_ptr<Formats>& formatsHolder()
{
    static std::unique_ptr<Formats> holder;
    return holder;
}

Formats& formats()
{
    auto& holder = formatsHolder();
    if (holder == nullptr)
        holder = std::make_unique<Formats>();
    return *holder;
}
} // namespace

void releaseFormats() { formatsHolder().reset(); }

juce::String formatName (Format f) { return f == Format::lv2 ? "LV2" : "VST3"; }

juce::File bundleFor (Format f)
{
    if (f == Format::lv2)
        return fromEnvironmentOr ("SORVIL_LV2_BUNDLE", juce::File (SORVIL_LV2_BUNDLE));
    // The VST3 binary sits in Sorvil.vst3/Contents/<architecture>/.
    return fromEnvironmentOr ("SORVIL_VST3_BUNDLE",
                              juce::File (SORVIL_VST3_BINARY_DIR).getParentDirectory().getParentDirectory());
}

std::unique_ptr<juce::AudioPluginInstance> createInstance (Format f, double sampleRate, int blockSize,
                                                           juce::String& error)
{
    auto& all = formats();
    juce::OwnedArray<juce::PluginDescription> found;
    if (f == Format::lv2)
        all.lv2->findAllTypesForFile (found, lv2Uri);
    else
        all.vst3->findAllTypesForFile (found, bundleFor (f).getFullPathName());

    if (found.isEmpty())
    {
        error = "no " + formatName (f) + " plug-in found in " + bundleFor (f).getFullPathName();
        return {};
    }
    return all.manager.createPluginInstance (*found.getFirst(), sampleRate, blockSize, error);
}

juce::String hostParameterId (Format f, const juce::String& id)
{
    if (f == Format::lv2)
        return "des:" + juce::String (lv2Uri) + ":" + id;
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

bool pumpMessagesUntil (const std::function<bool()>& predicate, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! predicate())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace sorvil::conformance
