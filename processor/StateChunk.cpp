#include "PluginProcessor.h"

// PLACEHOLDER: the state chunk work replaces this file (MIDI mappings included).
void SorvilAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void SorvilAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        if (xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
}
