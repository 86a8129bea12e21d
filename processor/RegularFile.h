#pragma once

#include "SystemPath.h"

#include <juce_core/juce_core.h>

// Opening and reading files a user names (preset files, audio for the render).
// Any thread; nothing here touches shared data.
namespace sorvil
{
// Two paths name the same file when these match (links and ".." included).
struct FileIdentity
{
    juce::uint64 device = 0;
    juce::uint64 inode = 0;

    bool operator== (const FileIdentity& other) const noexcept { return device == other.device && inode == other.inode; }
    bool operator!= (const FileIdentity& other) const noexcept { return ! operator== (other); }
};

enum class FileProblem
{
    none,
    missing,
    folder,
    notRegular, // a FIFO, a device or a socket
    unreadable, // the system refused to open or read it
    tooLarge
};

// Says what is wrong, e.g. "is a folder" or "could not be read (Permission denied)".
juce::String describeFileProblem (FileProblem problem, int systemError);

// A regular file, or a link to one, open for reading. Opening never blocks: a FIFO
// without a writer, a device or a folder is refused before anything is read.
class RegularFile
{
public:
    explicit RegularFile (const SystemPath& path);
    ~RegularFile();

    bool isOpen() const noexcept { return descriptor >= 0; }
    FileProblem getProblem() const noexcept { return problem; }
    int getSystemError() const noexcept { return systemError; }
    juce::String describeProblem() const { return describeFileProblem (problem, systemError); }

    int getDescriptor() const noexcept { return descriptor; }
    FileIdentity getIdentity() const noexcept { return identity; }
    juce::int64 getSizeWhenOpened() const noexcept { return sizeWhenOpened; }

    // Up to numBytes from `position`, fewer only at the end of the file; -1 on a
    // read error (then getSystemError says why).
    juce::int64 readAt (juce::int64 position, void* destination, size_t numBytes);

private:
    int descriptor = -1;
    FileProblem problem = FileProblem::none;
    int systemError = 0;
    FileIdentity identity;
    juce::int64 sizeWhenOpened = 0;

    JUCE_DECLARE_NON_COPYABLE (RegularFile)
};

// The whole of a regular file of at most maxBytes, read once. The limit holds while
// reading, whatever size the file reported.
struct FileContents
{
    juce::MemoryBlock bytes;
    FileProblem problem = FileProblem::none;
    int systemError = 0;
    FileIdentity identity;

    bool ok() const noexcept { return problem == FileProblem::none; }
};

FileContents readWholeFile (const SystemPath& path, size_t maxBytes);
} // namespace sorvil
