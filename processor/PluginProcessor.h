#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "AnalysisTap.h"
#include "MidiLearnManager.h"
#include "Parameters.h"
#include "PresetManager.h"
#include "SkinCache.h"
#include "SorvilEngine.h"
#include "TimerTeardown.h"

#include <array>
#include <atomic>

class SorvilAudioProcessor : public juce::AudioProcessor
{
public:
    static constexpr int grRingSize = 600;

    SorvilAudioProcessor();
    ~SorvilAudioProcessor() override;

    // Single precision only; the double-precision overloads keep the framework's defaults.
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    // Host bypass keeps the lookahead delay so the reported latency stays true.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    // "bypass" is the host's bypass too, so hosts show one and switching it there
    // crossfades like the plug-in's own switch.
    juce::AudioProcessorParameter* getBypassParameter() const override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

private:
    // First, so it goes last: it holds the message thread while the members'
    // timers (the parameter state's and MIDI learn's) are torn down.
    sorvil::TimerTeardown teardown;
    // Before MIDI learn, whose timer reports it from its first tick on, which may
    // come while this constructor still runs on a host's thread.
    std::atomic<int> latencyInUse { 0 };

public:
    juce::AudioProcessorValueTreeState apvts;
    sorvil::SorvilEngine engine;
    sorvil::AnalysisTap bassTap;
    sorvil::AnalysisTap kickTap;
    std::array<std::atomic<float>, grRingSize> grRing {};
    std::atomic<int> grWriteIndex { 0 };
    MidiLearnManager midiLearn;
    sorvil::PresetManager presetManager;
    sorvil::skin::SkinCache skin;
    // The rate of the last preparation, for readers on the message thread: the
    // framework's own value is a plain double that a preparation on the audio
    // thread may be writing.
    std::atomic<double> publishedSampleRate { 0.0 };

    // The latency the audio path applies now, in samples: set by the block that
    // changes the lookahead. The host hears of it from the message thread, at the
    // next tick of the MIDI learn timer. Any thread.
    int getLatencyInUse() const noexcept { return latencyInUse.load (std::memory_order_acquire); }

    // True when another block at the settings the last one read would move nothing
    // towards them: the input and output gains, the bypass crossfade and the
    // engine's crossover have arrived, or the block would be fully bypassed and run
    // none of them. After a preparation, false until a block has read the
    // settings. An offline render runs silence until this holds, so its output
    // does not depend on its block size. The thread that runs processBlock.
    bool hasReachedSettings() const noexcept;

private:
    // Tests read the ramp and delay state that has no public view.
    friend struct ProcessorTestAccess;

    static constexpr int maxLookaheadDelay = 8192;

    // Audio thread helpers of processBlock, in block order.
    float readParameter (const sorvil::ParameterLimits& limits) const noexcept;
    int updateLookahead() noexcept;
    // A block with the bypass on that starts with the crossfade at the dry signal
    // only delays it.
    bool isFullyBypassed (bool bypassOn) const noexcept;
    void delayMainSignal (juce::AudioBuffer<float>& main, int lookaheadSamples) noexcept;
    void fillEngineParameters() noexcept;
    void applyGain (juce::AudioBuffer<float>& main, juce::SmoothedValue<float>& gain, float gainDb) noexcept;
    void pushTaps (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain) noexcept;
    void pushHistory() noexcept;
    void crossfadeWithDry (juce::AudioBuffer<float>& main) noexcept;
    // Message thread.
    void reportLatency();

    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> lookaheadDelay { maxLookaheadDelay };
    int lastLookaheadSamples = 0;
    juce::SmoothedValue<float> inputGainSmoothed;
    juce::SmoothedValue<float> outputGainSmoothed;
    juce::SmoothedValue<float> bypassSmoothed;
    juce::AudioBuffer<float> dryBuffer;
    // Each parameter's raw value, in creation order, found once: a lookup by ID
    // compares strings, about twenty times a block.
    std::array<std::atomic<float>*, sorvil::ids::numParameters> rawValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvilAudioProcessor)
};
