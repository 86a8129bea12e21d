/*
 * Encodes the image to PNG in memory first, then compares those bytes with the file on disk and
 * writes only when they differ. The write goes to a temporary file beside the target, which is
 * then moved over it in one step. Any failure before that move leaves the old file in place.
 */
#include "PngFile.h"

namespace sorvil::skingen
{
namespace
{
bool holdsExactly (const juce::File& file, const juce::MemoryOutputStream& bytes)
{
    // Comparing sizes first skips reading a file that cannot match.
    if (! file.existsAsFile() || file.getSize() != (juce::int64) bytes.getDataSize())
        return false;

    juce::MemoryBlock existing;
    return file.loadFileAsData (existing) && existing.matches (bytes.getData(), bytes.getDataSize());
}
} // namespace

bool writePngIfChanged (const juce::Image& image, const juce::File& file)
{
    juce::MemoryOutputStream encoded;
    if (! juce::PNGImageFormat().writeImageToStream (image, encoded))
        return false;

    if (holdsExactly (file, encoded))
        return true;

    if (! file.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile replacement (file);
    {
        juce::FileOutputStream out (replacement.getFile());
        if (! out.openedOk() || ! out.write (encoded.getData(), encoded.getDataSize()))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return replacement.overwriteTargetFileWithTemporary();
}
} // namespace sorvil::skingen
