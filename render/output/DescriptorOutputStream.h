#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace sorvil::render
{
// The framework's stream interface over a file descriptor the render opened
// itself, buffered. A write the system takes only in part goes on with the rest
// (the kernel takes at most about 2 GiB per call). The first system error lands
// in `firstError`, for the owner to report.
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
