#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace sorvil
{
// Replaces each NaN or infinity among the first n samples of the first `channels`
// channels by 0 (broken samples from a host or a file); finite samples keep their
// bits. False when there was none. Any thread; neither allocates nor locks, and
// costs about a tenth of a nanosecond per sample when all are finite: cheap
// enough for every block.
bool silenceNonFinite (juce::AudioBuffer<float>& buffer, int channels, int n) noexcept;
} // namespace sorvil
