#include "OutputTarget.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvil::render
{
namespace
{
constexpr int maxLinksFollowed = 40; // as the system's own limit
constexpr mode_t permissionBits = 0777; // read, write, execute: no set-ID or sticky bits
constexpr mode_t anyWriteBit = 0222;

std::string folderOf (const std::string& path)
{
    const auto slash = path.find_last_of ('/');
    return slash == 0 ? std::string ("/") : path.substr (0, slash);
}

std::string nameOf (const std::string& path) { return path.substr (path.find_last_of ('/') + 1); }

juce::String systemReason (int error) { return juce::String (std::strerror (error)); }

FileIdentity identityOf (const struct stat& info) { return { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino }; }

// The path that symbolic links at `path` lead to, the last one possibly missing.
std::optional<std::string> followLinks (std::string path, Failure& failure, const juce::File& output)
{
    for (int hops = 0; hops <= maxLinksFollowed; ++hops)
    {
        struct stat info {};
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return path;

        std::string target ((size_t) PATH_MAX, '\0');
        const auto length = ::readlink (path.c_str(), target.data(), target.size());
        if (length < 0)
        {
            failure.message = "output path could not be checked (" + systemReason (errno) + "): " + output.getFullPathName();
            return std::nullopt;
        }
        target.resize ((size_t) length);
        path = target.rfind ('/', 0) == 0 ? target : folderOf (path) + "/" + target;
    }
    failure.message = "output path is a chain of too many links: " + output.getFullPathName();
    return std::nullopt;
}
} // namespace

std::optional<OutputTarget> checkOutputTarget (const juce::File& output, const std::vector<NamedInput>& inputs,
                                               Failure& failure)
{
    const auto given = output.getFullPathName().toStdString();
    const auto fail = [&] (const juce::String& what)
    {
        failure.message = what + ": " + output.getFullPathName();
        return std::nullopt;
    };

    // What is there, as the system finds it: every link followed, /proc's links
    // to a pipe or a socket (/dev/stdout) included.
    struct stat info {};
    const bool exists = ::stat (given.c_str(), &info) == 0;
    if (! exists && errno != ENOENT && errno != ENOTDIR)
        return fail ("output path could not be checked (" + systemReason (errno) + ")");
    if (exists)
    {
        if (S_ISDIR (info.st_mode))
            return fail ("output path is a folder");
        if (! S_ISREG (info.st_mode))
            return fail ("output path is not a regular file (a FIFO, a device or a socket)");
        for (const auto& input : inputs)
            if (input.identity == identityOf (info))
                return fail ("output path is the same as an input (" + input.role + ")");
        // The mode bits count too: the superuser may write anything.
        if ((info.st_mode & anyWriteBit) == 0 || ::access (given.c_str(), W_OK) != 0)
            return fail ("output file is read-only");
    }

    // Where the new file goes: the name the last link leads to, in its real folder.
    const auto path = followLinks (given, failure, output);
    if (! path)
        return std::nullopt;

    const auto folder = folderOf (*path);
    char resolvedFolder[PATH_MAX];
    struct stat folderInfo {};
    if (::realpath (folder.c_str(), resolvedFolder) == nullptr || ::stat (resolvedFolder, &folderInfo) != 0
        || ! S_ISDIR (folderInfo.st_mode))
    {
        failure.message = "output folder does not exist: " + juce::String (folder);
        return std::nullopt;
    }
    const std::string resolved = std::string (resolvedFolder) + (resolvedFolder[1] != '\0' ? "/" : "") + nameOf (*path);

    // A link whose text names no file (one of /proc's to a deleted file) gives no
    // name to replace the file by.
    struct stat there {};
    if (exists && (::stat (resolved.c_str(), &there) != 0 || identityOf (there) != identityOf (info)))
        return fail ("output path leads to a file that has no name to replace it by");

    OutputTarget target;
    target.file = juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (resolved.c_str()));
    target.exists = exists;
    target.permissions = exists ? (int) (info.st_mode & permissionBits) : 0;
    return target;
}
} // namespace sorvil::render
