#include "SkinCache.h"

#include <cmath>

namespace sorvil::skin
{
namespace
{
constexpr int quarterParts = 4;
constexpr int quarterFrames = 128;
constexpr int singleFrames = 2;

juce::Image loadImage (const juce::File& file)
{
    // The loader recognises the format from the content; a missing file gives a null image.
    return juce::ImageFileFormat::loadFrom (file);
}
} // namespace

juce::String partFileName (const juce::String& stripName, int part)
{
    return stripName + "_q" + juce::String (part + 1) + ".png";
}

void FilmstripImage::loadQ (const juce::File& folder, const juce::String& stripName)
{
    numParts = quarterParts;
    numFrames = quarterFrames;

    for (int k = 0; k < quarterParts; ++k)
        parts[(size_t) k] = loadImage (folder.getChildFile (partFileName (stripName, k)));

    framesPerPart = numFrames / quarterParts;

    // Only part 0 is measured; the later parts are taken to have its size.
    if (parts[0].isValid())
    {
        frameW = parts[0].getWidth() / framesPerPart;
        frameH = parts[0].getHeight();
    }
}

void FilmstripImage::loadSingle (const juce::File& folder, const juce::String& fileName)
{
    numParts = 1;
    numFrames = singleFrames;
    framesPerPart = singleFrames;

    parts[0] = loadImage (folder.getChildFile (fileName));

    if (parts[0].isValid())
    {
        frameW = parts[0].getWidth() / framesPerPart;
        frameH = parts[0].getHeight();
    }
}

bool FilmstripImage::canDraw() const noexcept
{
    return parts[0].isValid() && frameW > 0 && frameH > 0 && numFrames > 0 && framesPerPart > 0;
}

FilmstripImage::Frame FilmstripImage::getFrame (int frame) const noexcept
{
    if (! canDraw())
        return {};

    const auto f = juce::jlimit (0, numFrames - 1, frame);
    int part = 0;
    int index = f;

    if (numParts == quarterParts)
    {
        part = f / framesPerPart;
        index = f % framesPerPart;
    }

    // A strip whose counts promise more frames than it has parts draws nothing there.
    if (part >= (int) parts.size() || ! parts[(size_t) part].isValid())
        return {};

    const auto& image = parts[(size_t) part];
    const juce::Rectangle<int> source (index * frameW, 0, frameW, frameH);

    // A later part smaller than part 0 lacks some frames: never draw a clipped one.
    if (! image.getBounds().contains (source))
        return {};

    return { &image, source };
}

int FilmstripImage::frameForProportion (double proportion) const noexcept
{
    if (numFrames <= 1 || std::isnan (proportion))
        return 0;

    return (int) std::round (juce::jlimit (0.0, 1.0, proportion) * (numFrames - 1));
}

void SkinCache::load (const juce::File& resourceFolder)
{
    base = loadImage (resourceFolder.getChildFile (baseFileName));
    shadow = loadImage (resourceFolder.getChildFile (shadowFileName));
    powerOn = loadImage (resourceFolder.getChildFile (powerOnFileName));

    const auto strips = resourceFolder.getChildFile (filmstripFolderName);

    for (const auto* name : knobNames)
        knobs[name].loadQ (strips, name);

    slider.loadQ (strips, sliderStripName);
    toggleBypass.loadSingle (strips, toggleBypassFileName);
    toggleListen.loadSingle (strips, toggleListenFileName);
    selector.loadSingle (strips, selectorFileName);
}

juce::File findResourceFolderFor (const juce::File& executable)
{
    const auto executableFolder = executable.getParentDirectory();
    const auto contentsFolder = executableFolder.getParentDirectory();

    if (const auto bundled = contentsFolder.getChildFile ("Resources"); bundled.isDirectory())
        return bundled;

    if (const auto beside = executableFolder.getChildFile ("Resources"); beside.isDirectory())
        return beside;

    return executableFolder;
}

juce::File findResourceFolder()
{
    return findResourceFolderFor (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
}
} // namespace sorvil::skin
