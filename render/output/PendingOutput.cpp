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

// Every signal whose default action ends the process (with or without a core
// dump) and that can be caught; SIGKILL and SIGSTOP cannot be. The real-time
// signals, which end it too, are numbered at run time.
constexpr int endingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,
    SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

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

// A write past the file-size limit (ulimit -f) makes the system send SIGXFSZ to
// the writing process itself; the write fails with EFBIG all the same, and the
// render reports that like any failed write.
bool isFileSizeLimit (int signalNumber, const siginfo_t* info)
{
    return signalNumber == SIGXFSZ && info != nullptr && info->si_code == SI_USER && info->si_pid == ::getpid();
}

extern "C" void removePendingOutputAndEnd (int signalNumber, siginfo_t* info, void*)
{
    // Only async-signal-safe calls here.
    if (isFileSizeLimit (signalNumber, info))
        return;
    if (slotState.load() == slotArmed)
        ::unlink (slotPath);

    // The signal comes again with its default action once this returns, so the
    // process ends as it would have (exit status, core dump) without this handler.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset (&byDefault.sa_mask);
    ::sigaction (signalNumber, &byDefault, nullptr);
    ::raise (signalNumber);
}

void removeOnSignal (int signalNumber)
{
    // A signal the process ignores stays ignored, and one that something else
    // already handles (a sanitizer's crash report) stays with it.
    struct sigaction previous {};
    if (::sigaction (signalNumber, nullptr, &previous) != 0 || (previous.sa_flags & SA_SIGINFO) != 0
        || previous.sa_handler != SIG_DFL)
        return;
    struct sigaction action {};
    action.sa_sigaction = removePendingOutputAndEnd;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    ::sigaction (signalNumber, &action, nullptr);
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
    for (const int signalNumber : endingSignals)
        removeOnSignal (signalNumber);
    for (int signalNumber = SIGRTMIN; signalNumber <= SIGRTMAX; ++signalNumber)
        removeOnSignal (signalNumber);
}

std::unique_ptr<PendingOutput> PendingOutput::create (const OutputTarget& target, Failure& failure)
{
    // The process ID keeps names of concurrent renders apart; the counter steps past
    // a name left behind by an earlier process.
    const auto folder = target.path.folder();
    // The final permission bits from the start: the audio is never open to more
    // users than the file it replaces.
    const auto mode = target.exists ? (mode_t) target.permissions : newFileMode;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto path = folder.child (namePrefix + std::to_string ((long) ::getpid()) + "-" + std::to_string (attempt)).bytes();

        // Armed before the file exists, so that no signal can leave it behind.
        const bool watched = claimSlot (path);
        const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
        {
            std::unique_ptr<PendingOutput> pending (new PendingOutput (target, path, fd, watched));
            // The umask may have taken bits that the replaced file has.
            if (target.exists && ::fchmod (fd, mode) != 0)
            {
                const int error = errno;
                failure.message = "could not set the permissions of the output file (" + systemReason (error)
                                  + "): " + target.path.describe();
                return nullptr; // the file goes with `pending`
            }
            return pending;
        }

        const int error = errno;
        if (watched)
            releaseSlot();
        if (error != EEXIST)
        {
            failure.message = "could not create a file in the output folder (" + systemReason (error)
                              + "): " + folder.describe();
            return nullptr;
        }
    }
    failure.message = "could not create a file in the output folder (too many left-over temporary files): "
                      + folder.describe();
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
                          + "): " + target.path.describe();
        discard();
        return false;
    };

    // Errors a file system reports late (space on a network disk) show up here.
    if (::fsync (descriptor) != 0)
        return fail ("write", errno);
    const int fd = descriptor;
    descriptor = -1;
    if (::close (fd) != 0)
        return fail ("write", errno);
    if (::rename (path.c_str(), target.path.c_str()) != 0)
        return fail ("replace", errno);

    committed = true;
    if (watched)
        releaseSlot();
    return true;
}
} // namespace sorvil::render
