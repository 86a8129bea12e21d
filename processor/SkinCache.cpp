#include "SkinCache.h"

// PLACEHOLDER: replaced by the skin work.
namespace sorvil::skin
{
void FilmstripImage::loadQ (const juce::File&, const juce::String&) {}
void FilmstripImage::loadSingle (const juce::File&, const juce::String&) {}
void SkinCache::load (const juce::File&) {}
juce::File findResourceFolder() { return {}; }
} // namespace sorvil::skin
