#include "DemoSignal.h"

#include <cmath>

namespace sorvil::render
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// One note per eighth, MIDI note numbers around A1.
constexpr int bassNotes[] = { 33, 33, 45, 33, 36, 36, 31, 33 };

double noteToHz (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

// A round, slightly saturated bass: sine plus a little of its octave, with a
// short attack and release on every note so the notes don't click.
void renderBass (juce::AudioBuffer<float>& bass, double sampleRate, int samplesPerEighth)
{
    const int total = bass.getNumSamples();
    const int fade = juce::jmax (1, (int) (0.004 * sampleRate));
    double phase = 0.0;
    for (int i = 0; i < total; ++i)
    {
        const int step = i / samplesPerEighth;
        const int inNote = i % samplesPerEighth;
        const double hz = noteToHz (bassNotes[step % (int) std::size (bassNotes)]);
        phase = std::fmod (phase + twoPi * hz / sampleRate, twoPi);
        const double envelope = juce::jmin (1.0, inNote / (double) fade, (samplesPerEighth - inNote) / (double) fade);
        const double x = std::tanh (1.5 * (std::sin (phase) + 0.3 * std::sin (2.0 * phase))) * 0.5 * envelope;
        for (int ch = 0; ch < bass.getNumChannels(); ++ch)
            bass.setSample (ch, i, (float) x);
    }
}

// A kick on every beat: a sine sweeping from 150 Hz down to 50 Hz with a fast decay.
void renderKick (juce::AudioBuffer<float>& kick, double sampleRate, int samplesPerBeat)
{
    const int total = kick.getNumSamples();
    double phase = 0.0;
    for (int i = 0; i < total; ++i)
    {
        const double t = (i % samplesPerBeat) / sampleRate;
        if (t == 0.0)
            phase = 0.0;
        const double hz = 50.0 + 100.0 * std::exp (-t / 0.03);
        phase += twoPi * hz / sampleRate;
        kick.setSample (0, i, (float) (0.9 * std::sin (phase) * std::exp (-t / 0.12)));
    }
}
} // namespace

DemoSignal makeDemoSignal (double sampleRate)
{
    const int samplesPerBeat = (int) std::lround (sampleRate * 60.0 / demoTempoBpm);
    const int samplesPerEighth = samplesPerBeat / 2;
    const int total = samplesPerBeat * 4 * demoBars;

    DemoSignal demo;
    demo.bass.setSize (2, total);
    demo.kick.setSize (1, total);
    renderBass (demo.bass, sampleRate, samplesPerEighth);
    renderKick (demo.kick, sampleRate, samplesPerBeat);
    return demo;
}
} // namespace sorvil::render
