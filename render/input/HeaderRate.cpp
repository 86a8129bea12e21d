/*
 * Turns a header's sample rate into the whole hertz the render runs at, plus words that say
 * exactly what the header held. A WAV's 32-bit rate is taken as it stands. An AIFF's 80-bit float
 * is split into sign, 15-bit exponent field and a 64-bit mantissa whose top bit is the integer
 * bit. Each case is then sorted into a reason for refusal, a whole rate, or a rate cut down to its
 * whole part. Rates too large to print exactly as a double go through wholeDecimal, which writes
 * their exact decimal digits.
 */
#include "HeaderRate.h"

#include <array>
#include <cmath>
#include <string>

namespace sorvil::render
{
namespace
{
using juce::uint32;
using juce::uint64;

constexpr int exponentBias = 16383;
constexpr int fieldExponentAllOnes = 0x7fff; // infinity or not a number
constexpr int mantissaPoint = 63;            // the mantissa's integer bit is its top one
constexpr uint64 mantissaFraction = ~0ull >> 1;

// The largest mantissa shifted by the largest exponent: 64 + 16320 bits.
constexpr int largestValueWords = (64 + (fieldExponentAllOnes - 1 - exponentBias - mantissaPoint)) / 32 + 1;
constexpr uint32 decimalGroup = 1000000000; // nine digits

// mantissa * 2^shift in decimal, exactly: the words of a binary number divided by
// 10^9 until nothing is left, each remainder nine digits of the result.
std::string wholeDecimal (uint64 mantissa, int shift)
{
    std::array<uint32, largestValueWords> words {}; // least significant first
    const int wordShift = shift / 32, bitShift = shift % 32;
    // The shifted mantissa spans three words: with shift 40, wordShift is 1 and bitShift 8, so
    // words 1 and 2 hold mantissa << 8 and word 3 its top 8 bits. Shifting a 64-bit value by 64 is
    // undefined, hence the explicit 0 when bitShift is 0.
    const uint64 low = mantissa << bitShift;
    words[(size_t) wordShift] = (uint32) low;
    words[(size_t) wordShift + 1] = (uint32) (low >> 32);
    words[(size_t) wordShift + 2] = bitShift == 0 ? 0 : (uint32) (mantissa >> (64 - bitShift));

    std::string digits;
    // Each pass divides the whole number by 10^9, from the top word down. Its remainder is the
    // lowest nine digits still unwritten, and it is zero-padded unless nothing is left above it.
    // Mantissa 2^63 with exponent 66 gives shift 3 and "73786976294838206464".
    for (int top = wordShift + 2; top >= 0;)
    {
        uint64 remainder = 0;
        for (int i = top; i >= 0; --i)
        {
            const uint64 part = remainder << 32 | words[(size_t) i];
            words[(size_t) i] = (uint32) (part / decimalGroup);
            remainder = part % decimalGroup;
        }
        while (top >= 0 && words[(size_t) top] == 0)
            --top;
        auto group = std::to_string (remainder);
        if (top >= 0)
            group.insert (0, 9 - group.size(), '0');
        digits.insert (0, group);
    }
    return digits;
}

HeaderRate inWords (const char* words) { return { 0.0, words }; }
} // namespace

HeaderRate wavRate (uint32 hertz) { return { (double) hertz, juce::String (hertz) + " Hz" }; }

HeaderRate aiffRate (const unsigned char* extended)
{
    const bool negative = (extended[0] & 0x80) != 0;
    const int field = (extended[0] & 0x7f) << 8 | extended[1];
    const auto mantissa = juce::ByteOrder::bigEndianInt64 (extended + 2);

    // An all-ones exponent with any fraction bit set is not a number; otherwise it is infinity of
    // that sign.
    if (field == fieldExponentAllOnes)
        return inWords ((mantissa & mantissaFraction) != 0 ? "not a number" : negative ? "negative" : "infinite");
    if (mantissa == 0)
        return wavRate (0); // either sign
    if (negative)
        return inWords ("negative");

    const int exponent = field - exponentBias;
    // From exponent 63 up, every mantissa bit lies above the binary point, so the value is whole.
    if (exponent >= mantissaPoint)
        return { std::ldexp ((double) mantissa, exponent - mantissaPoint),
                 juce::String (wholeDecimal (mantissa, exponent - mantissaPoint)) + " Hz" };
    // Below exponent 0 the value is under 2^64 · 2^−64 = 1.
    if (exponent < 0)
        return inWords ("below 1 Hz");

    // 44100 Hz has exponent 15, so fractionBits is 48 and mantissa >> 48 is 44100; whole can still
    // be 0 when the mantissa's high bits are clear.
    const int fractionBits = mantissaPoint - exponent;
    const uint64 whole = mantissa >> fractionBits;
    if (whole == 0)
        return inWords ("below 1 Hz");
    const bool fraction = (mantissa & ((1ull << fractionBits) - 1)) != 0;
    return { (double) whole, juce::String (whole) + " Hz" + (fraction ? " and a fraction" : "") };
}
} // namespace sorvil::render
