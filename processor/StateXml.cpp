#include "StateXml.h"
#include "StateTree.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace sorvil
{
namespace
{
// Far beyond any tree this plug-in writes (three levels), far below what the
// framework's recursive XML reader and tree code survive on a small thread stack.
constexpr int maxElementDepth = 64;


bool isBlank (juce::juce_wchar c)
{
    return c == ' ' || (c >= 9 && c <= 13);
}

bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// The framework's XML reader trusts its input: on some malformed texts it reads
// past the end of its buffer ("&#x" at the very end, a character sequence cut
// short), a processing instruction followed by text inside an element makes it
// loop forever, a DTD can make its entity expansion recurse without end, and
// element nesting recurses once per level. Texts are therefore checked first
// against a strict form that the framework's own writer always meets: valid
// UTF-8, no DTD, processing instructions only before the root, only the five
// named and numeric character references, ASCII names that start with a letter,
// '_' or ':' (the framework asserts on others, and would write them back as
// invalid XML), quoted attribute values, and at most maxElementDepth levels.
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

    static bool isNameStartChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    static bool isNameChar (char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static bool isHexDigit (char c)
    {
        return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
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
        if (end - p < 2 || *p != '<' || ! isNameStartChar (p[1]))
            return false;
        ++p;
        return true;
    }

    bool readName()
    {
        if (p >= end || ! isNameStartChar (*p))
            return false;
        while (p < end && isNameChar (*p))
            ++p;
        return true;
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
        for (; p < end && (hex ? isHexDigit (*p) : isDigit (*p)); ++p)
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

    // Text, comments and CDATA up to the next tag. A processing instruction here is
    // refused: followed by text, it sends the framework's reader round in circles.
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

// UTF-8 as RFC 3629 has it. The framework's own check lets overlong forms through
// and its reader decodes them, so "\xC0\xBC" would be a '<' the shape check never saw.
bool isStrictUtf8 (const char* text, int length)
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    const auto* const end = p + length;
    while (p < end)
    {
        const auto lead = *p++;
        if (lead < 0x80)
            continue;

        // How many continuation bytes follow, and the range of the first (the rest are 80..BF).
        int count = 0;
        unsigned char low = 0x80, high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf)
        {
            count = 1;
        }
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            count = 2;
            low = lead == 0xe0 ? 0xa0 : low;   // not overlong
            high = lead == 0xed ? 0x9f : high; // no surrogate
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            count = 3;
            low = lead == 0xf0 ? 0x90 : low;   // not overlong
            high = lead == 0xf4 ? 0x8f : high; // not beyond U+10FFFF
        }
        else
        {
            return false;
        }

        if (end - p < count || *p < low || *p > high)
            return false;
        for (const auto* last = p + count; p < last; ++p)
            if ((*p & 0xc0) != 0x80)
                return false;
    }
    return true;
}

// A saved value as a number: blanks, an optional sign, digits with one decimal
// point, an optional exponent, blanks. Anything else ("nan", "inf", words, an
// empty text, a number with text after it) is no value, and so are results beyond
// a double's range. The framework's own reader would take a word as 0 and
// overflows its int on long exponents ("1e9999999999").
std::optional<double> readNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (isBlank (*p))
        ++p;

    std::string number;
    if (*p == '-' || *p == '+')
    {
        if (*p == '-')
            number += '-';
        ++p;
    }

    const auto lower = [] (juce::juce_wchar c) { return juce::CharacterFunctions::toLowerCase (c); };
    if ((lower (p[0]) == 'n' && lower (p[1]) == 'a' && lower (p[2]) == 'n')
        || (lower (p[0]) == 'i' && lower (p[1]) == 'n' && lower (p[2]) == 'f'))
        return {};

    bool anyDigit = false;
    const auto takeDigits = [&]
    {
        for (; isDigit (*p); ++p)
        {
            number += (char) *p;
            anyDigit = true;
        }
    };

    takeDigits();
    if (*p == '.')
    {
        number += '.';
        ++p;
        takeDigits();
    }
    if (! anyDigit)
        return {};

    if (*p == 'e' || *p == 'E')
    {
        number += 'e';
        ++p;
        if (*p == '-' || *p == '+')
            number += (char) *p++;
        if (! isDigit (*p))
            return {};
        for (; isDigit (*p); ++p)
            number += (char) *p;
    }

    while (isBlank (*p))
        ++p;
    if (! p.isEmpty())
        return {};

    double value = 0.0;
    const auto result = std::from_chars (number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return {};
    if (result.ec != std::errc())
        return {};
    return value;
}

void dropRepeatedProperties (juce::ValueTree& node)
{
    const auto numProperties = node.getNumProperties();
    std::vector<std::pair<juce::Identifier, juce::var>> firsts;
    std::unordered_set<const void*> seen;
    firsts.reserve ((size_t) numProperties);

    for (int i = 0; i < numProperties; ++i)
    {
        const auto name = node.getPropertyName (i);
        if (seen.insert (name.getCharPointer().getAddress()).second) // pooled: one address per name
            firsts.emplace_back (name, node.getProperty (name));
    }

    if ((int) firsts.size() != numProperties)
    {
        node.removeAllProperties (nullptr);
        for (const auto& [name, value] : firsts)
            node.setProperty (name, value, nullptr);
    }

    for (auto child : node)
        dropRepeatedProperties (child);
}

// A state tree has no text: the framework's writer never writes any, and its tree
// reader drops it with an assertion.
void dropText (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        dropText (*child);
}
} // namespace

std::unique_ptr<juce::XmlElement> parseStateXml (const char* text, int numBytes)
{
    if (text == nullptr || numBytes <= 0)
        return {};

    const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) numBytes));
    const auto length = zero != nullptr ? (int) (zero - text) : numBytes;

    if (length == 0
        || ! isStrictUtf8 (text, length)
        || ! XmlShapeCheck (text, length).passes())
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, length));
    if (xml != nullptr)
        dropText (*xml);
    return xml;
}

void sanitiseStateTree (juce::ValueTree& state)
{
    // The framework reads the first of a repeated attribute but its writer keeps
    // the last, so the next save would carry another value.
    dropRepeatedProperties (state);

    // The framework matches any child by its "id", whatever the child's type, and
    // reads "value" as a float. Stored as a number, the text is never parsed again.
    for (auto child : state)
    {
        const auto* value = child.getPropertyPointer (stateTree::valueProperty);
        if (value == nullptr || ! value->isString())
            continue;

        const auto number = readNumber (value->toString());
        if (number.has_value() && std::abs (*number) <= (double) std::numeric_limits<float>::max())
            child.setProperty (stateTree::valueProperty, *number, nullptr);
        else
            child.removeProperty (stateTree::valueProperty, nullptr);
    }
}
} // namespace sorvil
