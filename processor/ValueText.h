#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The texts the parameters show, and the values that typed texts mean. The same
// rules serve the host's display and text entry and the editor's value labels.
// Any thread: nothing is kept between calls.
namespace sorvil::valueText
{
// How a float parameter writes its value.
enum class Format
{
    frequency,    // "100 Hz"; from 1000 on "1.50 kHz"
    decibels,     // "6.0 dB"
    threshold,    // decibels, "-inf dB" at the bottom of the range
    ratio,        // "4.0:1"
    milliseconds, // "2.00 ms"; from 10 on "140.0 ms"
    percent       // "100 %"
};

// The text of a value in the parameter's own unit (already snapped and limited).
juce::String toText (Format format, float value);

// The value a typed text means, in the parameter's own unit, not yet limited to
// its range: a number, then nothing or the format's unit, with or without a space
// and in any letter case. "k" or "kHz" after a frequency multiplies it by 1000;
// "-inf" (with or without "dB") is minus infinity for the threshold. Nothing for
// any other text.
std::optional<float> fromText (Format format, const juce::String& text);

// "on", "yes", "true" or a number other than 0; "off", "no", "false" or 0; any
// letter case. Nothing for any other text.
std::optional<bool> switchFromText (const juce::String& text);
} // namespace sorvil::valueText
