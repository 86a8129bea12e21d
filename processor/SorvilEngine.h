#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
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
    // Audio thread. sidechain may be null.
    void process (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain);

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
};
} // namespace sorvil
