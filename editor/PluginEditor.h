#pragma once

#include "EditorLayout.h"
#include "EditorMenus.h"
#include "skin/FilmstripControls.h"
#include "ui/HeroVisualizer.h"
#include "../processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The plug-in window: a bitmap skin drawn over a 1000 x 1400 design space, cropped
// to its opaque artwork and scaled to the window. Everything here runs on the
// message thread.
class SorvilAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int designWidth = sorvil::layout::designWidth;
    static constexpr int designHeight = sorvil::layout::designHeight;
    static constexpr float cropMargin = 0.035f;
    static constexpr int opaqueAlpha = 9; // lower alphas count as transparent
    static constexpr int minimumWidth = 430;
    static constexpr double maximumWidthFactor = 1.2;
    static constexpr int initialHeight = 820;
    static constexpr int timerIntervalMs = 33;

    explicit SorvilAudioProcessorEditor (SorvilAudioProcessor&);
    ~SorvilAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    // One knob with its attachment and value label; the attachment is declared
    // after the knob so that it goes first.
    struct KnobCtl
    {
        sorvil::skin::FilmstripKnob knob;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        juce::Rectangle<int> bounds; // design units
        juce::Label valueLabel;
    };

    // An invisible click zone over the artwork.
    class HitButton : public juce::Button
    {
    public:
        HitButton() : juce::Button (juce::String()) {}
        void paintButton (juce::Graphics&, bool, bool) override {}
    };

    // The look of every popup menu of the editor.
    class MenuLAF : public juce::LookAndFeel_V4
    {
    public:
        MenuLAF();
    };

private:
    void timerCallback() override;

    // Layout
    juce::Rectangle<int> toScreen (juce::Rectangle<int> designRect) const;
    void cropDesignCanvas();
    void applySizeLimitsAndInitialSize();

    // Value labels
    static void styleValueLabel (juce::Label&);
    void applyTypedValue (const juce::String& paramId, juce::Label& label);
    void refreshValueLabel (juce::Label& label, const juce::String& paramId);

    // Painting
    bool isPowerOn() const;
    bool isAutoGainOn() const;
    const juce::Image& artAtSize (float pixelScale);
    juce::Font presetNameFont() const;
    juce::Rectangle<float> presetNameArea() const;
    void paintPresetName (juce::Graphics&) const;
    void paintCharacterBox (juce::Graphics&) const;
    void paintBanner (juce::Graphics&) const;
    void countBannerDown();

    // Click zones and menus. Menu and dialog results can arrive after the editor
    // is gone: every handler goes through a SafePointer and does nothing then.
    void togglePower();
    void showBurgerMenu();
    void onBurgerMenuResult (int result);
    void showPresetDropdown();
    void onPresetMenuResult (int result, const sorvil::menus::UserPresetFiles& userPresetFiles);
    void stepFactoryPreset (int delta);
    void showCharacterMenu();
    void onCharacterMenuResult (int result);
    void clearAllMappings();
    void showMenu (juce::PopupMenu menu, juce::Component* target,
                   std::function<void (SorvilAudioProcessorEditor&, int)> onResult);
    // The menu's answer: nothing once the editor is gone, nothing for a dismissal.
    std::function<void (int)> guardedMenuHandler (std::function<void (SorvilAudioProcessorEditor&, int)> onResult);

    // Preset file dialogs.
    juce::File presetFolder() const;
    void openPresetDialog (const juce::String& title, int flags,
                           void (SorvilAudioProcessorEditor::*onChosen) (const juce::FileChooser&));
    void savePresetDialog();
    void loadPresetDialog();
    void onSaveChosen (const juce::FileChooser&);
    void onLoadChosen (const juce::FileChooser&);
    void saveChosenFile (const juce::File& chosen);
    void writePreset (const juce::File& target);
    void loadChosenFile (const juce::File& chosen);

    // MIDI learn.
    void showMidiMenu (const juce::String& paramId);
    void onMidiMenuResult (int result, const juce::String& paramId);
    void startLearnFor (const juce::String& paramId);
    void onLearnStateChange();

    friend struct EditorTestAccess;

    SorvilAudioProcessor& processor;
    sorvil::ui::HeroVisualizer visualizer;
    std::vector<std::unique_ptr<KnobCtl>> knobCtls;
    sorvil::skin::FilmstripToggle autoGainToggle;
    sorvil::skin::FilmstripToggle listenToggle;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> autoGainAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> listenAttachment;
    sorvil::skin::FilmstripHSlider lookaheadSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> lookaheadAttachment;
    juce::Label lookaheadLabel;

    // Design rectangles (design units, from the layout table); only designCanvas
    // changes, once, when cropped.
    const juce::Rectangle<int> autoGainRect = sorvil::layout::autoGainRect;
    const juce::Rectangle<int> listenRect = sorvil::layout::listenRect;
    const juce::Rectangle<int> characterRect = sorvil::layout::characterRect;
    const juce::Rectangle<int> lookaheadRect = sorvil::layout::lookaheadRect;
    const juce::Rectangle<int> visualizerRect = sorvil::layout::visualizerRect;
    juce::Rectangle<int> designCanvas { 0, 0, designWidth, designHeight };
    const juce::Rectangle<int> powerLedRect = sorvil::layout::powerLedRect;
    const juce::Rectangle<int> powerZoneRect = sorvil::layout::powerZoneRect;
    const juce::Rectangle<int> menuZoneRect = sorvil::layout::menuZoneRect;
    const juce::Rectangle<int> saveZoneRect = sorvil::layout::saveZoneRect;
    const juce::Rectangle<int> presetBoxRect = sorvil::layout::presetBoxRect;
    const juce::Rectangle<int> prevZoneRect = sorvil::layout::prevZoneRect;
    const juce::Rectangle<int> nextZoneRect = sorvil::layout::nextZoneRect;

    HitButton powerZone;
    HitButton menuZone;
    HitButton saveZone;
    HitButton presetZone;
    HitButton prevZone;
    HitButton nextZone;
    HitButton characterZone;

    bool lastPowerOn = true;
    bool lastAutoGain = false;
    int factoryIndex = 0;
    std::unique_ptr<juce::FileChooser> chooser;
    MenuLAF menuLAF;
    juce::String learnParamId;
    juce::String statusText;
    int statusTicks = 0;

    // How the editor asks before replacing a file and tells of a failed save;
    // asynchronous message boxes by default, replaceable where no one can click.
    std::function<void (const juce::String& question, std::function<void (bool)> answer)> askToReplace;
    std::function<void (const juce::String& message)> tellUser;
    int openMenus = 0; // menus of this editor still on screen

    // The background and the artwork at the window's size; rescaled only when the size changes.
    juce::Image scaledArt;


    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SorvilAudioProcessorEditor)
};
