#pragma once

#include <juce_dsp/juce_dsp.h>

#include "../../processor/AnalysisTap.h"

#include <array>
#include <vector>

// The analysis behind the visualizer's spectra; knows nothing of painting.
// Message thread.
namespace sorvil::ui
{
inline constexpr int fftOrder = 12;
inline constexpr int fftSize = 1 << fftOrder; // one tap block
inline constexpr int numBins = fftSize / 2;
inline constexpr float silenceDb = -100.0f;
inline constexpr float peakFallDb = 2.2f; // per analysed block, not per tick

static_assert (fftSize == AnalysisTap::size, "one transform per tap block");

// Peak-hold levels in dB, one per bin.
using Spectrum = std::array<float, numBins>;

inline Spectrum silentSpectrum()
{
    Spectrum s;
    s.fill (silenceDb);
    return s;
}

class FftAnalyser
{
public:
    FftAnalyser() = default;

    // Takes the tap's published block, if there is one, and folds its levels
    // into the peak-hold spectrum. Returns whether a block was taken. A tap with
    // nothing new leaves the spectrum as it is. Allocates nothing.
    bool pump (AnalysisTap& tap, Spectrum& spectrum) noexcept;

private:
    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    std::array<float, 2 * fftSize> fftData {}; // the frequency-only transform needs twice the size
};

// Width of one bin in Hz. Rates below 8 kHz, including 0 before the processor
// is prepared, count as 8 kHz.
float binWidthHz (double sampleRate) noexcept;

// Resamples a spectrum to one value per pixel column of a lane `width` pixels
// wide, both edges included (width + 1 values; a lane of no width gets 2), then
// smooths it with a 1-2-3-2-1 kernel. `scratch` holds the unsmoothed copy.
// Allocates only when the lane grows wider.
void resampleSpectrum (const Spectrum& spectrum, int width, float binHz,
                       std::vector<float>& out, std::vector<float>& scratch);
} // namespace sorvil::ui
