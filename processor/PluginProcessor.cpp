#include "PluginProcessor.h"

#include "../editor/PluginEditor.h"

// PLACEHOLDER: the block processing is replaced by the processor work.
SorvilAudioProcessor::SorvilAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", sorvil::createParameterLayout()),
      midiLearn (apvts),
      presetManager (*this)
{
    skin.load (sorvil::skin::findResourceFolder());
}

const juce::String SorvilAudioProcessor::getName() const { return "Sorvil"; }
void SorvilAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock) { engine.prepare (sampleRate, samplesPerBlock); }
void SorvilAudioProcessor::releaseResources() {}
void SorvilAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
void SorvilAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
double SorvilAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool SorvilAudioProcessor::acceptsMidi() const { return true; }
bool SorvilAudioProcessor::producesMidi() const { return false; }
bool SorvilAudioProcessor::isMidiEffect() const { return false; }
juce::AudioProcessorEditor* SorvilAudioProcessor::createEditor() { return new SorvilAudioProcessorEditor (*this); }
bool SorvilAudioProcessor::hasEditor() const { return true; }
int SorvilAudioProcessor::getNumPrograms() { return 1; }
int SorvilAudioProcessor::getCurrentProgram() { return 0; }
void SorvilAudioProcessor::setCurrentProgram (int) {}
const juce::String SorvilAudioProcessor::getProgramName (int) { return {}; }
void SorvilAudioProcessor::changeProgramName (int, const juce::String&) {}
void SorvilAudioProcessor::getStateInformation (juce::MemoryBlock&) {}
void SorvilAudioProcessor::setStateInformation (const void*, int) {}
bool SorvilAudioProcessor::isBusesLayoutSupported (const BusesLayout&) const { return true; }

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new SorvilAudioProcessor(); }
