#include "SorvilEngine.h"

// PLACEHOLDER: replaced by the engine work.
namespace sorvil
{
void SorvilEngine::prepare (double newSampleRate, int) { sampleRate = newSampleRate; }
void SorvilEngine::updateCoeffs() {}
void SorvilEngine::process (juce::AudioBuffer<float>&, const juce::AudioBuffer<float>*) {}
} // namespace sorvil
