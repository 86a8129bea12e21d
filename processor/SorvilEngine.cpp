#include "SorvilEngine.h"

#include "FiniteSamples.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace sorvil
{
namespace
{
constexpr float minCutoffHz = 20.0f;
constexpr float maxCutoffHz = 20000.0f;
// Cutoffs stay clearly below Nyquist: the filters' prewarping diverges at half the rate.
constexpr double maxCutoffShareOfRate = 0.45;
constexpr float focusGlideShare = 0.25f;
// 10^(dB / 20) = exp (dB nepersPerDb).
constexpr double nepersPerDb = 1.0 / SorvilEngine::dbPerNeper;
constexpr double optoFullSlowdownDb = -12.0;
constexpr double optoSlowReleaseScale = 3.5;
constexpr double settleResidue = 0.01; // Opto and FET times settle to within 1 %
constexpr double minSettleMs = 0.01;
constexpr float meterFloorDb = -120.0f;
constexpr float makeupSilenceDb = -100.0f;
// A safety margin below the knee so the skipped curve is zero beyond doubt.
constexpr double unduckedEnvelopeMargin = 1.0 - 1.0e-9;

juce::dsp::ProcessSpec monoSpec (double sampleRate, int maximumBlockSize)
{
    return { sampleRate, (juce::uint32) juce::jmax (0, maximumBlockSize), 1 };
}

float dbToGainOrSilence (float db)
{
    return db > makeupSilenceDb ? std::pow (10.0f, db / 20.0f) : 0.0f;
}

// The meter reading for the block's smallest mixed gain. The per-sample reading
// falls as the gain rises, so the block's largest reading is this one.
float meterReductionDb (float smallestMixedGain)
{
    const float reading = smallestMixedGain > 0.0f
                              ? -std::max (20.0f * std::log10 (smallestMixedGain), meterFloorDb)
                              : -meterFloorDb;
    return std::max (0.0f, reading);
}

// Opto's release slows towards the slow factor as the previous reduction nears 12 dB.
double optoReleaseFactor (double release, double slowRelease, double previousGrDb)
{
    return release + (slowRelease - release) * juce::jlimit (0.0, 1.0, previousGrDb / optoFullSlowdownDb);
}

// One block's step of the crossover's glide towards the focus.
float glideStep (float smoothedHz, float focusHz)
{
    return smoothedHz + (focusHz - smoothedHz) * focusGlideShare;
}

// Bit for bit, so a NaN or a signed zero counts as the same only where it is.
bool sameSamples (const float* a, const float* b, int n)
{
    return a == b || std::memcmp (a, b, sizeof (float) * (size_t) n) == 0;
}

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }
} // namespace

// Moves in equal steps from where the last block ended to the target, which the
// block's last sample reaches exactly. A steady value stays exactly itself.
struct SorvilEngine::BlockRamp
{
    BlockRamp (float start, float end, int n) : target (end), step ((end - start) / (float) n) {}
    float at (float samplesLeft) const { return target - step * samplesLeft; }

    float target;
    float step;
};

//==============================================================================
void SorvilEngine::prepare (double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    numChannels = 2;

    const auto channels = (size_t) numChannels;
    splitters.assign (channels, {});
    keyFocusLowpass.assign (channels, {});
    scHighpass.assign (channels, {});
    scLowpass.assign (channels, {});
    followers.assign (channels, {});
    lastGrDb.assign (channels, 0.0);

    const auto spec = monoSpec (sampleRate, maximumBlockSize);
    for (size_t ch = 0; ch < channels; ++ch)
    {
        splitters[ch].prepare (spec);
        keyFocusLowpass[ch].prepare (spec);
        scHighpass[ch].prepare (spec);
        scLowpass[ch].prepare (spec);
        keyFocusLowpass[ch].setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        scHighpass[ch].setType (juce::dsp::StateVariableTPTFilterType::highpass);
        scLowpass[ch].setType (juce::dsp::StateVariableTPTFilterType::lowpass);
    }

    const int bufferSamples = juce::jmax (0, maximumBlockSize);
    lowBuf.setSize (numChannels, bufferSamples);
    highBuf.setSize (numChannels, bufferSamples);
    keyBuf.setSize (numChannels, bufferSamples);
    gainBuf.setSize (numChannels, bufferSamples);
    envelopeBuf.setSize (numChannels, bufferSamples);

    // The glide goes on from the last processed block's focus.
    smoothedFocusHz = params.focusHz;
    forgetAppliedSettings();
    updateCoeffs();
    setFocusCutoff (limitCutoff (smoothedFocusHz));

    resetState();
    hasRampStart = false;
    gainReductionDb.store (0.0f);
}

void SorvilEngine::forgetAppliedSettings() { applied = {}; }

//==============================================================================
void SorvilEngine::updateCoeffs()
{
    // Setting an unchanged cutoff would recompute the same coefficients.
    const float hpf = limitCutoff (params.scHpfHz);
    if (hpf != applied.hpfCutoff)
    {
        for (auto& filter : scHighpass)
            filter.setCutoffFrequency (hpf);
        applied.hpfCutoff = hpf;
    }

    const float lpf = limitCutoff (params.scLpfHz);
    if (lpf != applied.lpfCutoff)
    {
        for (auto& filter : scLowpass)
            filter.setCutoffFrequency (lpf);
        applied.lpfCutoff = lpf;
    }

    updateTimeConstants();
    updateCurveTerms();
}

void SorvilEngine::updateTimeConstants()
{
    const bool unchanged = applied.timeParamsValid && params.character == applied.character
                           && params.attackMs == applied.attackMs && params.releaseMs == applied.releaseMs
                           && params.holdMs == applied.holdMs;
    if (unchanged)
        return;

    const auto factorFor = [this] (float ms) {
        if (params.character == Clean)
            return std::exp (-1.0 / std::max (sampleRate * ms * 0.001, 1.0));
        return std::pow (settleResidue, 1000.0 / (sampleRate * std::max ((double) ms, minSettleMs)));
    };

    attackCoef = factorFor (params.attackMs);
    releaseCoef = factorFor (params.releaseMs);
    slowReleaseCoef = std::pow (settleResidue,
                                1000.0 / (std::max (optoSlowReleaseScale * params.releaseMs, minSettleMs) * sampleRate));

    const auto holdSamples = (int32_t) (sampleRate * (params.holdMs * 0.001));
    for (auto& follower : followers)
        follower.holdSamples = holdSamples;

    applied.timeParamsValid = true;
    applied.character = params.character;
    applied.attackMs = params.attackMs;
    applied.releaseMs = params.releaseMs;
    applied.holdMs = params.holdMs;
}

void SorvilEngine::updateCurveTerms()
{
    thresholdDb = params.thresholdDb;
    slope = 1.0 - 1.0 / std::max ((double) params.ratio, 1.0);
    kneeDb = std::max ((double) params.kneeDb, 0.0);
    kneeLowDb = thresholdDb - kneeDb / 2.0;
    kneeHighDb = thresholdDb + kneeDb / 2.0;

    const bool unchanged = applied.curveParamsValid && params.thresholdDb == applied.thresholdDb
                           && params.kneeDb == applied.kneeDb && params.ratio == applied.ratio
                           && params.depthDb == applied.depthDb;
    if (unchanged)
        return;

    // Without slope or depth the curve never reduces; otherwise everything up to
    // the knee's foot (the threshold for a hard knee) is left alone.
    const double zeroUpToDb = kneeDb > 0.0 ? kneeLowDb : thresholdDb;
    if (slope <= 0.0 || params.depthDb <= 0.0f)
        unduckedEnvelope = std::numeric_limits<double>::infinity();
    else if (zeroUpToDb >= silenceDb)
        unduckedEnvelope = std::pow (10.0, zeroUpToDb / 20.0) * unduckedEnvelopeMargin;
    else
        unduckedEnvelope = -1.0;

    applied.curveParamsValid = true;
    applied.thresholdDb = params.thresholdDb;
    applied.kneeDb = params.kneeDb;
    applied.ratio = params.ratio;
    applied.depthDb = params.depthDb;
}

//==============================================================================
double SorvilEngine::releaseFactor (double previousGrDb) const
{
    if (params.character != Opto)
        return releaseCoef;
    return optoReleaseFactor (releaseCoef, slowReleaseCoef, previousGrDb);
}

float SorvilEngine::makeupDb() const
{
    if (! params.autoGain)
        return params.makeupDb;
    const float hardReduction = -params.thresholdDb * (1.0f - 1.0f / std::max (params.ratio, 1.0f));
    return 0.5f * std::max (0.0f, std::min (params.depthDb, hardReduction));
}

float SorvilEngine::fetTangent (float y)
{
    // y + 0.01 (y^5 - y^4) gives f(1) = 1, f'(1) = 1.01, f(-1) = -1.02 and
    // f'(-1) = 1.09; past +-1 the power terms would add gain without bound.
    constexpr float slopeAbove = 1.01f;
    constexpr float valueBelow = -1.0f + 0.01f * (-1.0f - 1.0f); // as the polynomial rounds it
    constexpr float slopeBelow = 1.09f;
    constexpr float largest = std::numeric_limits<float>::max();
    if (y > 1.0f)
        return std::min (1.0f + slopeAbove * (y - 1.0f), largest);
    if (y < -1.0f)
        return std::max (valueBelow + slopeBelow * (y + 1.0f), -largest);
    return y; // NaN
}

float SorvilEngine::limitCutoff (float hz) const
{
    const auto upper = (float) std::min ((double) maxCutoffHz, maxCutoffShareOfRate * sampleRate);
    const auto lower = std::min (minCutoffHz, upper);
    return juce::jlimit (lower, upper, hz);
}

void SorvilEngine::setFocusCutoff (float hz)
{
    if (hz == applied.focusCutoff)
        return;
    for (auto& filter : splitters)
        filter.setCutoffFrequency (hz);
    for (auto& filter : keyFocusLowpass)
        filter.setCutoffFrequency (hz);
    applied.focusCutoff = hz;
}

//==============================================================================
// Where a block's samples come from and go. A chain without a key source runs on
// silence, so its state dies away.
struct SorvilEngine::BlockIo
{
    const float* keySource[2] {};
    float* main[2] {};
    float* key[2] {};
    float* low[2] {};
    float* high[2] {};
    float* gain[2] {};
    double* envelope[2] {};
};

void SorvilEngine::process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain)
{
    const int n = main.getNumSamples();
    // An unprepared engine has no channel state and processes nothing.
    const int nc = juce::jmin (main.getNumChannels(), numChannels, (int) followers.size());
    if (nc <= 0 || n <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    growWorkBuffers (n);

    smoothedFocusHz = glideStep (smoothedFocusHz, params.focusHz);
    setFocusCutoff (limitCutoff (smoothedFocusHz));

    // Pass by pass over the block, each arranged so that recursions which do not
    // depend on one another overlap instead of waiting for each other. Every
    // filter object and follower takes the same steps in the same order as in
    // the plain per-sample rules, so the output is theirs, bit for bit.
    const auto io = routeBlock (main, sidechain, nc);
    const bool oneGain = filterAndFollow (io, nc, n);
    const float reduction = applyGains (io, nc, oneGain, n);

    // Non-finite input leaves non-finite filter or follower state behind, which
    // would silence or poison every later block: start the next one clean.
    if (! stateIsFinite (nc, n))
    {
        silenceNonFinite (main, nc, n);
        resetState();
    }

    gainReductionDb.store (reduction);
}

bool SorvilEngine::focusGlideArrived() const noexcept
{
    return glideStep (smoothedFocusHz, params.focusHz) == smoothedFocusHz;
}

void SorvilEngine::growWorkBuffers (int numSamples)
{
    if (numSamples <= lowBuf.getNumSamples())
        return;
    for (auto* buffer : { &lowBuf, &highBuf, &keyBuf, &gainBuf })
        buffer->setSize (numChannels, numSamples, false, false, true);
    envelopeBuf.setSize (numChannels, numSamples, false, false, true);
}

SorvilEngine::BlockIo SorvilEngine::routeBlock (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain, int nc)
{
    const int n = main.getNumSamples();
    const bool hasSource = sidechain != nullptr && sidechain->getNumChannels() > 0 && sidechain->getNumSamples() >= n;
    const int sourceChannels = hasSource ? sidechain->getNumChannels() : 0;

    // Chains in the same state fed the same samples give the same key, so one runs
    // for all: a mono key on a stereo main, or a stereo key carrying one signal on
    // both channels, as hosts spread a mono send. They part as soon as their
    // inputs differ, or when only some channels are processed.
    const bool sameSourceForAll = nc == numChannels
                                  && (sourceChannels <= 1
                                      || sameSamples (sidechain->getReadPointer (0), sidechain->getReadPointer (1), n));
    if (keyChainsShared && ! sameSourceForAll)
        separateKeyChains();

    BlockIo io;
    for (int ch = 0; ch < nc; ++ch)
    {
        // A mono key keys every channel.
        io.keySource[ch] = hasSource ? sidechain->getReadPointer (juce::jmin (ch, sourceChannels - 1)) : nullptr;
        io.main[ch] = main.getWritePointer (ch);
        io.key[ch] = keyBuf.getWritePointer (ch);
        io.low[ch] = lowBuf.getWritePointer (ch);
        io.high[ch] = highBuf.getWritePointer (ch);
        io.gain[ch] = gainBuf.getWritePointer (ch);
        io.envelope[ch] = envelopeBuf.getWritePointer (ch);
    }
    return io;
}

void SorvilEngine::separateKeyChains()
{
    // Copying filters of the same size reuses their storage: no allocation.
    for (size_t ch = 1; ch < keyFocusLowpass.size(); ++ch)
    {
        keyFocusLowpass[ch] = keyFocusLowpass[0];
        scHighpass[ch] = scHighpass[0];
        scLowpass[ch] = scLowpass[0];
    }
    keyChainsShared = false;
}

//==============================================================================
// The peak followers and the gain computer over one block, sample by sample with
// the channels inside each sample. A step follows a sample of the key into the
// envelope, and for Opto, whose release depends on the previous gain change, on
// into the gain change; finish turns the block's results into gains, which
// depend on their own sample alone, so they overlap. Work whose result is known
// is skipped: the curve below the knee (no change) and a repeated envelope or
// gain change (same result).
//
// Opto's steps form one long chain (logarithm, curve, release) which overlaps
// with the filters' when they run in the filters' loop; the other characters'
// short steps cost less in a loop of their own (measured).
template <int channels, bool optoRelease>
class SorvilEngine::FollowerPass
{
public:
    static constexpr bool stepsWithFilters = optoRelease;

    // What changes from sample to sample. A loop keeps it in a local of its own,
    // which the stores of the block's results cannot alias.
    struct State
    {
        PeakFollower follower[(size_t) channels];
        double lastGr[(size_t) channels];
        double memoEnv = std::numeric_limits<double>::quiet_NaN();
        double memoGr = 0.0;
        double memoGainGr = std::numeric_limits<double>::quiet_NaN();
        float memoGain = 1.0f;
    };

    FollowerPass (SorvilEngine& e, const BlockIo& blockIo)
        : engine (e), io (blockIo), link (e.params.stereoLink), attack (e.attackCoef), release (e.releaseCoef),
          slowRelease (e.slowReleaseCoef), unducked (e.unduckedEnvelope)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            start.follower[ch] = engine.followers[(size_t) ch];
            start.lastGr[ch] = engine.lastGrDb[(size_t) ch];
        }
    }

    State begin() const { return start; }

    // Sample i, once its key is there. Opto keeps the gain changes where the
    // others keep the envelopes.
    void step (State& s, int i) const
    {
        float linkPeak = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            linkPeak = std::max (linkPeak, std::abs (io.key[ch][i]));
        for (int ch = 0; ch < channels; ++ch)
        {
            const double env = follow (s, ch, i, linkPeak);
            if constexpr (optoRelease)
                io.envelope[ch][i] = gainChangeFor (s, ch, env);
            else
                io.envelope[ch][i] = env;
        }
    }

    // The gains, after the steps; the state goes back to the engine.
    void finish (State s, int n) const
    {
        if constexpr (! stepsWithFilters)
            for (int i = 0; i < n; ++i)
                step (s, i);

        for (int i = 0; i < n; ++i)
            for (int ch = 0; ch < channels; ++ch)
            {
                if constexpr (optoRelease)
                    io.gain[ch][i] = gainOf (s, io.envelope[ch][i]);
                else
                    io.gain[ch][i] = gainFor (s, ch, io.envelope[ch][i]);
            }

        for (int ch = 0; ch < channels; ++ch)
        {
            engine.followers[(size_t) ch] = s.follower[ch];
            engine.lastGrDb[(size_t) ch] = s.lastGr[ch];
        }
    }

private:
    double follow (State& s, int ch, int i, float linkPeak) const
    {
        const float k = std::abs (io.key[ch][i]);
        const auto d = (double) (k + (linkPeak - k) * link);
        auto& f = s.follower[ch];
        if (d > f.env)
        {
            f.env = d + (f.env - d) * attack;
            f.holdCounter = 0;
        }
        else if (f.holdCounter < f.holdSamples)
        {
            ++f.holdCounter;
        }
        else
        {
            double rel = release;
            if constexpr (optoRelease)
                rel = optoReleaseFactor (release, slowRelease, s.lastGr[ch]);
            f.env = d + (f.env - d) * rel;
        }
        return f.env;
    }

    // The gain change for an envelope, which depends on it alone within a block.
    // The others' memo keeps the gain beside it.
    double gainChangeFor (State& s, int ch, double env) const
    {
        if (env <= unducked)
        {
            s.lastGr[ch] = 0.0;
            return 0.0;
        }
        if (env != s.memoEnv)
        {
            s.memoEnv = env;
            s.memoGr = engine.gainChangeDb (levelDb (env));
            if constexpr (! optoRelease)
                s.memoGain = changeToGain (s.memoGr);
        }
        s.lastGr[ch] = s.memoGr;
        return s.memoGr;
    }

    // The others: the gain for an envelope.
    float gainFor (State& s, int ch, double env) const { return gainChangeFor (s, ch, env) == 0.0 ? 1.0f : s.memoGain; }

    // Opto: the gain for a gain change.
    static float gainOf (State& s, double gr)
    {
        if (gr != s.memoGainGr)
        {
            s.memoGainGr = gr;
            s.memoGain = changeToGain (gr);
        }
        return s.memoGain;
    }

    static float changeToGain (double gr) { return gr == 0.0 ? 1.0f : (float) std::exp (gr * nepersPerDb); }

    SorvilEngine& engine;
    const BlockIo& io;
    const float link;
    const double attack, release, slowRelease, unducked;
    State start;
};

bool SorvilEngine::filterAndFollow (const BlockIo& io, int nc, int n)
{
    if (nc == 1)
    {
        filterAndFollow<1, 1, 1> (io, n);
        return true;
    }
    if (! keyChainsShared)
    {
        filterAndFollow<2, 2, 2> (io, n);
        return false;
    }
    // Followers in one state fed one key give one envelope and one gain change,
    // whatever the link: one follows for all and the others copy it.
    if (! followersMatch())
    {
        filterAndFollow<2, 1, 2> (io, n);
        return false;
    }
    filterAndFollow<2, 1, 1> (io, n);
    followers[1] = followers[0];
    lastGrDb[1] = lastGrDb[0];
    return true;
}

bool SorvilEngine::followersMatch() const
{
    const auto& first = followers[0];
    for (size_t ch = 1; ch < followers.size(); ++ch)
    {
        const auto& other = followers[ch];
        const bool same = sameBits (other.env, first.env) && other.holdCounter == first.holdCounter
                          && other.holdSamples == first.holdSamples && sameBits (lastGrDb[ch], lastGrDb[0]);
        if (! same)
            return false;
    }
    return true;
}

template <int channels, int keyChains, int followed>
void SorvilEngine::filterAndFollow (const BlockIo& io, int n)
{
    const auto run = [&] (const auto& pass) {
        auto state = pass.begin();
        filterBlock<channels, keyChains> (io, n, pass, state);
        pass.finish (state, n);
    };
    if (params.character == Opto)
        run (FollowerPass<followed, true> (*this, io));
    else
        run (FollowerPass<followed, false> (*this, io));
}

// The key chains, the crossovers and the followers inside one loop: their
// recursions overlap.
template <int channels, int keyChains, typename Pass>
void SorvilEngine::filterBlock (const BlockIo& io, int n, const Pass& pass, typename Pass::State& state)
{
    LinkwitzRiley* const split0 = &splitters[0];
    LinkwitzRiley* const split1 = &splitters[channels - 1];
    LinkwitzRiley* const focus0 = &keyFocusLowpass[0];
    LinkwitzRiley* const focus1 = &keyFocusLowpass[keyChains - 1];
    StateVariable* const highpass0 = &scHighpass[0];
    StateVariable* const highpass1 = &scHighpass[keyChains - 1];
    StateVariable* const lowpass0 = &scLowpass[0];
    StateVariable* const lowpass1 = &scLowpass[keyChains - 1];
    const float* const in0 = io.main[0];
    const float* const in1 = io.main[channels - 1];
    float* const low0 = io.low[0];
    float* const low1 = io.low[channels - 1];
    float* const high0 = io.high[0];
    float* const high1 = io.high[channels - 1];
    float* const key0 = io.key[0];
    float* const key1 = io.key[channels - 1];

    const auto run = [&] (auto keyInput)
    {
        for (int i = 0; i < n; ++i)
        {
            key0[i] = lowpass0->processSample (0, highpass0->processSample (0, focus0->processSample (0, keyInput (0, i))));
            if constexpr (keyChains > 1)
                key1[i] = lowpass1->processSample (0, highpass1->processSample (0, focus1->processSample (0, keyInput (1, i))));
            else if constexpr (channels > 1)
                key1[i] = key0[i]; // a shared chain's key serves every channel
            split0->processSample (0, limitToCeiling (in0[i]), low0[i], high0[i]);
            if constexpr (channels > 1)
                split1->processSample (0, limitToCeiling (in1[i]), low1[i], high1[i]);
            if constexpr (Pass::stepsWithFilters)
                pass.step (state, i);
        }
    };

    const float* const source0 = io.keySource[0];
    const float* const source1 = io.keySource[keyChains - 1];
    if (source0 != nullptr)
        run ([=] (int chain, int i) { return limitToCeiling ((chain == 0 ? source0 : source1)[i]); });
    else
        run ([] (int, int) { return 0.0f; });
}

//==============================================================================
float SorvilEngine::applyGains (const BlockIo& io, int nc, bool oneGain, int n)
{
    const float makeup = dbToGainOrSilence (makeupDb());
    if (! hasRampStart)
    {
        rampStartMix = params.mix;
        rampStartMakeup = makeup;
        hasRampStart = true;
    }
    const BlockRamp mix (rampStartMix, params.mix, n);
    const BlockRamp makeupGain (rampStartMakeup, makeup, n);
    rampStartMix = params.mix;
    rampStartMakeup = makeup;

    const bool steady = mix.step == 0.0f && makeupGain.step == 0.0f;
    float smallestMixedGain = std::numeric_limits<float>::infinity();
    for (int ch = 0; ch < nc; ++ch)
    {
        float* const gain = io.gain[oneGain ? 0 : ch];
        float* const low = io.low[ch];
        if (ch == 0 || ! oneGain)
        {
            // The mix blends the gain with unity.
            if (steady)
            {
                juce::FloatVectorOperations::multiply (gain, mix.target, n);
                juce::FloatVectorOperations::add (gain, 1.0f - mix.target, n);
            }
            else
            {
                float samplesLeft = (float) n;
                for (int i = 0; i < n; ++i)
                {
                    samplesLeft -= 1.0f;
                    const float m = mix.at (samplesLeft);
                    gain[i] = gain[i] * m + (1.0f - m);
                }
            }
            smallestMixedGain = std::min (smallestMixedGain, juce::FloatVectorOperations::findMinimum (gain, n));
        }

        if (steady)
        {
            // The usual case: element-wise steps over the channel.
            juce::FloatVectorOperations::multiply (low, gain, n);
            juce::FloatVectorOperations::multiply (low, makeupGain.target, n);
        }
        else
        {
            float samplesLeft = (float) n;
            for (int i = 0; i < n; ++i)
            {
                samplesLeft -= 1.0f;
                low[i] = low[i] * gain[i] * makeupGain.at (samplesLeft);
            }
        }

        if (params.character == FET)
            for (int i = 0; i < n; ++i)
                low[i] = fetShape (low[i]);

        if (params.listen)
            juce::FloatVectorOperations::copy (io.main[ch], low, n);
        else
            juce::FloatVectorOperations::add (io.main[ch], low, io.high[ch], n);
    }
    return meterReductionDb (smallestMixedGain);
}

bool SorvilEngine::stateIsFinite (int nc, int n) const
{
    // The last outputs of the key chain and the crossover depend on every state
    // variable of those filters, so they turn non-finite whenever a state does.
    for (int ch = 0; ch < nc; ++ch)
    {
        const bool finite = std::isfinite (followers[(size_t) ch].env) && std::isfinite (lastGrDb[(size_t) ch])
                            && std::isfinite (keyBuf.getSample (ch, n - 1))
                            && std::isfinite (highBuf.getSample (ch, n - 1));
        if (! finite)
            return false;
    }
    return true;
}

void SorvilEngine::resetState()
{
    for (auto& filter : splitters)
        filter.reset();
    for (auto& filter : keyFocusLowpass)
        filter.reset();
    for (auto& filter : scHighpass)
        filter.reset();
    for (auto& filter : scLowpass)
        filter.reset();
    for (auto& follower : followers)
    {
        follower.env = 0.0;
        follower.holdCounter = 0;
    }
    std::fill (lastGrDb.begin(), lastGrDb.end(), 0.0);
    keyChainsShared = true;
}
} // namespace sorvil
