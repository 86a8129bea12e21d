#pragma once

#include "processor/RegularFile.h"

#include <juce_core/juce_core.h>

#include <sys/types.h>

// The framework's stream interface over files the render opened itself, so that
// its input reading and its WAV writer see every short read and failed write.
namespace sorvil::render
{
// Reads a RegularFile (which must outlive the stream) from its start.
class RegularFileInputStream : public juce::InputStream
{
public:
    explicit RegularFileInputStream (RegularFile& source);

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    int read (void* destination, int numBytes) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

    // A read failed, or the file held less than when it was opened.
    bool hasFailed() const noexcept { return readError || endedEarly; }
    juce::String describeFailure() const;

private:
    RegularFile& file;
    const juce::int64 length;
    juce::int64 position = 0;
    bool readError = false;
    bool endedEarly = false;
};

// Writes to a file descriptor, buffered. A write the system takes only in part goes
// on with the rest (the kernel takes at most about 2 GiB per call). The first
// system error lands in `firstError`, which outlives the stream: the framework's
// writers delete their stream themselves.
class DescriptorOutputStream : public juce::OutputStream
{
public:
    using WriteCall = ssize_t (*) (int descriptor, const void* data, size_t numBytes);

    DescriptorOutputStream (int descriptor, int& firstError, WriteCall writeCall = nullptr);
    ~DescriptorOutputStream() override;

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeThrough (const char* data, size_t numBytes);
    bool flushBuffer();

    static constexpr size_t bufferSize = 256 * 1024;

    const int descriptor;
    int& error;
    const WriteCall call;
    juce::HeapBlock<char> buffer { bufferSize };
    size_t buffered = 0;
    juce::int64 position = 0; // where the next byte lands, buffered ones included
};
} // namespace sorvil::render
