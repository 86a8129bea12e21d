/*
 * Gathers small writes in a fixed buffer and hands large ones straight to the write call,
 * repeating that call until every byte is taken. The first failure is stored in the shared error.
 * From then on every write and flush returns false at once. The destructor flushes whatever is
 * still buffered.
 */
#include "DescriptorOutputStream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace sorvil::render
{
DescriptorOutputStream::DescriptorOutputStream (int fd, int& firstError, WriteCall writeCall)
    : descriptor (fd), error (firstError), call (writeCall != nullptr ? writeCall : &::write)
{
}

DescriptorOutputStream::~DescriptorOutputStream()
{
    flushBuffer();
}

void DescriptorOutputStream::flush()
{
    flushBuffer();
}

bool DescriptorOutputStream::flushBuffer()
{
    const bool ok = writeThrough (buffer.get(), buffered);
    // The buffer is emptied even on failure: the error is already set, so those bytes are given
    // up.
    buffered = 0;
    return ok;
}

bool DescriptorOutputStream::writeThrough (const char* data, size_t numBytes)
{
    if (error != 0)
        return false;

    while (numBytes > 0)
    {
        const auto written = call (descriptor, data, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that takes nothing but reports no error counts as EIO, so the loop cannot spin
        // forever.
        if (written <= 0)
        {
            error = written < 0 ? errno : EIO;
            return false;
        }
        data += written;
        numBytes -= (size_t) written;
    }
    return true;
}

bool DescriptorOutputStream::write (const void* data, size_t numBytes)
{
    if (error != 0)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    if (buffered + numBytes > bufferSize && ! flushBuffer())
        return false;

    // The flush above leaves the buffer empty, so a write at least as large as the buffer (say 300
    // KiB) skips the copy.
    if (numBytes >= bufferSize)
    {
        if (! writeThrough (bytes, numBytes))
            return false;
    }
    else
    {
        std::memcpy (buffer.get() + buffered, bytes, numBytes);
        buffered += numBytes;
    }
    position += (juce::int64) numBytes;
    return true;
}

bool DescriptorOutputStream::setPosition (juce::int64 newPosition)
{
    // Buffered bytes go out before the seek, so they land at the position they were meant for.
    if (flushBuffer() && ::lseek (descriptor, (off_t) newPosition, SEEK_SET) >= 0)
    {
        position = newPosition;
        return true;
    }
    if (error == 0)
        error = errno;
    // The first error is kept for the render to report, and the file is lost
    // anyway: the writer's closing header goes nowhere, without complaint.
    return true;
}
} // namespace sorvil::render
