/*
 * Reads a regular file at absolute offsets, never past the size it had when it was opened. A
 * system read error is kept apart from the file turning out shorter, so describeFailure can say
 * which happened.
 */
#include "RegularFileInputStream.h"

#include <cstring>

namespace sorvil::render
{
RegularFileInputStream::RegularFileInputStream (RegularFile& source)
    : file (source), length (source.getSizeWhenOpened())
{
}

int RegularFileInputStream::read (void* destination, int numBytes)
{
    // Bytes left, at most numBytes: length 1000, position 990 and 64 asked gives 10.
    const auto wanted = juce::jlimit ((juce::int64) 0, length - position, (juce::int64) numBytes);
    if (wanted <= 0)
        return 0;

    const auto got = file.readAt (position, destination, (size_t) wanted);
    if (got < 0)
    {
        readError = true;
        return 0;
    }
    if (got < wanted)
        endedEarly = true; // cut short since it was opened
    position += got;
    return (int) got;
}

bool RegularFileInputStream::setPosition (juce::int64 newPosition)
{
    // Clamped to [0, length] and always reported as done.
    position = juce::jlimit ((juce::int64) 0, length, newPosition);
    return true;
}

juce::String RegularFileInputStream::describeFailure() const
{
    if (readError)
        return "could not be read (" + juce::String (std::strerror (file.getSystemError())) + ")";
    if (endedEarly)
        return "became shorter while it was read";
    return {};
}
} // namespace sorvil::render
