/*
 * Runs the plugin's audio path. Each block first passes MIDI to the learn manager and silences
 * non-finite samples. It then delays the main signal by the lookahead and copies a dry signal
 * while bypass is on or fading. Next it fills the engine's parameters from cached raw values,
 * applies input gain, feeds the analysis taps, runs the engine, records gain reduction and applies
 * output gain. Last, it crossfades back to dry. Lookahead changes found on the audio thread are
 * stored in latencyInUse and reported to the host from the learn manager's timer tick on the
 * message thread.
 */
#include "PluginProcessor.h"
#include "FiniteSamples.h"
#include "StateTree.h"

#include "../editor/PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace
{
// At 48 kHz these ramps last 960 and 480 samples.
constexpr double inputOutputRampSeconds = 0.02;
constexpr double bypassRampSeconds = 0.01;
// Delay-line headroom past the 10 ms lookahead maximum: at 48 kHz, 0.011 × 48000 = 528 plus 8
// gives 536 samples, above the 480 a 10 ms setting needs.
constexpr double lookaheadHeadroomSeconds = 0.011;
constexpr int lookaheadHeadroomSamples = 8;
// From this bypass ramp value on, processing is skipped and only the delayed signal passes.
constexpr float fullyBypassed = 0.9999f;
// The one program is what a fresh instance holds; hosts list it by this name.
constexpr const char* programName = "Default";

// Raw switch values above half count as on.
bool isOn (float rawValue) noexcept { return rawValue > 0.5f; }

float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

// x * g, held at the largest float where a finite x would overflow.
float amplify (float x, float g) noexcept
{
    constexpr float largest = std::numeric_limits<float>::max();
    const float y = x * g;
    // An in-range product passes, as does the product of a non-finite x; only a finite x that
    // overflowed is held at the largest float with x's sign. Example: x = 3e38, g = 2 gives inf,
    // so the result is about 3.4e38.
    return std::abs (y) <= largest || ! (std::abs (x) <= largest) ? y : std::copysign (largest, x);
}

// Mono view of a bus for an analysis tap, the mean of the first two channels;
// the analysis never sees a non-finite value.
void pushMono (sorvil::AnalysisTap& tap, const juce::AudioBuffer<float>* bus, int n) noexcept
{
    // A null bus counts as zero channels, so the tap still receives n zeros.
    const int channels = bus != nullptr ? bus->getNumChannels() : 0;
    if (channels >= 2)
    {
        const float* const left = bus->getReadPointer (0);
        const float* const right = bus->getReadPointer (1);
        // With more than two channels only the first two are averaged.
        tap.pushEach (n, [=] (int i) { return finiteOrZero ((left[i] + right[i]) * 0.5f); });
    }
    else if (channels == 1)
    {
        const float* const only = bus->getReadPointer (0);
        tap.pushEach (n, [=] (int i) { return finiteOrZero (only[i]); });
    }
    else
    {
        tap.pushEach (n, [] (int) { return 0.0f; });
    }
}
} // namespace

SorvilAudioProcessor::SorvilAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                          .withInput ("Sidechain", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, sorvil::stateTree::stateType, sorvil::createParameterLayout()),
      midiLearn (apvts, [this] { reportLatency(); }),
      presetManager (*this)
{
    for (auto& entry : grRing)
        entry.store (0.0f, std::memory_order_relaxed);
    // Caches each parameter's raw value pointer in limits::all order, so readParameter finds it by
    // position instead of looking it up by ID.
    for (size_t i = 0; i < rawValues.size(); ++i)
        rawValues[i] = apvts.getRawParameterValue (sorvil::limits::all[i]->id);
    skin.load (sorvil::skin::findResourceFolder());
}

SorvilAudioProcessor::~SorvilAudioProcessor()
{
    teardown.hold();
}

const juce::String SorvilAudioProcessor::getName() const { return "Sorvil"; }

//==============================================================================
void SorvilAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock);
    publishedSampleRate.store (sampleRate, std::memory_order_release);

    // Clears the taps and the gain-reduction history so nothing from before the preparation is
    // shown.
    bassTap.clear();
    kickTap.clear();
    for (auto& entry : grRing)
        entry.store (0.0f, std::memory_order_relaxed);
    grWriteIndex.store (0, std::memory_order_release);

    // The gain ramps keep their targets: 0 after construction (a fade-in), the last
    // block's gains after that (no ramp).
    inputGainSmoothed.reset (sampleRate, inputOutputRampSeconds);
    outputGainSmoothed.reset (sampleRate, inputOutputRampSeconds);
    bypassSmoothed.reset (sampleRate, bypassRampSeconds);
    // Bypass restarts at 0 without a ramp; if bypass is on, the first block ramps it toward 1.
    bypassSmoothed.setCurrentAndTargetValue (0.0f);

    // Preallocated at the block size; processBlock resizes it only when the channel count or
    // length differs.
    dryBuffer.setSize (2, samplesPerBlock);

    lookaheadDelay.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, samplesPerBlock), 2 });
    lookaheadDelay.setMaximumDelayInSamples (juce::jmax (0, (int) (lookaheadHeadroomSeconds * sampleRate))
                                             + lookaheadHeadroomSamples);
    lookaheadDelay.reset();

    // No lookahead gives -1, so the next block sets the delay and reports the latency.
    lastLookaheadSamples = -1;
}

void SorvilAudioProcessor::releaseResources() {}

//==============================================================================
float SorvilAudioProcessor::readParameter (const sorvil::ParameterLimits& limits) const noexcept
{
    // Matches by address, so only the objects in limits::all use the cached pointer; any other
    // ParameterLimits falls back to a lookup by ID.
    const auto* const entry = std::find (std::begin (sorvil::limits::all), std::end (sorvil::limits::all), &limits);
    const auto* raw = entry != std::end (sorvil::limits::all) ? rawValues[(size_t) (entry - std::begin (sorvil::limits::all))]
                                                               : nullptr;
    if (raw == nullptr)
        raw = apvts.getRawParameterValue (limits.id);
    // Every value passes through sanitise, so a nan or out-of-range raw value never reaches the
    // engine.
    return sorvil::sanitise (limits, raw->load (std::memory_order_relaxed));
}

int SorvilAudioProcessor::updateLookahead() noexcept
{
    const float ms = readParameter (sorvil::limits::lookahead);
    // Milliseconds to samples, capped at the delay line's maximum: 2 ms at 48 kHz gives 96
    // samples.
    const int la = juce::jlimit (0, lookaheadDelay.getMaximumDelayInSamples(),
                                 juce::roundToInt ((float) getSampleRate() * (0.001f * ms)));
    // Only a change touches the delay line and the published latency.
    if (la != lastLookaheadSamples)
    {
        lastLookaheadSamples = la;
        lookaheadDelay.setDelay ((float) la);
        // Not reported here: the framework would call the host's listeners on this
        // thread, under its lock, and a format client may post or allocate there.
        latencyInUse.store (la, std::memory_order_release);
    }
    return la;
}

// Runs as the learn manager's timer tick on the message thread (see the constructor), carrying the
// lookahead found on the audio thread to the host.
void SorvilAudioProcessor::reportLatency()
{
    // The framework tells the host only when the value differs from the last report.
    setLatencySamples (latencyInUse.load (std::memory_order_acquire));
}

bool SorvilAudioProcessor::isFullyBypassed (bool bypassOn) const noexcept
{
    // Needs the switch on and the fade at its end; while fading either way the engine still runs.
    return bypassOn && bypassSmoothed.getCurrentValue() >= fullyBypassed;
}

void SorvilAudioProcessor::delayMainSignal (juce::AudioBuffer<float>& main, int lookaheadSamples) noexcept
{
    // With no lookahead the samples do not pass through the delay line.
    if (lookaheadSamples <= 0)
        return;

    for (int ch = 0; ch < main.getNumChannels(); ++ch)
    {
        auto* data = main.getWritePointer (ch);
        for (int i = 0; i < main.getNumSamples(); ++i)
        {
            // Push then pop per sample: each output is the input from the delay setting's number
            // of samples earlier, carried across blocks by the delay line.
            lookaheadDelay.pushSample (ch, data[i]);
            data[i] = lookaheadDelay.popSample (ch);
        }
    }
}

void SorvilAudioProcessor::fillEngineParameters() noexcept
{
    using namespace sorvil;
    SorvilEngine::Params p;
    // The choice's raw value is its index, in characterNames' order.
    p.character = (int32_t) readParameter (limits::character);
    p.focusHz = readParameter (limits::focus);
    p.thresholdDb = readParameter (limits::threshold);
    p.ratio = readParameter (limits::ratio);
    p.kneeDb = readParameter (limits::knee);
    p.attackMs = readParameter (limits::attack);
    p.holdMs = readParameter (limits::hold);
    p.releaseMs = readParameter (limits::release);
    p.depthDb = readParameter (limits::depth);
    p.scHpfHz = readParameter (limits::scHpf);
    p.scLpfHz = readParameter (limits::scLpf);
    // Percent parameters become fractions: Mix 50 gives 0.5.
    p.mix = readParameter (limits::mix) * 0.01f;
    p.makeupDb = readParameter (limits::makeup);
    p.autoGain = isOn (readParameter (limits::autoGain));
    p.stereoLink = readParameter (limits::stereoLink) * 0.01f;
    p.listen = isOn (readParameter (limits::listen));
    // Written as one struct copy after every value has been read.
    engine.params = p;
}

void SorvilAudioProcessor::applyGain (juce::AudioBuffer<float>& main, juce::SmoothedValue<float>& gain, float gainDb) noexcept
{
    // Example: 6 dB sets a target gain of about 1.995; an unchanged target leaves the ramp idle.
    gain.setTargetValue (juce::Decibels::decibelsToGain (gainDb));
    const int n = main.getNumSamples();
    if (n <= 0)
        return;

    // Steady gain: unity does nothing, below unity uses the plain buffer gain, and above unity
    // goes through amplify.
    if (! gain.isSmoothing())
    {
        const float g = gain.getCurrentValue();
        if (g > 1.0f)
        {
            // Only a gain above unity can carry a finite sample past the float range.
            for (int ch = 0; ch < main.getNumChannels(); ++ch)
            {
                auto* data = main.getWritePointer (ch);
                for (int i = 0; i < n; ++i)
                    data[i] = amplify (data[i], g);
            }
        }
        else if (g != 1.0f)
        {
            main.applyGain (g);
        }
        return;
    }

    // Each sample index takes the next ramp gain once and applies it to every channel, so all
    // channels follow one ramp.
    for (int i = 0; i < n; ++i)
    {
        const float g = gain.getNextValue();
        for (int ch = 0; ch < main.getNumChannels(); ++ch)
        {
            auto& x = main.getWritePointer (ch)[i];
            x = amplify (x, g);
        }
    }
}

void SorvilAudioProcessor::pushTaps (const juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain) noexcept
{
    // Both taps take the main block's length; without a sidechain the kick tap gets zeros.
    pushMono (bassTap, &main, main.getNumSamples());
    pushMono (kickTap, sidechain, main.getNumSamples());
}

void SorvilAudioProcessor::pushHistory() noexcept
{
    const int index = grWriteIndex.load (std::memory_order_relaxed);
    // The index is stored with release after the value, so a reader that loads the index with
    // acquire sees the value.
    grRing[(size_t) index].store (finiteOrZero (engine.gainReductionDb.load()), std::memory_order_relaxed);
    grWriteIndex.store ((index + 1) % grRingSize, std::memory_order_release);
}

void SorvilAudioProcessor::crossfadeWithDry (juce::AudioBuffer<float>& main) noexcept
{
    for (int i = 0; i < main.getNumSamples(); ++i)
    {
        // b = 0 is fully processed and 1 fully dry; at b = 0.25 the output is three quarters
        // processed, one quarter dry.
        const float b = bypassSmoothed.getNextValue();
        for (int ch = 0; ch < main.getNumChannels(); ++ch)
        {
            auto& y = main.getWritePointer (ch)[i];
            y = y * (1.0f - b) + dryBuffer.getSample (ch, i) * b;
        }
    }
}

void SorvilAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    // MIDI is handled before any early return, so learned controllers and learning keep working
    // while bypassed.
    midiLearn.processMidi (midiMessages);
    juce::ScopedNoDenormals noDenormals;

    auto main = getBusBuffer (buffer, true, 0);
    const int numMain = main.getNumChannels();
    const int n = buffer.getNumSamples();
    // Broken samples become silence where they enter: the delay line, the dry
    // signal and the engine then hold only finite ones, and lose none of them.
    sorvil::silenceNonFinite (main, numMain, n);

    const int la = updateLookahead();

    const bool bypassOn = isOn (readParameter (sorvil::limits::bypass));
    bypassSmoothed.setTargetValue (bypassOn ? 1.0f : 0.0f);

    // Fully bypassed: the ramp is advanced by the block length, and the main signal still runs
    // through the lookahead so the latency stays the same as when processing.
    if (isFullyBypassed (bypassOn))
    {
        bypassSmoothed.skip (n);
        delayMainSignal (main, la);
        return;
    }

    // The dry copy is taken after the delay, so the crossfade lines up dry and processed samples
    // in time.
    delayMainSignal (main, la);

    // A dry copy is needed while bypass is on or still fading out; with bypass off and the ramp at
    // 0 there is no crossfade.
    const bool tookDry = bypassOn || bypassSmoothed.getCurrentValue() > 0.0f;
    if (tookDry)
    {
        if (dryBuffer.getNumChannels() != numMain || dryBuffer.getNumSamples() != n)
            dryBuffer.setSize (numMain, n, false, false, true);
        for (int ch = 0; ch < numMain; ++ch)
            dryBuffer.copyFrom (ch, 0, main, ch, 0, n);
    }

    fillEngineParameters();
    engine.updateCoeffs();

    auto sidechainView = getBusBuffer (buffer, true, 1);
    // A disabled sidechain, or an empty block, passes null to the tap and the engine.
    const auto* sidechain = sidechainView.getNumChannels() > 0 && n > 0 ? &sidechainView : nullptr;

    // The bass tap and the engine see the signal after input gain; output gain comes after the
    // gain reduction is recorded.
    applyGain (main, inputGainSmoothed, readParameter (sorvil::limits::input));
    pushTaps (main, sidechain);
    engine.process (main, sidechain);
    pushHistory();
    applyGain (main, outputGainSmoothed, readParameter (sorvil::limits::output));

    // The ramp advances only here; with no dry copy it is already at rest at 0.
    if (tookDry && n > 0)
        crossfadeWithDry (main);
}

void SorvilAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Host bypass: the main signal goes through the same lookahead as processing,
    // so the latency the host compensates stays true.
    juce::ScopedNoDenormals noDenormals;
    auto main = getBusBuffer (buffer, true, 0);
    sorvil::silenceNonFinite (main, main.getNumChannels(), main.getNumSamples());
    // Still follows the lookahead setting, so a change while host-bypassed updates the delay and
    // the latency to report.
    delayMainSignal (main, updateLookahead());

    // Output channels beyond the main input's count are cleared.
    for (int ch = getMainBusNumInputChannels(); ch < getTotalNumOutputChannels(); ++ch)
        buffer.clear (ch, 0, buffer.getNumSamples());
}

bool SorvilAudioProcessor::hasReachedSettings() const noexcept
{
    if (lastLookaheadSamples < 0)
        return false; // no block has read the settings since the preparation

    // Fully bypassed counts as settled whatever the other ramps do, since processing is skipped.
    if (isFullyBypassed (bypassSmoothed.getTargetValue() > 0.5f))
        return true;

    // Otherwise every ramp must have stopped and the engine's focus glide arrived.
    return ! inputGainSmoothed.isSmoothing() && ! outputGainSmoothed.isSmoothing() && ! bypassSmoothed.isSmoothing()
           && engine.focusGlideArrived();
}

juce::AudioProcessorParameter* SorvilAudioProcessor::getBypassParameter() const
{
    return apvts.getParameter (sorvil::ids::bypass);
}

//==============================================================================
double SorvilAudioProcessor::getTailLengthSeconds() const
{
    // Release plus hold: the defaults 140 + 0 ms give 0.14 s.
    const float ms = readParameter (sorvil::limits::release) + readParameter (sorvil::limits::hold);
    return (double) ms * 0.001;
}

// MIDI comes in only for MIDI learn; none goes out.
bool SorvilAudioProcessor::acceptsMidi() const { return true; }
bool SorvilAudioProcessor::producesMidi() const { return false; }
bool SorvilAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* SorvilAudioProcessor::createEditor() { return new SorvilAudioProcessorEditor (*this); }
bool SorvilAudioProcessor::hasEditor() const { return true; }

// One fixed program; selecting and renaming are ignored.
int SorvilAudioProcessor::getNumPrograms() { return 1; }
int SorvilAudioProcessor::getCurrentProgram() { return 0; }
void SorvilAudioProcessor::setCurrentProgram (int) {}
const juce::String SorvilAudioProcessor::getProgramName (int) { return programName; }
void SorvilAudioProcessor::changeProgramName (int, const juce::String&) {}

bool SorvilAudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    const auto mainOut = layout.getMainOutputChannelSet();
    // The main output must be mono or stereo, and the main input must match it.
    if (mainOut != mono && mainOut != stereo)
        return false;
    if (layout.getMainInputChannelSet() != mainOut)
        return false;
    // A layout without a sidechain bus needs no further check.
    if (layout.inputBuses.size() < 2)
        return true;

    const auto sidechain = layout.getChannelSet (true, 1);
    // A disabled sidechain is accepted and reaches the engine as null.
    return sidechain.isDisabled() || sidechain == mono || sidechain == stereo;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new SorvilAudioProcessor(); }
