#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loads the built plug-in bundles through the framework's own plug-in hosting, the
// way a real host finds and instantiates them.
namespace sorvil::hosting
{
enum class Format
{
    vst3,
    lv2
};

const char* formatName (Format format);

// The built bundle of a format.
juce::File bundleOf (Format format);

std::unique_ptr<juce::AudioPluginFormat> makeFormat (Format format);

// What a host's scan finds for the built bundle (normally exactly one description).
juce::OwnedArray<juce::PluginDescription> scan (juce::AudioPluginFormat& pluginFormat, Format format);

struct Loaded
{
    std::unique_ptr<juce::AudioPluginFormat> pluginFormat; // keeps the format's state alive with the instance
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::String error;

    ~Loaded() { instance.reset(); } // the instance goes before its format
};

// Scans and instantiates the built plug-in; `error` says what failed.
std::unique_ptr<Loaded> load (Format format, double sampleRate = 48000.0, int blockSize = 512);

// VST3 only: the entries a host sends MIDI controllers to. VST3 carries a
// controller only as a change of the parameter the plug-in assigns to it; the
// framework lists one hidden, non-automatable entry for each controller, the
// channel pressure and the pitch bend of each of the 16 channels, after the
// plug-in's own parameters.
inline constexpr int numControllerEntries = 16 * 130;
bool isControllerEntryId (juce::uint32 vst3ParameterId);
bool isControllerEntry (Format, const juce::AudioProcessorParameter&);

// What a host lists of the plug-in's parameters: all but the controller entries,
// so the plug-in's own and the format's bypass.
juce::Array<juce::AudioProcessorParameter*> listedParameters (juce::AudioPluginInstance&, Format);

// The framework delivers some host notifications (latency among them) on the
// message thread: pump it for a while.
void pumpMessages (int milliseconds);
} // namespace sorvil::hosting
