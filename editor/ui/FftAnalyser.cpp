#include "FftAnalyser.h"

#include "VisualizerGeometry.h"

#include <cmath>

namespace sorvil::ui
{
namespace
{
constexpr double minimumShownRate = 8000.0;
constexpr float magnitudeScale = (float) numBins; // a full-scale sine on a bin centre reads 0 dB
constexpr float lowestShownBin = 1.0f;            // DC is never shown
constexpr float highestShownBin = (float) (numBins - 1) - 0.001f;

constexpr int kernelRadius = 2;
constexpr float kernel[] = { 1.0f, 2.0f, 3.0f, 2.0f, 1.0f };
} // namespace

bool FftAnalyser::pump (AnalysisTap& tap, Spectrum& spectrum) noexcept
{
    // The block is only ours between seeing ready (acquire) and clearing it
    // (release): copy first, and the audio thread may write the next one after.
    if (! tap.ready.load (std::memory_order_acquire))
        return false;

    std::copy (tap.block.begin(), tap.block.end(), fftData.begin());
    tap.ready.store (false, std::memory_order_release);

    window.multiplyWithWindowingTable (fftData.data(), (size_t) fftSize);
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    for (size_t k = 0; k < spectrum.size(); ++k)
    {
        auto level = juce::Decibels::gainToDecibels (fftData[k] / magnitudeScale, silenceDb);
        if (! std::isfinite (level)) // a block with non-finite samples shows as silence
            level = silenceDb;
        spectrum[k] = juce::jmax (spectrum[k] - peakFallDb, level);
    }
    return true;
}

float binWidthHz (double sampleRate) noexcept
{
    // Written so that NaN also falls back to the minimum.
    const auto rate = sampleRate > minimumShownRate && std::isfinite (sampleRate) ? sampleRate : minimumShownRate;
    return (float) (rate / (double) fftSize);
}

void resampleSpectrum (const Spectrum& spectrum, int width, float binHz,
                       std::vector<float>& out, std::vector<float>& scratch)
{
    const auto columns = juce::jmax (width, 1);
    const auto numPoints = (size_t) columns + 1;
    out.resize (numPoints);

    for (size_t i = 0; i < numPoints; ++i)
    {
        const auto f = hzAtFraction ((float) i / (float) columns);
        const auto b = juce::jlimit (lowestShownBin, highestShownBin, f / binHz);
        const auto k = (size_t) b;
        out[i] = spectrum[k] + (spectrum[k + 1] - spectrum[k]) * (b - (float) k);
    }

    scratch.assign (out.begin(), out.end());
    const auto last = (int) numPoints - 1;
    for (int i = 0; i <= last; ++i)
    {
        float sum = 0.0f, weights = 0.0f;
        for (int j = -kernelRadius; j <= kernelRadius; ++j)
        {
            const auto pos = i + j;
            if (pos < 0 || pos > last)
                continue;
            const auto w = kernel[j + kernelRadius];
            sum += w * scratch[(size_t) pos];
            weights += w;
        }
        out[(size_t) i] = sum / weights;
    }
}
} // namespace sorvil::ui
