/*
 * Turns parameter values into display text and typed text back into values, one rule set per
 * Format. toText picks decimals and unit by the value's range. fromText trims the text and reads a
 * leading number (or "-inf" for the threshold). It then accepts either nothing or one of the units
 * typedUnits lists for the format, scaling by that unit's factor. switchFromText checks its words
 * first and falls back on the same number reader. The only data kept are constant unit tables.
 */
#include "ValueText.h"

#include <cstring>
#include <limits>
#include <tuple>
#include <vector>

namespace sorvil::valueText
{
namespace
{
struct Unit
{
    const char* text;
    double factor; // what a number before this unit is multiplied by
};

constexpr Unit hertz { "Hz", 1.0 };
constexpr Unit kilohertz { "kHz", 1000.0 };
constexpr Unit kilo { "k", 1000.0 };
constexpr Unit decibels { "dB", 1.0 };
constexpr Unit ratioToOne { ":1", 1.0 };
constexpr Unit milliseconds { "ms", 1.0 };
constexpr Unit percent { "%", 1.0 };

constexpr const char* minusInfinity = "-inf";
constexpr float thresholdShownAsInfinity = -59.5f; // and below
constexpr float kilohertzFrom = 1000.0f;
constexpr float fewerMillisecondDecimalsFrom = 10.0f;

// The units a typed text may end in, besides none.
const std::vector<Unit>& typedUnits (Format format)
{
    // Function-local statics are built once, on first use, and that start is thread-safe, so any
    // thread may call this.
    static const std::vector<Unit> frequency { hertz, kilohertz, kilo };
    static const std::vector<Unit> level { decibels };
    static const std::vector<Unit> ratio { ratioToOne };
    static const std::vector<Unit> time { milliseconds };
    static const std::vector<Unit> share { percent };

    switch (format)
    {
        case Format::frequency: return frequency;
        case Format::decibels:
        case Format::threshold: return level;
        case Format::ratio: return ratio;
        case Format::milliseconds: return time;
        case Format::percent: return share;
    }
    // Reached only for a value outside the enum's listed cases.
    return share;
}

juce::String withUnit (const juce::String& number, const Unit& unit, bool spaced = true)
{
    // Only the ratio passes spaced = false, giving "4.0:1" rather than "4.0 :1".
    return number + (spaced ? " " : "") + unit.text;
}

// Fixed decimals, or up to six significant digits for 0 decimals; a full stop
// whatever the locale.
juce::String number (float value, int decimals)
{
    return decimals > 0 ? juce::String ((double) value, decimals) : juce::String ((double) value);
}

bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

// A plain decimal number at the start of the text (an optional sign, digits, an
// optional point and digits, at least one digit), and the rest of the text.
std::optional<std::pair<double, juce::String>> leadingNumber (const juce::String& text)
{
    // "12.5 kHz" gives 12.5 and " kHz"; ".5" counts (one digit), "-." does not. An exponent is not
    // read: "1e3" gives 1 and "e3", which fromText then refuses.
    auto p = text.getCharPointer();
    const auto start = p;
    if (*p == '+' || *p == '-')
        ++p;

    int digits = 0;
    for (; isDigit (*p); ++p)
        ++digits;
    if (*p == '.')
        for (++p; isDigit (*p); ++p)
            ++digits;

    if (digits == 0)
        return std::nullopt;

    // The length includes the sign, so only the number's own characters reach getDoubleValue.
    const auto length = (int) (p - start);
    return std::make_pair (text.substring (0, length).getDoubleValue(), text.substring (length));
}
} // namespace

juce::String toText (Format format, float value)
{
    switch (format)
    {
        case Format::frequency:
            // From 1000 on the value is shown in kHz with two decimals: 1500 gives "1.50 kHz";
            // below it, Hz with no fixed decimals.
            return value >= kilohertzFrom ? withUnit (number (value / 1000.0f, 2), kilohertz)
                                          : withUnit (number (value, 0), hertz);
        case Format::threshold:
            // -59.5 and anything lower show as "-inf dB", so -59.4 still shows "-59.4 dB".
            if (value <= thresholdShownAsInfinity)
                return withUnit (minusInfinity, decibels);
            return withUnit (number (value, 1), decibels);
        case Format::decibels: return withUnit (number (value, 1), decibels);
        case Format::ratio: return withUnit (number (value, 1), ratioToOne, false);
        case Format::milliseconds:
            // 9.5 gives "9.50 ms" and 10 gives "10.0 ms".
            return withUnit (number (value, value < fewerMillisecondDecimalsFrom ? 2 : 1), milliseconds);
        case Format::percent: return withUnit (number (value, 0), percent);
    }
    return {};
}

std::optional<float> fromText (Format format, const juce::String& text)
{
    auto rest = text.trim();

    double value = 0.0;
    // "-inf" is read for the threshold only, in any case; "-infinity" leaves "inity", which
    // matches no unit and is refused.
    if (format == Format::threshold && rest.startsWithIgnoreCase (minusInfinity))
    {
        value = -std::numeric_limits<double>::infinity();
        rest = rest.substring ((int) std::strlen (minusInfinity));
    }
    else if (const auto read = leadingNumber (rest))
    {
        std::tie (value, rest) = *read;
    }
    else
    {
        return std::nullopt;
    }

    // Trimming here allows a space before the unit: "2 KHZ" and "2k" both give 2000 for a
    // frequency.
    rest = rest.trimStart();
    if (rest.isEmpty())
        return (float) value;

    for (const auto& unit : typedUnits (format))
        if (rest.equalsIgnoreCase (unit.text))
            return (float) (value * unit.factor);

    return std::nullopt;
}

std::optional<bool> switchFromText (const juce::String& text)
{
    const auto word = text.trim();
    // Words are tried before numbers; a number must fill the whole trimmed text, so "2" is true,
    // "0.0" false and "1x" nothing.
    for (const auto* on : { "on", "yes", "true" })
        if (word.equalsIgnoreCase (on))
            return true;
    for (const auto* off : { "off", "no", "false" })
        if (word.equalsIgnoreCase (off))
            return false;

    if (const auto read = leadingNumber (word); read.has_value() && read->second.isEmpty())
        return read->first != 0.0;
    return std::nullopt;
}
} // namespace sorvil::valueText
