#include "PendingOutput.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvil::render
{
namespace
{
constexpr const char* namePrefix = ".sorvil-";
constexpr mode_t newFileMode = 0666; // less the user's umask
constexpr int signalsHandled[] = { SIGINT, SIGTERM, SIGHUP };

// The one path the signal handler removes. The handler may run on any thread, so
// the path is complete before the slot is armed.
enum SlotState : int
{
    slotFree,
    slotFilling,
    slotArmed
};
std::atomic<int> slotState { slotFree };
char slotPath[PATH_MAX];
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void removePendingOutputAndEnd (int signalNumber)
{
    // Only async-signal-safe calls here; the default action came back on entry.
    if (slotState.load() == slotArmed)
        ::unlink (slotPath);
    ::raise (signalNumber);
}

bool claimSlot (const std::string& path)
{
    int expected = slotFree;
    if (path.size() >= sizeof (slotPath) || ! slotState.compare_exchange_strong (expected, slotFilling))
        return false;
    std::memcpy (slotPath, path.c_str(), path.size() + 1);
    slotState.store (slotArmed);
    return true;
}

void releaseSlot() { slotState.store (slotFree); }

juce::String systemReason (int error) { return juce::String (std::strerror (error)); }
} // namespace

void removePendingOutputOnSignals()
{
    for (const int signalNumber : signalsHandled)
    {
        struct sigaction previous {};
        if (::sigaction (signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = removePendingOutputAndEnd;
        sigemptyset (&action.sa_mask);
        action.sa_flags = (int) SA_RESETHAND;
        ::sigaction (signalNumber, &action, nullptr);
    }
}

std::unique_ptr<PendingOutput> PendingOutput::create (const OutputTarget& target, Failure& failure)
{
    // The process ID keeps names of concurrent renders apart; the counter steps past
    // a name left behind by an earlier process.
    const auto folder = target.file.getParentDirectory().getFullPathName().toStdString();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto path = folder + "/" + namePrefix + std::to_string ((long) ::getpid()) + "-" + std::to_string (attempt);

        // Armed before the file exists, so that no signal can leave it behind.
        const bool watched = claimSlot (path);
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (fd >= 0)
            return std::unique_ptr<PendingOutput> (new PendingOutput (target, path, fd, watched));

        const int error = errno;
        if (watched)
            releaseSlot();
        if (error != EEXIST)
        {
            failure.message = "could not create a file in the output folder (" + systemReason (error)
                              + "): " + juce::String (folder);
            return nullptr;
        }
    }
    failure.message = "could not create a file in the output folder (too many left-over temporary files): "
                      + juce::String (folder);
    return nullptr;
}

PendingOutput::PendingOutput (const OutputTarget& t, std::string p, int fd, bool w)
    : target (t), path (std::move (p)), descriptor (fd), watched (w)
{
}

PendingOutput::~PendingOutput()
{
    if (! committed)
        discard();
}

juce::File PendingOutput::getFile() const { return juce::File (juce::String::fromUTF8 (path.c_str())); }

void PendingOutput::discard()
{
    if (descriptor >= 0)
        ::close (descriptor);
    descriptor = -1;
    ::unlink (path.c_str());
    if (watched)
        releaseSlot();
}

bool PendingOutput::commit (Failure& failure)
{
    const auto fail = [&] (const char* step, int error)
    {
        failure.message = "could not " + juce::String (step) + " the output file (" + systemReason (error)
                          + "): " + target.file.getFullPathName();
        discard();
        return false;
    };

    if (target.exists && ::fchmod (descriptor, (mode_t) target.permissions) != 0)
        return fail ("set the permissions of", errno);
    // Errors a file system reports late (space on a network disk) show up here.
    if (::fsync (descriptor) != 0)
        return fail ("write", errno);
    const int fd = descriptor;
    descriptor = -1;
    if (::close (fd) != 0)
        return fail ("write", errno);
    if (::rename (path.c_str(), target.file.getFullPathName().toRawUTF8()) != 0)
        return fail ("replace", errno);

    committed = true;
    if (watched)
        releaseSlot();
    return true;
}
} // namespace sorvil::render
