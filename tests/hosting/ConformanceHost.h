#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <ostream>

namespace sorvil::conformance
{
enum class Format
{
    lv2,
    vst3
};

juce::String formatName (Format);
inline std::ostream& operator<< (std::ostream& os, Format f) { return os << formatName (f); }

// The plug-in binary under test: the build's own bundle, or the one that
// SORVIL_LV2_BUNDLE / SORVIL_VST3_BUNDLE names.
juce::File bundleFor (Format);

// Loads the plug-in through JUCE's plug-in hosting, as a host would; the
// format stays loaded for the whole run. Message thread only. Returns null and
// sets error when the plug-in cannot be created.
std::unique_ptr<juce::AudioPluginInstance> createInstance (Format, double sampleRate, int blockSize,
                                                           juce::String& error);

// Unloads the formats; call before the framework shuts down.
void releaseFormats();

// The host's view of the plug-in's own parameter with this ID, or null. The
// formats name parameters differently: VST3 by a hash of the ID, LV2 by a URI
// that ends in it.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, Format, const juce::String& id);

// The ID as the host reports it for one of the plug-in's parameters.
juce::String hostParameterId (Format, const juce::String& id);

// Runs the message loop until the predicate holds or the time is up.
bool pumpMessagesUntil (const std::function<bool()>& predicate, int timeoutMs);
void pumpMessages (int milliseconds);
} // namespace sorvil::conformance
