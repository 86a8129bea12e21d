#include "MidiLearnManager.h"

// PLACEHOLDER: replaced by the MIDI learn work.
MidiLearnManager::MidiLearnManager (juce::AudioProcessorValueTreeState& state) : apvts (state) { startTimer (16); }
MidiLearnManager::~MidiLearnManager() { stopTimer(); }
void MidiLearnManager::processMidi (const juce::MidiBuffer&) noexcept {}
void MidiLearnManager::rebuildAtomicTable() {}
void MidiLearnManager::saveToState() {}
void MidiLearnManager::restoreFromState() {}
void MidiLearnManager::timerCallback() {}
