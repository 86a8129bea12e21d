#include "SorvilEngine.h"

#include <cmath>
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

void silenceNonFinite (juce::AudioBuffer<float>& buffer, int nc, int n)
{
    for (int ch = 0; ch < nc; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}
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
void SorvilEngine::process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain)
{
    const int n = main.getNumSamples();
    // An unprepared engine has no channel state and processes nothing.
    const int nc = juce::jmin (main.getNumChannels(), numChannels, (int) followers.size());
    if (nc <= 0 || n <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    growWorkBuffers (n);

    smoothedFocusHz = smoothedFocusHz + (params.focusHz - smoothedFocusHz) * focusGlideShare;
    setFocusCutoff (limitCutoff (smoothedFocusHz));

    filterKey (sidechain, nc, n);
    splitBands (main, nc, n);
    const float reduction = duckLowBand (nc, n);
    writeOutput (main, nc, n);

    // Non-finite input leaves non-finite filter or follower state behind, which
    // would silence or poison every later block: start the next one clean.
    if (! stateIsFinite (nc, n))
    {
        silenceNonFinite (main, nc, n);
        resetState();
    }

    gainReductionDb.store (reduction);
}

void SorvilEngine::growWorkBuffers (int numSamples)
{
    if (numSamples <= lowBuf.getNumSamples())
        return;
    for (auto* buffer : { &lowBuf, &highBuf, &keyBuf })
        buffer->setSize (numChannels, numSamples, false, false, true);
}

void SorvilEngine::filterKey (const juce::AudioBuffer<float>* sidechain, int nc, int n)
{
    const bool hasSource = sidechain != nullptr && sidechain->getNumChannels() > 0 && sidechain->getNumSamples() >= n;
    const int sourceChannels = hasSource ? sidechain->getNumChannels() : 0;

    // Chains in the same state fed the same source give the same key, so one runs
    // for all (a mono key on a stereo main). They part as soon as their inputs
    // would differ, or when only some channels are processed.
    const bool sameSourceForAll = sourceChannels <= 1 && nc == numChannels;
    if (keyChainsShared && ! sameSourceForAll)
        separateKeyChains();
    const int chainsToRun = keyChainsShared ? 1 : nc;

    for (int ch = 0; ch < chainsToRun; ++ch)
    {
        auto& focusLowpass = keyFocusLowpass[(size_t) ch];
        auto& highpass = scHighpass[(size_t) ch];
        auto& lowpass = scLowpass[(size_t) ch];
        auto* out = keyBuf.getWritePointer (ch);
        const auto filtered = [&] (float x) {
            return lowpass.processSample (0, highpass.processSample (0, focusLowpass.processSample (0, x)));
        };

        if (hasSource)
        {
            // A mono key keys every channel.
            const auto* in = sidechain->getReadPointer (juce::jmin (ch, sourceChannels - 1));
            for (int i = 0; i < n; ++i)
                out[i] = filtered (limitToCeiling (in[i]));
        }
        else
        {
            // The filters still run on silence so their state dies away.
            for (int i = 0; i < n; ++i)
                out[i] = filtered (0.0f);
        }
    }

    for (int ch = chainsToRun; ch < nc; ++ch)
        juce::FloatVectorOperations::copy (keyBuf.getWritePointer (ch), keyBuf.getReadPointer (0), n);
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

void SorvilEngine::splitBands (const juce::AudioBuffer<float>& main, int nc, int n)
{
    for (int ch = 0; ch < nc; ++ch)
    {
        auto& splitter = splitters[(size_t) ch];
        const auto* in = main.getReadPointer (ch);
        auto* low = lowBuf.getWritePointer (ch);
        auto* high = highBuf.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            splitter.processSample (0, limitToCeiling (in[i]), low[i], high[i]);
    }
}

float SorvilEngine::duckLowBand (int nc, int n)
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

    // Steady settings, the usual case, keep their per-sample work to the gains alone.
    if (mix.step == 0.0f && makeupGain.step == 0.0f)
        return duckLowBand<false> (nc, n, mix, makeupGain);
    return duckLowBand<true> (nc, n, mix, makeupGain);
}

template <bool ramping>
float SorvilEngine::duckLowBand (int nc, int n, const BlockRamp mix, const BlockRamp makeup)
{
    const bool opto = params.character == Opto;
    const bool fet = params.character == FET;
    if (nc == 1)
        return opto ? duckLowBand<1, true, false, ramping> (n, mix, makeup)
             : fet  ? duckLowBand<1, false, true, ramping> (n, mix, makeup)
                    : duckLowBand<1, false, false, ramping> (n, mix, makeup);
    return opto ? duckLowBand<2, true, false, ramping> (n, mix, makeup)
         : fet  ? duckLowBand<2, false, true, ramping> (n, mix, makeup)
                : duckLowBand<2, false, false, ramping> (n, mix, makeup);
}

// The gain computer, sample by sample with the channels inside each sample.
// Results match the plain per-sample formula; work whose result is known is
// skipped: the curve below the knee (no change), a repeated envelope (same
// change), and the meter's logarithm (taken once for the block's smallest gain).
template <int channels, bool optoRelease, bool fetShaping, bool ramping>
float SorvilEngine::duckLowBand (int n, const BlockRamp mixRamp, const BlockRamp makeupRamp)
{
    const float link = params.stereoLink;
    const double attack = attackCoef;
    const double release = releaseCoef;
    const double slowRelease = slowReleaseCoef;
    const double unducked = unduckedEnvelope;

    constexpr auto count = (size_t) channels;
    PeakFollower follower[count];
    double lastGr[count];
    const float* key[count];
    float* low[count];
    for (int ch = 0; ch < channels; ++ch)
    {
        follower[ch] = followers[(size_t) ch];
        lastGr[ch] = lastGrDb[(size_t) ch];
        key[ch] = keyBuf.getReadPointer (ch);
        low[ch] = lowBuf.getWritePointer (ch);
    }

    // The gain change depends on the envelope alone within a block.
    double memoEnv = std::numeric_limits<double>::quiet_NaN();
    double memoGr = 0.0;
    float memoGain = 1.0f;
    float memoMixedGain = 1.0f;
    float smallestMixedGain = std::numeric_limits<float>::infinity();
    float samplesLeft = (float) n;

    for (int i = 0; i < n; ++i)
    {
        samplesLeft -= 1.0f;
        const float mix = ramping ? mixRamp.at (samplesLeft) : mixRamp.target;
        const float dryShare = 1.0f - mix;
        const float makeup = ramping ? makeupRamp.at (samplesLeft) : makeupRamp.target;
        const float unityMixedGain = 1.0f * mix + dryShare;

        float linkPeak = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            linkPeak = std::max (linkPeak, std::abs (key[ch][i]));

        for (int ch = 0; ch < channels; ++ch)
        {
            const float k = std::abs (key[ch][i]);
            const auto d = (double) (k + (linkPeak - k) * link);
            auto& f = follower[ch];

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
                    rel = optoReleaseFactor (release, slowRelease, lastGr[ch]);
                f.env = d + (f.env - d) * rel;
            }

            double gr = 0.0;
            float g = 1.0f;
            float mixedGain = unityMixedGain;
            if (! (f.env <= unducked))
            {
                if (f.env != memoEnv)
                {
                    memoEnv = f.env;
                    memoGr = gainChangeDb (levelDb (f.env));
                    memoGain = memoGr == 0.0 ? 1.0f : (float) std::exp (memoGr * nepersPerDb);
                    memoMixedGain = memoGain * mix + dryShare;
                }
                gr = memoGr;
                g = memoGain;
                mixedGain = memoMixedGain;
            }
            lastGr[ch] = gr;
            if constexpr (ramping)
                mixedGain = g * mix + dryShare; // the mix moves from sample to sample

            float y = low[ch][i] * mixedGain * makeup;
            if constexpr (fetShaping)
                y = fetShape (y);
            low[ch][i] = y;
            smallestMixedGain = std::min (smallestMixedGain, mixedGain);
        }
    }

    for (int ch = 0; ch < channels; ++ch)
    {
        followers[(size_t) ch] = follower[ch];
        lastGrDb[(size_t) ch] = lastGr[ch];
    }
    return meterReductionDb (smallestMixedGain);
}

void SorvilEngine::writeOutput (juce::AudioBuffer<float>& main, int nc, int n)
{
    for (int ch = 0; ch < nc; ++ch)
    {
        auto* out = main.getWritePointer (ch);
        if (params.listen)
            juce::FloatVectorOperations::copy (out, lowBuf.getReadPointer (ch), n);
        else
            juce::FloatVectorOperations::add (out, lowBuf.getReadPointer (ch), highBuf.getReadPointer (ch), n);
    }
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
