#pragma once

#include <juce_core/juce_core.h>

namespace sorvil::render
{
// A sample rate as a file's header holds it: the whole hertz the render would run
// at, and words that say exactly what the header holds, for the message that
// refuses it.
struct HeaderRate
{
    // Whole hertz; 0 when the header holds no rate of 1 Hz or more. Beyond 2^53 Hz
    // only compared, never shown: the words give it exactly.
    double hertz = 0.0;
    juce::String words; // "48000 Hz", "73786976294838206464 Hz", "not a number"...
};

// A WAV's: whole hertz in 32 bits.
HeaderRate wavRate (juce::uint32 hertz);

// An AIFF's: an 80-bit extended float (10 bytes, big-endian), truncated to whole
// hertz as AIFF readers truncate it. Its words: whole hertz, however many digits,
// while it is a whole number; otherwise "44100 Hz and a fraction", "below 1 Hz",
// "negative", "infinite" or "not a number".
HeaderRate aiffRate (const unsigned char* extended);
} // namespace sorvil::render
