/*
 * Opens files a user names through POSIX calls, never blocking, and reads them whole under a size
 * cap. The RegularFile constructor classifies the path as a FileProblem, keeping errno when the
 * system refused, and stays open only for a regular file. readWholeFile builds on it, reading with
 * positioned reads into a growing buffer and stopping at the first problem. describeFileProblem
 * turns a problem and its errno into message text.
 */
#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvil
{
juce::String describeFileProblem (FileProblem problem, int systemError)
{
    switch (problem)
    {
        case FileProblem::none: return {};
        case FileProblem::missing: return "not found";
        case FileProblem::folder: return "is a folder";
        case FileProblem::notRegular: return "is not a regular file (a FIFO, a device or a socket)";
        case FileProblem::unreadable: return "could not be read (" + juce::String (std::strerror (systemError)) + ")";
        case FileProblem::tooLarge: return "is too large";
    }
    // Reached only with a value outside the listed enumerators.
    return {};
}

RegularFile::RegularFile (const SystemPath& path)
{
    // Non-blocking, so that a FIFO without a writer opens at once and is refused below.
    descriptor = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
    {
        systemError = errno;
        // ENOTDIR counts as missing: a path that runs through something other than a folder names
        // no file.
        problem = (systemError == ENOENT || systemError == ENOTDIR) ? FileProblem::missing : FileProblem::unreadable;
        // A socket, or a device without its driver, cannot be opened at all: say what it is.
        struct stat info {};
        // A folder that fails to open stays unreadable, since only other non-regular kinds are
        // worth naming here.
        if (problem == FileProblem::unreadable && ::stat (path.c_str(), &info) == 0 && ! S_ISREG (info.st_mode)
            && ! S_ISDIR (info.st_mode))
            problem = FileProblem::notRegular;
        return;
    }

    struct stat info {};
    if (::fstat (descriptor, &info) != 0)
    {
        systemError = errno;
        problem = FileProblem::unreadable;
    }
    else if (S_ISDIR (info.st_mode))
        problem = FileProblem::folder;
    else if (! S_ISREG (info.st_mode))
        problem = FileProblem::notRegular;

    if (problem != FileProblem::none)
    {
        ::close (descriptor);
        descriptor = -1;
        return;
    }

    // Identity and size are set only for an accepted file; every refused one keeps the zero
    // defaults.
    identity = { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino };
    sizeWhenOpened = (juce::int64) info.st_size;
    ::fcntl (descriptor, F_SETFL, ::fcntl (descriptor, F_GETFL) & ~O_NONBLOCK);
}

RegularFile::~RegularFile()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

juce::int64 RegularFile::readAt (juce::int64 position, void* destination, size_t numBytes)
{
    auto* out = static_cast<char*> (destination);
    size_t done = 0;
    while (done < numBytes)
    {
        // Retries on EINTR; a zero count is the end of the file, so fewer bytes than asked come
        // back only there.
        const auto got = ::pread (descriptor, out + done, numBytes - done, (off_t) (position + (juce::int64) done));
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            systemError = errno;
            return -1;
        }
        if (got == 0)
            break;
        done += (size_t) got;
    }
    return (juce::int64) done;
}

FileContents readWholeFile (const SystemPath& path, size_t maxBytes)
{
    FileContents contents;
    RegularFile source (path);
    if (! source.isOpen())
    {
        contents.problem = source.getProblem();
        contents.systemError = source.getSystemError();
        return contents;
    }
    contents.identity = source.getIdentity();

    // One byte past the limit tells a file that is too large, whatever its size said.
    contents.bytes.setSize (juce::jmin (maxBytes, (size_t) juce::jmax ((juce::int64) 0, source.getSizeWhenOpened())) + 1);
    size_t total = 0;
    for (;;)
    {
        // Grows to total * 2 + 1, capped at maxBytes + 1: a file that reported 0 bytes goes 1, 3,
        // 7 and so on.
        if (total == contents.bytes.getSize())
            contents.bytes.setSize (juce::jmin (maxBytes + 1, total * 2 + 1));

        const auto got = source.readAt ((juce::int64) total, static_cast<char*> (contents.bytes.getData()) + total,
                                        contents.bytes.getSize() - total);
        if (got < 0)
        {
            contents.problem = FileProblem::unreadable;
            contents.systemError = source.getSystemError();
            break;
        }
        total += (size_t) got;
        // Only a read into the spare byte past the cap can get here.
        if (total > maxBytes)
        {
            contents.problem = FileProblem::tooLarge;
            break;
        }
        if (total < contents.bytes.getSize())
            break; // the end of the file
    }

    // On any problem the bytes are emptied, so a caller never sees part of a file.
    contents.bytes.setSize (contents.problem == FileProblem::none ? total : 0);
    return contents;
}
} // namespace sorvil
