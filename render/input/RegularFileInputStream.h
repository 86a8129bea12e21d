#pragma once

#include "processor/RegularFile.h"

#include <juce_core/juce_core.h>

namespace sorvil::render
{
// The framework's stream interface over a file the render opened itself, so that
// its input reading sees every short read: reads a RegularFile (which must outlive
// the stream) from its start.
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
} // namespace sorvil::render
