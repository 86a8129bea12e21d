#pragma once

#include "OutputTarget.h"
#include "render/BlockIo.h"

#include <memory>

namespace sorvil::render
{
// The output while it is written: a temporary file with a short hidden name beside
// the target, renamed over the target only once complete, so that a failed or
// killed render leaves the target as it was and nothing beside it. It has the
// target's final permission bits from its creation.
class PendingOutput
{
public:
    static std::unique_ptr<PendingOutput> create (const OutputTarget& target, Failure& failure);
    ~PendingOutput(); // removes the temporary file unless committed

    int getDescriptor() const noexcept { return descriptor; }

    // Puts the file on disk and renames it over the target.
    bool commit (Failure& failure);

private:
    PendingOutput (const OutputTarget& target, std::string path, int descriptor, bool watched);
    void discard();

    const OutputTarget target;
    const std::string path;
    int descriptor = -1;
    const bool watched; // removed by removePendingOutputOnSignals' handler
    bool committed = false;
};

// Makes every signal that would end the process remove the pending output (one
// per process) first; the process then ends as the signal asks. Signals the
// process ignores, or that something else already handles, are left so. SIGXFSZ
// from the file-size limit no longer ends the process: the write fails instead
// ("File too large"). The command calls it once, at its start.
void removePendingOutputOnSignals();
} // namespace sorvil::render
