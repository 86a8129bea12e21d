// The host's state chunk: the whole parameter state tree, parameters and MIDI
// mappings, as the framework's binary XML block ("VC2!", the text length, the
// single-line XML text, a zero byte).

#include "PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
constexpr juce::uint32 chunkMagic = 0x21324356; // "VC2!" little-endian
constexpr int chunkHeaderSize = 8;

// Far beyond any tree this plug-in writes (three levels), far below what the
// framework's recursive XML reader and tree code survive on a small thread stack.
constexpr int maxElementDepth = 64;

const juce::Identifier paramType { "PARAM" };
const juce::Identifier valueProperty { "value" };

//==============================================================================
// The framework's XML reader trusts its input: on some malformed texts it reads
// past the end of its buffer ("&#x" at the very end, a character sequence cut
// short), a DTD can make its entity expansion recurse without end, and element
// nesting recurses once per level. Texts are therefore checked first against a
// strict form that the framework's own writer always meets: valid UTF-8, no DTD,
// only the five named and numeric character references, ASCII names, quoted
// attribute values, and at most maxElementDepth levels.
class XmlShapeCheck
{
public:
    XmlShapeCheck (const char* text, int length) : p (text), end (text + length) {}

    bool passes()
    {
        if (! skipProlog() || ! atElementStart())
            return false;

        int depth = 0;
        while (p < end)
        {
            // p is just after a start tag's '<'.
            const auto tag = readTag();
            if (tag == Tag::malformed)
                return false;
            if (tag == Tag::open && ++depth > maxElementDepth)
                return false;
            if (depth == 0)
                return true; // the root was an empty element

            // Content up to the next start tag, or up the tree through end tags.
            for (;;)
            {
                const auto item = readContent();
                if (item == Content::malformed)
                    return false;
                if (item == Content::startTag)
                    break;
                if (--depth == 0)
                    return true; // the framework reads nothing after the root
            }
        }
        return false;
    }

private:
    enum class Tag { open, empty, malformed };
    enum class Content { startTag, endTag, malformed };

    static bool isBlank (char c) { return c == ' ' || (c >= 9 && c <= 13); }

    static bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static bool isHexDigit (char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    bool startsWith (const char* token) const
    {
        const auto n = std::strlen (token);
        return (size_t) (end - p) >= n && std::memcmp (p, token, n) == 0;
    }

    // The framework matches the named references in any letter case.
    bool startsWithIgnoringCase (const char* token) const
    {
        const auto n = std::strlen (token);
        if ((size_t) (end - p) < n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) p[i]) != (juce::juce_wchar) token[i])
                return false;
        return true;
    }

    // Moves past the next `terminator`; false when there is none.
    bool skipPast (const char* terminator)
    {
        const auto n = std::strlen (terminator);
        for (; (size_t) (end - p) >= n; ++p)
        {
            if (std::memcmp (p, terminator, n) == 0)
            {
                p += n;
                return true;
            }
        }
        return false;
    }

    void skipBlanks()
    {
        while (p < end && isBlank (*p))
            ++p;
    }

    // Blanks, comments and processing instructions (the declaration) before the root.
    bool skipProlog()
    {
        for (;;)
        {
            skipBlanks();
            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                p += 2;
                if (! skipPast ("?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool atElementStart()
    {
        if (end - p < 2 || *p != '<' || ! isNameChar (p[1]))
            return false;
        ++p;
        return true;
    }

    bool readName()
    {
        const auto* start = p;
        while (p < end && isNameChar (*p))
            ++p;
        return p != start;
    }

    // p is at '&': one of the five named references, or a numeric one for a character.
    bool readReference()
    {
        ++p;
        for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            if (startsWithIgnoringCase (name))
            {
                p += std::strlen (name);
                return true;
            }
        }

        if (p >= end || *p != '#')
            return false;
        ++p;

        const bool hex = p < end && (*p == 'x' || *p == 'X');
        if (hex)
            ++p;

        const int maxDigits = hex ? 6 : 7;
        int digits = 0;
        long code = 0;
        for (; p < end && (hex ? isHexDigit (*p) : (*p >= '0' && *p <= '9')); ++p)
        {
            if (++digits > maxDigits)
                return false;
            code = code * (hex ? 16 : 10) + juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p);
        }

        if (digits == 0 || p >= end || *p != ';')
            return false;
        ++p;
        return code >= 1 && code <= 0x10ffff;
    }

    // p is just after '<'.
    Tag readTag()
    {
        if (! readName())
            return Tag::malformed;

        for (;;)
        {
            skipBlanks();
            if (p >= end)
                return Tag::malformed;
            if (*p == '>')
            {
                ++p;
                return Tag::open;
            }
            if (*p == '/')
            {
                if (end - p < 2 || p[1] != '>')
                    return Tag::malformed;
                p += 2;
                return Tag::empty;
            }
            if (! readName())
                return Tag::malformed;
            skipBlanks();
            if (p >= end || *p != '=')
                return Tag::malformed;
            ++p;
            skipBlanks();
            if (! readQuoted())
                return Tag::malformed;
        }
    }

    bool readQuoted()
    {
        if (p >= end || (*p != '"' && *p != '\''))
            return false;
        const auto quote = *p++;

        while (p < end && *p != quote)
        {
            if (*p == '&')
            {
                if (! readReference())
                    return false;
            }
            else
            {
                ++p;
            }
        }

        if (p >= end)
            return false;
        ++p;
        return true;
    }

    // Text, comments, CDATA and processing instructions, up to the next tag.
    Content readContent()
    {
        while (p < end)
        {
            if (*p == '&')
            {
                if (! readReference())
                    return Content::malformed;
                continue;
            }
            if (*p != '<')
            {
                ++p;
                continue;
            }

            if (startsWith ("<!--"))
            {
                p += 4;
                if (! skipPast ("-->"))
                    return Content::malformed;
            }
            else if (startsWith ("<![CDATA["))
            {
                p += 9;
                if (! skipPast ("]]>"))
                    return Content::malformed;
            }
            else if (startsWith ("<?"))
            {
                p += 2;
                if (! skipPast ("?>"))
                    return Content::malformed;
            }
            else if (startsWith ("</"))
            {
                // The framework closes the current element at the next '>', whatever the name.
                return skipPast (">") ? Content::endTag : Content::malformed;
            }
            else
            {
                return atElementStart() ? Content::startTag : Content::malformed;
            }
        }
        return Content::malformed;
    }

    const char* p;
    const char* const end;
};

// The text of a block as the framework's binary XML reader takes it: min(L, size - 8)
// bytes from offset 8, up to the first zero byte. Null when the header is refused.
std::unique_ptr<juce::XmlElement> parseChunk (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= chunkHeaderSize)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != chunkMagic)
        return {};

    const auto declaredLength = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);
    if (declaredLength <= 0)
        return {};

    const auto* text = bytes + chunkHeaderSize;
    const auto available = juce::jmin ((int) declaredLength, sizeInBytes - chunkHeaderSize);
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) available));
    const auto length = zero != nullptr ? (int) (zero - text) : available;

    if (length == 0
        || ! juce::CharPointer_UTF8::isValidString (text, length)
        || ! XmlShapeCheck (text, length).passes())
        return {};

    return juce::parseXML (juce::String::fromUTF8 (text, length));
}

// Whether the framework's float conversion of a "value" gives a finite number.
bool isFiniteFloat (const juce::var& value)
{
    const auto d = (double) value;
    return std::isfinite (d) && std::abs (d) <= (double) std::numeric_limits<float>::max();
}

// A "value" that is no finite float ("nan", "inf", "1e39") would reach its
// parameter as NaN or infinity: without it, the parameter takes its default.
void dropNonFiniteValues (juce::ValueTree& state)
{
    for (auto child : state)
        if (child.hasType (paramType))
            while (child.hasProperty (valueProperty) && ! isFiniteFloat (child.getProperty (valueProperty)))
                child.removeProperty (valueProperty, nullptr);
}
} // namespace

void SorvilAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree state;
    {
        const juce::ScopedLock lock (midiLearn.stateLock);
        state = apvts.copyState();
    }

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void SorvilAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = parseChunk (data, sizeInBytes);
    if (xml == nullptr)
        return;

    const juce::ScopedLock lock (midiLearn.stateLock);

    const auto stateType = apvts.state.getType();
    if (! xml->getTagName().equalsIgnoreCase (stateType.toString()))
        return;

    // A root in another letter case is taken as the state's own type, so the next
    // chunk and preset file carry the usual root again.
    xml->setTagName (stateType);
    auto state = juce::ValueTree::fromXml (*xml);
    dropNonFiniteValues (state);

    apvts.replaceState (state);
    midiLearn.restoreFromState();
}
