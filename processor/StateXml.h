#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// Reading saved state text (the state chunk, preset files) that may come from
// anywhere. Any thread; neither function touches shared data.
namespace sorvil
{
// Parses the XML text of a saved state: numBytes of UTF-8 (no byte-order mark)
// or up to the first zero byte. Text that the framework's XML reader could not
// take safely (see StateXml.cpp) is refused like unparsable text: null. Text
// content inside elements is dropped: a state tree holds none.
std::unique_ptr<juce::XmlElement> parseStateXml (const char* text, int numBytes);

// Makes a tree read from such text safe to hand to the parameter state: of a
// repeated attribute only the first (the one the framework reads) stays, and each
// child's "value" becomes a finite number, or goes when it is none ("nan",
// "inf", out of range), so that its parameter takes its default.
void sanitiseStateTree (juce::ValueTree& state);
} // namespace sorvil
