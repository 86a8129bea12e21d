/*
 * Synthesizes the benchmark material when constructed: a stereo bass line stepping through eight
 * notes, with the right channel slightly detuned, and a decaying swept kick that restarts each
 * beat. Every sample is a pure function of its time, so each Material holds identical data.
 */
#include "BenchMaterial.h"

#include <cmath>
#include <iterator>

namespace sorvil::bench
{
namespace
{
constexpr double beatSeconds = 0.5; // 120 bpm
constexpr double noteSeconds = 0.25;
constexpr double notesHz[] = { 41.2, 41.2, 49.0, 55.0, 41.2, 73.4, 55.0, 49.0 };
constexpr int harmonics = 6;
constexpr double twoPi = static_cast<double> (2 * 3.141592653589793238L); // as the framework spells it

float bassSample (double t, double detune)
{
    // Notes last 0.25 s and the table repeats every 2 s; t = 0.6 s gives index 2, which is 49 Hz.
    const auto note = (size_t) (t / noteSeconds) % std::size (notesHz);
    const double f = notesHz[note] * detune;
    double v = 0.0;
    for (int h = 1; h <= harmonics; ++h)
        v += std::sin (twoPi * f * h * t) / h;
    return (float) (0.3 * v);
}

float kickSample (double t)
{
    // The time since the last beat restarts the kick's envelope and sweep every 0.5 s.
    const double sinceBeat = std::fmod (t, beatSeconds);
    // A pitch sweep from about 145 Hz down to 45 Hz with a short decay.
    const double phase = twoPi * (45.0 * sinceBeat + 100.0 * 0.03 * (1.0 - std::exp (-sinceBeat / 0.03)));
    return (float) (0.6 * std::exp (-sinceBeat / 0.09) * std::sin (phase));
}
} // namespace

Material::Material()
{
    for (auto* channels : { &bass, &kick })
        for (auto& channel : *channels)
            channel.resize ((size_t) length);

    for (size_t i = 0; i < (size_t) length; ++i)
    {
        const double t = (double) i / sampleRate;
        bass[0][i] = bassSample (t, 1.0);
        bass[1][i] = bassSample (t, 1.003);
        kick[0][i] = kickSample (t);
        kick[1][i] = 0.8f * kickSample (t);
    }
}
} // namespace sorvil::bench
