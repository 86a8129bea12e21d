#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "../../processor/ParameterGestures.h"
#include "GainReductionHistory.h"
#include "FftAnalyser.h"

#include <vector>

class SorvilAudioProcessor;

namespace sorvil::ui
{
// The editor's analyser display: spectra of the main input ("bass") and the
// sidechain ("kick"), their collisions, draggable focus and threshold markers,
// and the recent gain reduction. A transparent child of the editor: it draws
// no background. Everything here runs on the message thread.
class HeroVisualizer : public juce::Component, private juce::Timer
{
public:
    explicit HeroVisualizer (SorvilAudioProcessor& p);
    ~HeroVisualizer() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Takes the newest analysis block of each tap into its peak-hold spectrum.
    // The timer calls it every tick.
    void pumpAnalyzers();

    // Text sizes follow the editor: 1 at its default size. Message thread.
    void setTextScale (float scale);
    float getTextScale() const noexcept { return textScale; }

    float xForHz (float hz) const;
    float yForDb (float db) const;

    juce::Rectangle<int> getPlotArea() const noexcept { return plotArea; }
    juce::Rectangle<int> getGrArea() const noexcept { return grArea; }
    const Spectrum& getBassSpectrum() const noexcept { return bassDb; }
    const Spectrum& getKickSpectrum() const noexcept { return kickDb; }

    static constexpr int timerIntervalMs = 22;

private:
    void timerCallback() override;

    juce::RectangleList<float> layoutGrid() const;
    void drawSpectrum (juce::Graphics& g);
    void drawSpectrumLane (juce::Graphics& g);
    void drawDuckLane (juce::Graphics& g);

    float focusHz() const;
    float thresholdDb() const;
    float focusX() const { return xForHz (focusHz()); }
    void setParameter (juce::RangedAudioParameter* param, float value);

    SorvilAudioProcessor& processor;
    const std::atomic<float>* focusValue;
    const std::atomic<float>* thresholdValue;
    juce::RangedAudioParameter* focusParam;
    juce::RangedAudioParameter* thresholdParam;

    FftAnalyser analyser;
    Spectrum bassDb = silentSpectrum();
    Spectrum kickDb = silentSpectrum();
    GainReductionHistory grHistory {};
    std::vector<float> bassCurve;
    std::vector<float> kickCurve;
    std::vector<float> smoothScratch;
    juce::Rectangle<int> plotArea;
    juce::Rectangle<int> grArea;
    bool draggingFocus = false;
    float textScale = 1.0f;
    juce::RectangleList<float> gridDashes; // laid out once per size
    ParameterDrag drag; // one gesture from press to release

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeroVisualizer)
};
} // namespace sorvil::ui
