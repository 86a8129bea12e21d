/*
 * Finds and instantiates the built bundles through the framework's own format classes. makeFormat
 * picks the format, scan turns the bundle into descriptions, and load keeps the format in the
 * returned Loaded alongside the instance made from the first description. The controller-entry
 * helpers recognise the extra VST3 parameters, so listedParameters can leave them out.
 */
#include "PluginLoader.h"

namespace sorvil::hosting
{
const char* formatName (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

juce::File bundleOf (Format format) { return juce::File (format == Format::vst3 ? SORVIL_VST3_BUNDLE : SORVIL_LV2_BUNDLE); }

std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format format)
{
    if (format == Format::vst3)
        return std::make_unique<juce::VST3PluginFormat>();
    return std::make_unique<juce::LV2PluginFormat>();
}

juce::OwnedArray<juce::PluginDescription> scan (juce::AudioPluginFormat& pluginFormat, Format format)
{
    juce::OwnedArray<juce::PluginDescription> found;
    if (format == Format::vst3)
    {
        pluginFormat.findAllTypesForFile (found, bundleOf (format).getFullPathName());
    }
    else
    {
        // LV2 plug-ins are found by URI once their bundle folder is on the search path.
        pluginFormat.searchPathsForPlugins (juce::FileSearchPath (bundleOf (format).getParentDirectory().getFullPathName()),
                                            false, false);
        // Here the "file" the format is asked about is the plug-in's URI, not a path.
        pluginFormat.findAllTypesForFile (found, SORVIL_LV2_URI);
    }
    return found;
}

std::unique_ptr<Loaded> load (Format format, double sampleRate, int blockSize)
{
    auto loaded = std::make_unique<Loaded>();
    loaded->pluginFormat = makeFormat (format);
    const auto found = scan (*loaded->pluginFormat, format);
    // An empty scan leaves instance null and fills in error, which the caller must check before
    // use.
    if (found.isEmpty())
    {
        loaded->error = juce::String ("no ") + formatName (format) + " plug-in found in " + bundleOf (format).getFullPathName();
        return loaded;
    }
    loaded->description = *found.getFirst();
    // On failure the format returns null and writes its reason into error.
    loaded->instance = loaded->pluginFormat->createInstanceFromDescription (loaded->description, sampleRate, blockSize,
                                                                             loaded->error);
    return loaded;
}

bool isControllerEntryId (juce::uint32 vst3ParameterId)
{
    // The framework numbers them from this ID up, far from the hashes of the plug-in's IDs.
    constexpr juce::uint32 firstControllerEntryId = 0x6d636d00;
    // A half-open range: IDs from the first one up to, but not including, the first plus 2080.
    return vst3ParameterId >= firstControllerEntryId
        && vst3ParameterId < firstControllerEntryId + (juce::uint32) numControllerEntries;
}

bool isControllerEntry (Format format, const juce::AudioProcessorParameter& parameter)
{
    auto* withId = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter);
    // Outside VST3, or without a hosted ID, nothing counts as a controller entry, so for LV2 every
    // parameter is listed.
    if (format != Format::vst3 || withId == nullptr)
        return false;
    // The framework's VST3 hosting gives the VST3 ID in decimal.
    const auto id = withId->getParameterID();
    const auto number = (juce::uint32) id.getLargeIntValue();
    // The round trip accepts only plain decimal IDs. "42" becomes 42 and prints back as "42",
    // while a textual ID such as "Focus" reads as 0 and prints as "0", so it never matches.
    return id == juce::String (number) && isControllerEntryId (number);
}

juce::Array<juce::AudioProcessorParameter*> listedParameters (juce::AudioPluginInstance& instance, Format format)
{
    juce::Array<juce::AudioProcessorParameter*> listed;
    for (auto* p : instance.getParameters())
        if (! isControllerEntry (format, *p))
            listed.add (p);
    return listed;
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace sorvil::hosting
