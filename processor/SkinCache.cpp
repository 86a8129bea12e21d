#include "SkinCache.h"
#include "SkinImageStore.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace sorvil::skin
{
namespace
{
constexpr int quarterParts = 4;
constexpr int quarterFrames = 128;
constexpr int singleFrames = 2;
constexpr unsigned maxLoadThreads = 4;

juce::Image loadImage (const juce::File& file) { return SkinImageStore::instance().get (file); }

// Runs every task, on the calling thread and on up to maxLoadThreads - 1 helpers.
void runSideBySide (const std::vector<std::function<void()>>& tasks)
{
    std::atomic<size_t> next { 0 };
    const auto work = [&]
    {
        for (auto i = next.fetch_add (1); i < tasks.size(); i = next.fetch_add (1))
            tasks[i]();
    };

    const auto threads = juce::jlimit (1u, maxLoadThreads, std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t)
    {
        // Without a helper the calling thread simply does more of the work.
        try { helpers.emplace_back (work); }
        catch (const std::system_error&) { break; }
    }

    work();
    for (auto& helper : helpers)
        helper.join();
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

SkinCache::~SkinCache()
{
    // Let go of this instance's handles first, so that pixels no other processor
    // shows are freed now rather than when the next skin loads.
    base = shadow = powerOn = {};
    knobs.clear();
    slider = toggleBypass = toggleListen = selector = {};
    SkinImageStore::instance().releaseUnused();
}

void SkinCache::load (const juce::File& resourceFolder)
{
    auto& store = SkinImageStore::instance();
    const std::lock_guard<std::mutex> oneLoadAtATime (store.loadMutex());

    const auto strips = resourceFolder.getChildFile (filmstripFolderName);

    // The small power light goes first: it tells cheaply whether another processor
    // already decoded this skin, and then the rest is only handed over and needs no
    // helper threads.
    const auto decodesBefore = store.numDecoded();
    powerOn = loadImage (resourceFolder.getChildFile (powerOnFileName));
    const auto alreadyDecoded = powerOn.isValid() && store.numDecoded() == decodesBefore;

    // Each task fills its own member; the map's entries exist before any task runs.
    // The large images go first, so that the helpers share the work evenly.
    std::vector<std::function<void()>> tasks {
        [&] { base = loadImage (resourceFolder.getChildFile (baseFileName)); },
        [&] { shadow = loadImage (resourceFolder.getChildFile (shadowFileName)); },
    };

    for (const auto* name : knobNames)
    {
        auto& strip = knobs[name];
        tasks.push_back ([&strip, &strips, name] { strip.loadQ (strips, name); });
    }

    tasks.push_back ([&] { slider.loadQ (strips, sliderStripName); });
    tasks.push_back ([&] { toggleBypass.loadSingle (strips, toggleBypassFileName); });
    tasks.push_back ([&] { toggleListen.loadSingle (strips, toggleListenFileName); });
    tasks.push_back ([&] { selector.loadSingle (strips, selectorFileName); });

    if (alreadyDecoded)
        for (const auto& task : tasks)
            task();
    else
        runSideBySide (tasks);

    // Images an earlier skin left behind (a folder that changed) go now.
    store.releaseUnused();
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
