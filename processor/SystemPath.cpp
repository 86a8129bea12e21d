/*
 * Checks and shows byte-exact paths. A UTF-8 check decides which bytes print as themselves and
 * which are escaped. SystemPath splits and joins on '/' without touching any other byte. describe
 * adds the current folder to a relative path, but only for display. namesIn and isFolder hand the
 * path's bytes straight to the system, and nothing here keeps state between calls.
 */
#include "SystemPath.h"

#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvil
{
namespace
{
// The length of the well-formed UTF-8 sequence at `at`, or 0.
size_t sequenceLength (std::string_view bytes, size_t at)
{
    const auto byte = [&] (size_t i) { return (unsigned char) bytes[at + i]; };
    const auto lead = byte (0);
    if (lead < 0x80)
        return 1;

    // Lead bytes 0x80 to 0xc1 (stray continuations and overlong two-byte forms) and 0xf5 up fall
    // to the final else and give 0.
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the second byte's range
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    else
        return 0;

    // Only the second byte's range depends on the lead: e.g. 0xe0 0x80 0x80 is refused because
    // after 0xe0 the second byte must be 0xa0 to 0xbf.
    if (lead == 0xe0)
        low = 0xa0; // overlong
    else if (lead == 0xed)
        high = 0x9f; // surrogates
    else if (lead == 0xf0)
        low = 0x90; // overlong
    else if (lead == 0xf4)
        high = 0x8f; // past U+10FFFF

    // A sequence cut off by the end is refused: a lone 0xc3 as the last byte has 1 byte left but
    // needs 2.
    if (bytes.size() - at < length || byte (1) < low || byte (1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte (i) & 0xc0) != 0x80)
            return 0;
    return length;
}

bool isControl (unsigned char c) { return c < 0x20 || c == 0x7f; }

// The current folder's name, if it has one: a deleted folder, or one deeper than
// the system can name, has none.
std::optional<std::string> currentFolder()
{
    // getcwd with a null buffer and size 0 allocates the name with malloc, hence std::free; it
    // gives null when the name cannot be had.
    std::unique_ptr<char, decltype (&std::free)> name (::getcwd (nullptr, 0), &std::free);
    if (name == nullptr)
        return std::nullopt;
    return std::string (name.get());
}
} // namespace

juce::String visibleText (std::string_view bytes)
{
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve (bytes.size());
    for (size_t i = 0; i < bytes.size();)
    {
        const auto c = (unsigned char) bytes[i];
        const auto length = sequenceLength (bytes, i);
        // The backslash is escaped before anything else, so typed text "\x41" shows as "\\x41" and
        // cannot be mistaken for an escaped byte.
        if (c == '\\')
            shown += "\\\\";
        else if (length == 0 || isControl (c))
            shown += { '\\', 'x', hexDigits[c >> 4], hexDigits[c & 0xf] };
        else
            shown.append (bytes.substr (i, length));
        // An invalid byte advances by one, so each bad byte gets its own \xHH and the next byte is
        // tried as a fresh lead.
        i += length > 0 ? length : 1;
    }
    return juce::String::fromUTF8 (shown.data(), (int) shown.size());
}

bool isWellFormedUtf8 (std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        const auto length = sequenceLength (bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

SystemPath SystemPath::of (const juce::File& file) { return SystemPath (file.getFullPathName().toStdString()); }

SystemPath SystemPath::folder() const
{
    // "a/b" gives "a", "/a" gives "/", a bare "a" gives "."; a trailing slash, as in "a/", gives
    // "a".
    const auto slash = text.find_last_of ('/');
    if (slash == std::string::npos)
        return SystemPath (".");
    return SystemPath (slash == 0 ? std::string ("/") : text.substr (0, slash));
}

// With no slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is the name;
// "a/" has an empty name.
std::string SystemPath::name() const { return text.substr (text.find_last_of ('/') + 1); }

SystemPath SystemPath::child (std::string_view childName) const
{
    auto path = text;
    // Adds a slash only when missing: "/" plus "x" is "/x", and an empty path plus "x" is just
    // "x".
    if (! path.empty() && path.back() != '/')
        path += '/';
    path.append (childName);
    return SystemPath (std::move (path));
}

juce::String SystemPath::describe() const
{
    if (isAbsolute())
        return visibleText (text);
    const auto current = currentFolder();
    if (! current)
        return visibleText (text);
    // "." is shown as the current folder itself rather than as "cwd/.".
    return visibleText (text == "." ? *current : SystemPath (*current).child (text).text);
}

std::vector<std::string> namesIn (const SystemPath& folder)
{
    std::vector<std::string> names;
    std::unique_ptr<DIR, decltype (&::closedir)> dir (::opendir (folder.c_str()), &::closedir);
    // An unreadable folder gives the same empty list as an empty one.
    if (dir == nullptr)
        return names;
    // readdir gives null at the end of the listing or on an error; both end the loop. Names come
    // in the system's order.
    while (const auto* entry = ::readdir (dir.get()))
    {
        const std::string_view name (entry->d_name);
        if (name != "." && name != "..")
            names.emplace_back (name);
    }
    return names;
}

bool isFolder (const SystemPath& path)
{
    struct stat info {};
    // stat follows links; a path that cannot be reached counts as no folder.
    return ::stat (path.c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}
} // namespace sorvil
