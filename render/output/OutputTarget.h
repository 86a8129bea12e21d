#pragma once

#include "processor/RegularFile.h"
#include "render/BlockIo.h"

#include <optional>
#include <vector>

namespace sorvil::render
{
// A file the render reads, for telling it apart from the output.
struct NamedInput
{
    FileIdentity identity;
    juce::String role; // e.g. "the main audio file"
};

// Where the output lands: OUT itself, or the file a symbolic link at OUT leads to
// (the link stays a link), spelt so that the system finds it from the current
// folder as it found OUT.
struct OutputTarget
{
    SystemPath path;
    bool exists = false;
    // The existing file's read, write and execute bits, which its replacement gets;
    // set-user-ID, set-group-ID and sticky bits are never given to new contents.
    int permissions = 0;
};

// Checks OUT before anything is written: its folder exists; an existing OUT (after
// its links) is a regular file that may be written and none of the inputs.
std::optional<OutputTarget> checkOutputTarget (const SystemPath& output, const std::vector<NamedInput>& inputs,
                                               Failure& failure);
} // namespace sorvil::render
