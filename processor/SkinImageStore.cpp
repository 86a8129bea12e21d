#include "SkinImageStore.h"

namespace sorvil::skin
{
SkinImageStore& SkinImageStore::instance()
{
    // Never destroyed: a SkinCache that outlives static destruction can still let go.
    static auto* store = new SkinImageStore();
    return *store;
}

bool SkinImageStore::stampOf (const juce::File& file, FileStamp& stamp)
{
    // Nanosecond times: a file rewritten within the same second is still seen as new.
    const std::filesystem::path path (file.getFullPathName().toStdString());
    std::error_code error;
    stamp.modified = std::filesystem::last_write_time (path, error);
    if (error)
        return false;
    stamp.size = std::filesystem::file_size (path, error);
    return ! error;
}

juce::Image SkinImageStore::get (const juce::File& file)
{
    FileStamp stamp;
    if (! stampOf (file, stamp))
        return {};

    const auto key = file.getFullPathName();
    {
        const std::lock_guard<std::mutex> lock (entriesLock);
        if (const auto it = entries.find (key); it != entries.end() && it->second.stamp == stamp)
            return it->second.image;
    }

    // Decoded outside the lock, so that the files of one skin decode side by side.
    // The loader recognises the format from the content.
    auto image = juce::ImageFileFormat::loadFrom (file);

    const std::lock_guard<std::mutex> lock (entriesLock);
    ++decodes;
    if (image.isValid())
        entries[key] = { stamp, image };
    else
        entries.erase (key);
    return image;
}

void SkinImageStore::releaseUnused()
{
    const std::lock_guard<std::mutex> lock (entriesLock);
    for (auto it = entries.begin(); it != entries.end();)
        it = it->second.image.getReferenceCount() <= 1 ? entries.erase (it) : std::next (it);
}

int SkinImageStore::numHeld()
{
    const std::lock_guard<std::mutex> lock (entriesLock);
    return (int) entries.size();
}

int SkinImageStore::numDecoded()
{
    const std::lock_guard<std::mutex> lock (entriesLock);
    return decodes;
}
} // namespace sorvil::skin
