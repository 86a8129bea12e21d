#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace sorvil
{
// Broken samples (NaN or infinity) from a host or a file. Any thread; neither
// allocates nor locks.

// True when one of the first n samples of one of the first `channels` channels
// is NaN or infinite. Reads only, and costs about a tenth of a nanosecond per
// sample: cheap enough for every block.
bool hasNonFinite (const juce::AudioBuffer<float>& buffer, int channels, int n) noexcept;

// Replaces each NaN or infinity among those samples by 0; finite samples keep
// their bits. False when there was none.
bool silenceNonFinite (juce::AudioBuffer<float>& buffer, int channels, int n) noexcept;
} // namespace sorvil
