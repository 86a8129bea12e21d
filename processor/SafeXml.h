#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace sorvil
{
// Parses XML that comes from outside the program: a host's state chunk or a user
// preset file. `text` is `length` bytes of UTF-8, not necessarily zero-terminated.
// Null unless the text has the strict form that the framework's own XML writer
// produces, so that the framework's reader is never handed a text it cannot take
// safely. Any thread.
std::unique_ptr<juce::XmlElement> parseUntrustedXml (const char* text, int length);
} // namespace sorvil
