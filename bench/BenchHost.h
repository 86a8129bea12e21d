#pragma once

#include "processor/PluginProcessor.h"

namespace sorvil::bench
{
// Lays the processor out as the benchmarks' host does (stereo main, mono key) and
// prepares it at the benchmarks' rate; false when the layout is refused.
bool prepareAsHost (SorvilAudioProcessor& processor, int blockSize);
} // namespace sorvil::bench
