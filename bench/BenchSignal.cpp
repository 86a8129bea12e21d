#include "BenchSignal.h"

#include <cmath>

namespace sorvil::bench
{
namespace
{
constexpr int lengthSamples = 192 * 1024; // about 4 s, a whole number of every benchmarked block
constexpr double beatSeconds = 0.5;       // 120 bpm
constexpr double noteSeconds = 0.25;
constexpr double notesHz[] = { 41.2, 41.2, 49.0, 55.0, 41.2, 73.4, 55.0, 49.0 };
constexpr int harmonics = 6;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

float bassSample (double t, double detune)
{
    const auto note = (size_t) (t / noteSeconds) % std::size (notesHz);
    const double f = notesHz[note] * detune;
    double v = 0.0;
    for (int h = 1; h <= harmonics; ++h)
        v += std::sin (twoPi * f * h * t) / h;
    return (float) (0.3 * v);
}

float kickSample (double t)
{
    const double sinceBeat = std::fmod (t, beatSeconds);
    // A pitch sweep from about 145 Hz down to 45 Hz with a short decay.
    const double phase = twoPi * (45.0 * sinceBeat + 100.0 * 0.03 * (1.0 - std::exp (-sinceBeat / 0.03)));
    return (float) (0.6 * std::exp (-sinceBeat / 0.09) * std::sin (phase));
}
} // namespace

MixedSignal::MixedSignal() : bass (2, lengthSamples), kick (1, lengthSamples)
{
    for (int i = 0; i < lengthSamples; ++i)
    {
        const double t = i / sampleRate;
        bass.setSample (0, i, bassSample (t, 1.0));
        bass.setSample (1, i, bassSample (t, 1.003));
        kick.setSample (0, i, kickSample (t));
    }
}

int MixedSignal::advance (int numSamples)
{
    if (position + numSamples > lengthSamples)
        position = 0;
    const int start = position;
    position += numSamples;
    return start;
}

void MixedSignal::nextBlock (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& keyView)
{
    const int n = main.getNumSamples();
    const int start = advance (n);
    for (int ch = 0; ch < main.getNumChannels(); ++ch)
        main.copyFrom (ch, 0, bass, ch, start, n);
    keyView.setDataToReferTo (kick.getArrayOfWritePointers(), 1, start, n);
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
