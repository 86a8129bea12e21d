#pragma once

#include "PluginLoader.h"
#include "support/TestHelpers.h"

#include <memory>
#include <ostream>

namespace sorvil::hosting
{
// Names the format in test output.
inline std::ostream& operator<< (std::ostream& os, Format f) { return os << formatName (f); }
} // namespace sorvil::hosting

namespace sorvil::conformance
{
using hosting::Format;
using hosting::formatName;
using hosting::pumpMessages;
using test::pumpMessagesUntil;

// Loads the plug-in through JUCE's plug-in hosting, as a host would. Each format
// stays loaded for the whole run, as in a host (the LV2 one builds its lilv
// world once). Message thread only. Returns null and sets error on failure.
std::unique_ptr<juce::AudioPluginInstance> createInstance (Format, double sampleRate, int blockSize,
                                                           juce::String& error);

// The host's view of the plug-in's own parameter with this ID, or null. The
// formats name parameters differently: VST3 by a hash of the ID, LV2 by a URI
// that ends in it.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance&, Format, const juce::String& id);

// The ID as the host reports it for one of the plug-in's parameters.
juce::String hostParameterId (Format, const juce::String& id);
} // namespace sorvil::conformance
