#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <vector>

namespace sorvil
{
enum Character : int32_t
{
    Clean = 0,
    Opto = 1,
    FET = 2
};

// One channel's envelope detector with hold.
struct PeakFollower
{
    double env = 0.0;
    int32_t holdCounter = 0;
    int32_t holdSamples = 0;
};

// The ducking core: splits the main signal at the focus frequency and ducks the
// low band from the filtered key. Knows nothing of the plug-in around it.
class SorvilEngine
{
public:
    struct Params
    {
        int32_t character = Opto;
        float focusHz = 90.0f; // where the first focus glide starts
        float thresholdDb = -24.0f;
        float ratio = 4.0f;
        float kneeDb = 6.0f;
        float attackMs = 2.0f;
        float holdMs = 0.0f;
        float releaseMs = 140.0f;
        float depthDb = 6.0f;
        float scHpfHz = 30.0f;
        float scLpfHz = 1500.0f;
        float mix = 1.0f;
        float makeupDb = 0.0f;
        bool autoGain = false;
        float stereoLink = 1.0f;
        bool listen = false;
    };

    // Caller's thread (prepareToPlay); never while process runs.
    void prepare (double newSampleRate, int maximumBlockSize);
    // Audio thread, once per block after params were filled.
    void updateCoeffs();
    // Audio thread. sidechain may be null. Allocates only for a block longer than
    // any before; state left non-finite by broken input is reset after the block.
    void process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain);
    // True when the crossover's glide towards params.focusHz has come to rest: a
    // further block would leave it where it is, within a rounding step of the
    // focus. Until then each block moves it, so the sound depends on how many
    // blocks have run. Mix and makeup reach their values within each block and
    // never carry a ramp over. Audio thread.
    bool focusGlideArrived() const noexcept;

    // The pure pieces of the gain computer, valid after updateCoeffs (any thread
    // that owns the engine). Inline: the per-sample loop runs them.
    // Envelope (linear) to level in dB; -120 for silence.
    static double levelDb (double envelope);
    // Static soft-knee curve followed by the soft depth floor: the gain change in
    // dB (0 or less) for a detector level in dB.
    double gainChangeDb (double levelDbValue) const;
    // The release factor for a channel whose previous gain change was
    // previousGrDb (Opto slows down with deeper reduction).
    double releaseFactor (double previousGrDb) const;
    // Makeup in dB as the block applies it (automatic or manual).
    float makeupDb() const;
    // FET's gentle shaping of the ducked band. Beyond +-1 it goes on along its
    // tangent, so it never overflows.
    static float fetShape (float y);
    // A finite sample beyond the ceiling is held at it; a non-finite one passes,
    // so the reset after the block sees it.
    static float limitToCeiling (float x);
    // A filter cutoff limited to 20..20000 Hz and kept below the Nyquist frequency.
    float limitCutoff (float hz) const;

    static constexpr double silentEnvelope = 1.0e-15; // envelopes at or below read as silence
    static constexpr double silenceDb = -120.0;
    static constexpr double dbPerNeper = 8.6858896380650365530; // 20 log10 (x) = dbPerNeper ln (x)
    static constexpr double floorSoftnessDb = 2.0;             // the floor bends in over this span
    // About +600 dBFS: no audio comes near it, and the largest gains after it
    // (makeup, FET's slope, the processor's output gain) stay far from the float limit.
    static constexpr float signalCeiling = 1.0e30f;

    double sampleRate = 44100.0;
    int32_t numChannels = 2;
    Params params;

    std::vector<juce::dsp::LinkwitzRileyFilter<float>> splitters;
    std::vector<juce::dsp::LinkwitzRileyFilter<float>> keyFocusLowpass;
    std::vector<juce::dsp::StateVariableTPTFilter<float>> scHighpass;
    std::vector<juce::dsp::StateVariableTPTFilter<float>> scLowpass;
    std::vector<PeakFollower> followers;

    double thresholdDb = 0.0;
    double kneeDb = 0.0;
    double kneeLowDb = 0.0;
    double kneeHighDb = 0.0;
    double slope = 0.75;

    std::vector<double> lastGrDb;
    juce::AudioBuffer<float> lowBuf;
    juce::AudioBuffer<float> highBuf;
    juce::AudioBuffer<float> keyBuf;

    double attackCoef = 0.0;
    double releaseCoef = 0.0;
    double slowReleaseCoef = 0.0;
    float smoothedFocusHz = 90.0f;

    std::atomic<float> gainReductionDb { 0.0f };

private:
    // The inputs the current coefficients were computed from; recomputing from
    // unchanged inputs gives the same values, so it is skipped.
    struct AppliedSettings
    {
        float focusCutoff = -1.0f;
        float hpfCutoff = -1.0f;
        float lpfCutoff = -1.0f;

        bool timeParamsValid = false;
        int32_t character = 0;
        float attackMs = 0.0f;
        float releaseMs = 0.0f;
        float holdMs = 0.0f;

        bool curveParamsValid = false;
        float thresholdDb = 0.0f;
        float kneeDb = 0.0f;
        float ratio = 0.0f;
        float depthDb = 0.0f;
    };

    struct BlockRamp;
    struct BlockIo;

    // fetShape past +-1 (and for NaN), out of the per-sample path.
    static float fetTangent (float y);

    void forgetAppliedSettings();
    void updateTimeConstants();
    void updateCurveTerms();
    void setFocusCutoff (float hz);
    void growWorkBuffers (int numSamples);
    using LinkwitzRiley = juce::dsp::LinkwitzRileyFilter<float>;
    using StateVariable = juce::dsp::StateVariableTPTFilter<float>;
    BlockIo routeBlock (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain, int nc);
    template <int channels, bool optoRelease>
    class FollowerPass;
    // True when one gain (channel 0's) serves every channel.
    bool filterAndFollow (const BlockIo& io, int nc, int n);
    template <int channels, int keyChains, int followed>
    void filterAndFollow (const BlockIo& io, int n);
    template <int channels, int keyChains, typename Pass>
    void filterBlock (const BlockIo& io, int n, const Pass& pass, typename Pass::State& state);
    bool followersMatch() const;
    float applyGains (const BlockIo& io, int nc, bool oneGain, int n);
    void separateKeyChains();
    bool stateIsFinite (int nc, int n) const;
    void resetState();

    AppliedSettings applied;
    // Each sample's gain and envelope (for Opto its gain change), handed from one pass
    // over the block to the next.
    juce::AudioBuffer<float> gainBuf;
    juce::AudioBuffer<double> envelopeBuf;
    // Where the last processed block left mix and makeup: the next block moves
    // from there to its own values across its samples, so automation cannot step.
    bool hasRampStart = false;
    float rampStartMix = 1.0f;
    float rampStartMakeup = 1.0f;
    // True while every channel's key filters are in channel 0's state: one chain
    // then serves all channels, and the others hold stale state until separated.
    bool keyChainsShared = true;
    // Envelopes at or below this give exactly no gain change, so the curve is
    // skipped there. Negative while the curve is never zero.
    double unduckedEnvelope = -1.0;
};

inline double SorvilEngine::levelDb (double envelope)
{
    return envelope > silentEnvelope ? dbPerNeper * std::log (envelope) : silenceDb;
}

inline double SorvilEngine::gainChangeDb (double levelDbValue) const
{
    double gr;
    if (kneeDb > 0.0 && kneeLowDb < levelDbValue && levelDbValue < kneeHighDb)
    {
        const double intoKnee = levelDbValue - kneeLowDb;
        gr = -slope * (intoKnee * intoKnee) / (2.0 * kneeDb);
    }
    else
    {
        gr = (thresholdDb - levelDbValue) * slope;
        if (gr > 0.0)
            gr = 0.0;
    }

    // Soft floor: the reduction bends smoothly towards the depth and never passes it.
    const double top = floorSoftnessDb - (double) params.depthDb;
    if (top > gr)
    {
        // tanh (x) = (1 - e^-2x) / (1 + e^-2x) with x = (top - gr) / 2: one exponential.
        const double w = std::exp (gr - top);
        gr = top - floorSoftnessDb * ((1.0 - w) / (1.0 + w));
    }
    return std::min (gr, 0.0);
}

inline float SorvilEngine::fetShape (float y)
{
    if (std::abs (y) <= 1.0f)
    {
        const float y4 = y * y * y * y;
        return y + 0.01f * (y4 * y - y4);
    }
    return fetTangent (y);
}

inline float SorvilEngine::limitToCeiling (float x)
{
    const float magnitude = std::abs (x);
    if (magnitude <= signalCeiling || ! (magnitude <= std::numeric_limits<float>::max()))
        return x;
    return std::copysign (signalCeiling, x);
}
} // namespace sorvil
