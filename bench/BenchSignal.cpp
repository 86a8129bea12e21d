/*
 * Copies the material into framework buffers and plays it block by block; both block methods move
 * one shared playhead through advance.
 */
#include "BenchSignal.h"

namespace sorvil::bench
{
MixedSignal::MixedSignal() : bass (2, Material::length), kick (2, Material::length)
{
    const Material material;
    for (int ch = 0; ch < 2; ++ch)
    {
        bass.copyFrom (ch, 0, material.bass[(size_t) ch].data(), Material::length);
        kick.copyFrom (ch, 0, material.kick[(size_t) ch].data(), Material::length);
    }
}

int MixedSignal::advance (int numSamples)
{
    // A block that would overrun the end restarts at 0 instead of splitting; block sizes that
    // divide the length wrap exactly at the end.
    if (position + numSamples > Material::length)
        position = 0;
    const int start = position;
    position += numSamples;
    return start;
}

void MixedSignal::nextBlock (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& keyView, int keyChannels)
{
    const int n = main.getNumSamples();
    const int start = advance (n);
    for (int ch = 0; ch < main.getNumChannels(); ++ch)
        main.copyFrom (ch, 0, bass, ch, start, n);
    // keyView refers to kick's storage without copying, so it stays valid only while this signal
    // lives.
    keyView.setDataToReferTo (kick.getArrayOfWritePointers(), keyChannels, start, n);
}

void MixedSignal::nextHostBlock (juce::AudioBuffer<float>& buffer)
{
    const int n = buffer.getNumSamples();
    const int start = advance (n);
    buffer.copyFrom (0, 0, bass, 0, start, n);
    buffer.copyFrom (1, 0, bass, 1, start, n);
    buffer.copyFrom (2, 0, kick, 0, start, n);
}
} // namespace sorvil::bench
