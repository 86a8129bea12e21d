#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>

namespace sorvil::skin
{
// The decoded skin images of the whole process. Every processor's SkinCache holds
// handles to the same pixels (juce::Image shares them by reference count), so a
// file is decoded once for all instances, not once per instance. A file that has
// changed on disk since it was decoded is decoded again. Images no processor
// holds any more are dropped by releaseUnused().
//
// Called from whatever thread constructs or destroys a processor; never from the
// audio thread (it decodes and locks).
class SkinImageStore
{
public:
    static SkinImageStore& instance();

    // The image of the file: the one held if the file is unchanged, otherwise
    // freshly decoded. A missing or undecodable file gives a null image.
    juce::Image get (const juce::File& file);

    // Drops every image that only the store still holds.
    void releaseUnused();

    // Held images, and files decoded so far: for tests and measurements.
    int numHeld();
    int numDecoded();

    // Serialises whole skin loads, so that a processor built on another thread
    // meanwhile waits and then shares the images instead of decoding them again.
    std::mutex& loadMutex() noexcept { return loading; }

private:
    struct FileStamp
    {
        std::filesystem::file_time_type modified {};
        std::uintmax_t size = 0;
        bool operator== (const FileStamp& other) const noexcept
        {
            return modified == other.modified && size == other.size;
        }
    };

    struct Entry
    {
        FileStamp stamp;
        juce::Image image;
    };

    static bool stampOf (const juce::File& file, FileStamp& stamp);

    std::mutex loading;
    std::mutex entriesLock;
    std::map<juce::String, Entry> entries;
    int decodes = 0;
};
} // namespace sorvil::skin
