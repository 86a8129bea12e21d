/*
 * Sets the benchmark layout (stereo main plus mono key in, stereo out), then prepares the
 * processor.
 */
#include "BenchHost.h"

#include "BenchMaterial.h"

namespace sorvil::bench
{
bool prepareAsHost (SorvilAudioProcessor& processor, int blockSize)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // A refused layout returns before prepareToPlay, so the processor stays unprepared.
    if (! processor.setBusesLayout (layout))
        return false;
    processor.prepareToPlay (sampleRate, blockSize);
    return true;
}
} // namespace sorvil::bench
