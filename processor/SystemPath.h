#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Names as the system hands them over and takes them back: bytes, not text. A
// Linux name need not be UTF-8 (Latin-1 names from other systems, old archives
// and drives), while the framework's File and String hold only UTF-8. Any thread.
namespace sorvil
{
// Bytes for people: UTF-8 as it is; each byte of anything else, and each control
// character, as \xHH; a backslash as \\. No two byte strings read the same.
juce::String visibleText (std::string_view bytes);

bool isWellFormedUtf8 (std::string_view bytes);

// A path as the user gave it or the system named it: its exact bytes, never
// rewritten. A relative one is resolved by the system from the current folder
// whenever it is used, as it would be for any other command.
class SystemPath
{
public:
    SystemPath() = default;
    explicit SystemPath (std::string bytes) : text (std::move (bytes)) {}
    // The file's full path, as the framework spells it.
    static SystemPath of (const juce::File& file);

    bool isEmpty() const noexcept { return text.empty(); }
    bool isAbsolute() const noexcept { return ! text.empty() && text.front() == '/'; }
    const std::string& bytes() const noexcept { return text; }
    const char* c_str() const noexcept { return text.c_str(); }

    // The folder that holds it ("." for a bare name) and its last name.
    SystemPath folder() const;
    std::string name() const;
    SystemPath child (std::string_view name) const;

    // For messages: the visible text of the path, after the current folder when
    // it is relative and the current folder has a name (a deleted one has none).
    juce::String describe() const;

    bool operator== (const SystemPath& other) const noexcept { return text == other.text; }
    bool operator!= (const SystemPath& other) const noexcept { return text != other.text; }

private:
    std::string text;
};

// The names in a folder as the system lists them, without "." and ".."; none
// when it cannot be read.
std::vector<std::string> namesIn (const SystemPath& folder);

// Whether the path leads to a folder, through any links.
bool isFolder (const SystemPath& path);
} // namespace sorvil
