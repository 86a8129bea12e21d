#include "OutputTarget.h"

#include <cerrno>
#include <climits>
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

juce::String systemReason (int error) { return juce::String (std::strerror (error)); }

FileIdentity identityOf (const struct stat& info) { return { (juce::uint64) info.st_dev, (juce::uint64) info.st_ino }; }

// The path that symbolic links at `path` lead to, the last one possibly missing.
std::optional<SystemPath> followLinks (SystemPath path, Failure& failure, const SystemPath& output)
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
            failure.message = "output path could not be checked (" + systemReason (errno) + "): " + output.describe();
            return std::nullopt;
        }
        target.resize ((size_t) length);
        path = target.rfind ('/', 0) == 0 ? SystemPath (target) : path.folder().child (target);
    }
    failure.message = "output path is a chain of too many links: " + output.describe();
    return std::nullopt;
}
} // namespace

std::optional<OutputTarget> checkOutputTarget (const SystemPath& output, const std::vector<NamedInput>& inputs,
                                               Failure& failure)
{
    const auto fail = [&] (const juce::String& what)
    {
        failure.message = what + ": " + output.describe();
        return std::nullopt;
    };

    // What is there, as the system finds it: every link followed, /proc's links
    // to a pipe or a socket (/dev/stdout) included.
    struct stat info {};
    const bool exists = ::stat (output.c_str(), &info) == 0;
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
        if ((info.st_mode & anyWriteBit) == 0 || ::access (output.c_str(), W_OK) != 0)
            return fail ("output file is read-only");
    }

    // Where the new file goes: the name the last link leads to, in its folder. The
    // path stays as spelt: the system takes its links and ".." as it did for OUT.
    const auto path = followLinks (output, failure, output);
    if (! path)
        return std::nullopt;

    const auto folder = path->folder();
    struct stat folderInfo {};
    if (::stat (folder.c_str(), &folderInfo) != 0 || ! S_ISDIR (folderInfo.st_mode))
    {
        failure.message = "output folder does not exist: " + folder.describe();
        return std::nullopt;
    }

    // A link whose text names no file (one of /proc's to a deleted file) gives no
    // name to replace the file by.
    struct stat there {};
    if (exists && (::stat (path->c_str(), &there) != 0 || identityOf (there) != identityOf (info)))
        return fail ("output path leads to a file that has no name to replace it by");

    OutputTarget target;
    target.path = *path;
    target.exists = exists;
    target.permissions = exists ? (int) (info.st_mode & permissionBits) : 0;
    return target;
}
} // namespace sorvil::render
