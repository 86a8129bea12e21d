// Bytes the system hands over need not be UTF-8 (Latin-1 names from other systems
// and old drives): the framework builds its Strings from them within their blocks,
// and the plug-in's own code keeps a name's bytes where the name matters.
#include <gtest/gtest.h>

#include "processor/SystemPath.h"
#include "support/TestHelpers.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using sorvil::SystemPath;
using sorvil::visibleText;

const std::string replacement = "\xef\xbf\xbd"; // U+FFFD

// Makes a folder or a file by exact bytes, which the framework's File cannot name.
void makeFolder (const SystemPath& path) { ASSERT_EQ (::mkdir (path.c_str(), 0755), 0) << visibleText (path.bytes()); }
void makeFile (const SystemPath& path)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE (fd, 0) << visibleText (path.bytes());
    ::close (fd);
}

// Every way the framework makes a String of UTF-8 bytes gives well-formed UTF-8 of
// exactly the size it allocated (AddressSanitizer tells): each well-formed sequence
// as it is, each byte of anything else as U+FFFD. A NUL-terminated name once got a
// block sized by decoding and filled by copying, and ran past it.
TEST (SystemBytes, FrameworkStringsAreWellFormedWhateverTheBytes)
{
    const auto r = replacement;
    const std::pair<std::string, std::string> rows[] = {
        { "voil\xe0_take1.wav", "voil" + r + "_take1.wav" },  // Latin-1 à before more than ten bytes
        { "\xf0\xe9t\xe9 \xe0 la plage.wav", r + r + "t" + r + " " + r + " la plage.wav" },
        { "caf\xe9/out.wav", "caf" + r + "/out.wav" }, // once read as "caf<TAB>/o"
        { "a\x80\xbf" "b", "a" + r + r + "b" },               // stray continuation bytes
        { "a\xc0\x80" "bcdefghijklmnop", "a" + r + r + "bcdefghijklmnop" }, // an overlong NUL
        { "\xed\xa0\x80x", r + r + r + "x" },                // a surrogate
        { "\xf4\x90\x80\x80", r + r + r + r },               // past U+10FFFF
        { "ends in a lead byte \xf0\x9f\x8e", "ends in a lead byte " + r + r + r },
        { "caf\xc3\xa9 \xf0\x9f\x8e\xb8 \xe2\x82\xac", "caf\xc3\xa9 \xf0\x9f\x8e\xb8 \xe2\x82\xac" }, // UTF-8 as it is
        { "", "" },
    };
    for (const auto& [bytes, expected] : rows)
    {
        SCOPED_TRACE (visibleText (bytes));
        const auto* start = bytes.c_str();
        const juce::String made[] = {
            juce::String (juce::CharPointer_UTF8 (start)),
            juce::String::fromUTF8 (start),
            juce::String (bytes),
            juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + bytes.size())),
        };
        for (const auto& s : made)
        {
            EXPECT_EQ (s.toStdString(), expected);
            // Stepping through it character by character stays inside it.
            EXPECT_EQ (s.substring (1).length(), juce::jmax (0, s.length() - 1));
            EXPECT_EQ (s.getNumBytesAsUTF8(), expected.size());
        }
    }
}

// What the system hands the framework: names in a folder, the current folder and
// the home folder, each holding such a byte. None of them may make it write past a
// block, and a name it cannot hold names no file, never a shorter one that exists.
TEST (SystemBytes, FrameworkReadsNamesThatAreNotUtf8)
{
    sorvil::test::TemporaryFolder temp;
    const auto root = SystemPath::of (temp.folder);
    const auto odd = root.child ("voil\xe0_take1");
    makeFolder (odd);
    makeFile (odd.child ("\xf0t\xe9_mix_final.sorvil"));
    makeFile (root.child ("voil")); // what a decoder that stops at the odd byte would name

    // Names in a folder, as a directory listing gives them.
    int entries = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (temp.folder, true, "*", juce::File::findFilesAndDirectories))
    {
        const auto name = entry.getFile().getFileName().toStdString();
        if (name == "voil")
            continue;
        ++entries;
        EXPECT_NE (name.find (replacement), std::string::npos) << name;
        EXPECT_FALSE (entry.getFile().exists()) << "names another file";
    }
    EXPECT_EQ (entries, 1) << "the folder it cannot name is not entered";

    // The current folder.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_EQ (::chdir (odd.c_str()), 0);
    const auto current = juce::File::getCurrentWorkingDirectory();
    ASSERT_EQ (::chdir (previous.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (current.getFileName().toStdString(), "voil" + replacement + "_take1");

    // The home folder, and the documents folder found from it.
    const std::string home = std::getenv ("HOME");
    ASSERT_EQ (::setenv ("HOME", odd.c_str(), 1), 0);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_EQ (::setenv ("HOME", home.c_str(), 1), 0);
    EXPECT_NE (documents.getFullPathName().toStdString().find ("voil" + replacement + "_take1"), std::string::npos)
        << documents.getFullPathName();
}

// Messages and menus show bytes a person can read and tell apart.
TEST (SystemBytes, VisibleTextShowsEveryByte)
{
    const std::pair<std::string, const char*> rows[] = {
        { "voil\xe0_take1.wav", "voil\\xE0_take1.wav" },
        { "caf\xc3\xa9", "caf\xc3\xa9" },                     // UTF-8 as it is
        { "a\\xE0", "a\\\\xE0" },                             // a backslash is doubled, so
        { std::string ("tab\tnew\nline\x7f", 13), "tab\\x09new\\x0Aline\\x7F" }, // no control character hides
        { "\xf0\x9f\x8e", "\\xF0\\x9F\\x8E" },                // an unfinished sequence, byte by byte
        { "\xc0\x80", "\\xC0\\x80" },
    };
    for (const auto& [bytes, shown] : rows)
        EXPECT_EQ (visibleText (bytes), juce::String::fromUTF8 (shown)) << shown;
}

TEST (SystemBytes, PathsKeepTheirSpelling)
{
    EXPECT_EQ (SystemPath ("out.wav").folder().bytes(), ".");
    EXPECT_EQ (SystemPath ("/out.wav").folder().bytes(), "/");
    EXPECT_EQ (SystemPath ("lnk/../out.wav").folder().bytes(), "lnk/..");
    EXPECT_EQ (SystemPath ("lnk/../out.wav").name(), "out.wav");
    EXPECT_EQ (SystemPath ("~/a").child ("b").bytes(), "~/a/b");

    // Relative ones are shown after the current folder, while it has a name.
    sorvil::test::TemporaryFolder temp;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    const auto gone = temp.folder.getChildFile ("gone");
    ASSERT_TRUE (gone.createDirectory());
    ASSERT_EQ (::chdir (gone.getFullPathName().toRawUTF8()), 0);
    EXPECT_EQ (SystemPath ("x\xe0.wav").describe(), gone.getFullPathName() + "/x\\xE0.wav");
    EXPECT_EQ (SystemPath (".").describe(), gone.getFullPathName());
    ASSERT_TRUE (gone.deleteFile());
    EXPECT_EQ (SystemPath ("x\xe0.wav").describe(), "x\\xE0.wav");
    ASSERT_EQ (::chdir (previous.getFullPathName().toRawUTF8()), 0);
}
} // namespace
