/*
 * Builds the plug-in window and places its controls. The constructor creates one knob, attachment
 * and value label for each row of the layout's knob table. It attaches the two toggles and the
 * lookahead slider, wires the invisible click zones and the shared popup callback, and installs
 * the default message-box hooks. It then crops the canvas, sets the size and starts the timer.
 * Every control keeps its rectangle in design units, and resized maps each one onto the window
 * through toScreen. The destructor unhooks the MIDI-learn callback and closes open menus before
 * the members go.
 */
#include "PluginEditor.h"

namespace
{
// A name missing from the skin gives a null strip, and the knob then paints nothing.
const sorvil::skin::FilmstripImage* findKnobStrip (const sorvil::skin::SkinCache& skin, const char* name)
{
    const auto it = skin.knobs.find (name);
    return it != skin.knobs.end() ? &it->second : nullptr;
}
} // namespace

SorvilAudioProcessorEditor::SorvilAudioProcessorEditor (SorvilAudioProcessor& p)
    : AudioProcessorEditor (p), processor (p), visualizer (p)
{
    auto& skin = processor.skin;
    auto& apvts = processor.apvts;

    addAndMakeVisible (visualizer);

    for (const auto& row : sorvil::layout::knobTable)
    {
        // Each KnobCtl lives behind a unique_ptr, so its address stays fixed as the vector grows.
        // The label callback captures &label and relies on this.
        auto ctl = std::make_unique<KnobCtl>();
        ctl->knob.setStrip (findKnobStrip (skin, row.stripName));
        ctl->bounds = row.bounds;
        ctl->knob.paramId = row.paramId;
        addAndMakeVisible (ctl->knob);
        ctl->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, row.paramId,
                                                                                                  ctl->knob);
        auto& label = ctl->valueLabel;
        styleValueLabel (label);
        // The row's ID is copied into a juce::String inside the lambda, so a typed value always
        // goes to this row's parameter.
        label.onTextChange = [this, &label, id = juce::String (row.paramId)] { applyTypedValue (id, label); };
        addAndMakeVisible (label);
        knobCtls.push_back (std::move (ctl));
    }

    autoGainToggle.setStrip (&skin.toggleBypass);
    listenToggle.setStrip (&skin.toggleListen);
    addAndMakeVisible (autoGainToggle);
    addAndMakeVisible (listenToggle);
    autoGainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        apvts, sorvil::ids::autoGain, autoGainToggle);
    listenAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        apvts, sorvil::ids::listen, listenToggle);
    // The toggles pass paramId to the popup callback, so the MIDI menu knows which parameter was
    // clicked.
    autoGainToggle.paramId = sorvil::ids::autoGain;
    listenToggle.paramId = sorvil::ids::listen;

    lookaheadSlider.setStrip (&skin.slider);
    lookaheadSlider.paramId = sorvil::ids::lookahead;
    addAndMakeVisible (lookaheadSlider);
    lookaheadAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        apvts, sorvil::ids::lookahead, lookaheadSlider);

    styleValueLabel (lookaheadLabel);
    lookaheadLabel.onTextChange = [this] { applyTypedValue (sorvil::ids::lookahead, lookaheadLabel); };
    addAndMakeVisible (lookaheadLabel);

    // Each zone is paired with its click action here; the loop gives every zone the hand cursor,
    // the action and a place among the children.
    const std::pair<HitButton*, std::function<void()>> zones[] = {
        { &powerZone, [this] { togglePower(); } },
        { &menuZone, [this] { showBurgerMenu(); } },
        { &saveZone, [this] { savePresetDialog(); } },
        { &presetZone, [this] { showPresetDropdown(); } },
        { &prevZone, [this] { stepFactoryPreset (-1); } },
        { &nextZone, [this] { stepFactoryPreset (+1); } },
        { &characterZone, [this] { showCharacterMenu(); } },
    };
    for (const auto& [zone, onClick] : zones)
    {
        zone->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        zone->onClick = onClick;
        addAndMakeVisible (zone);
    }

    // One popup callback serves every control; each control calls it with its own paramId.
    const auto popup = [this] (const juce::String& paramId) { showMidiMenu (paramId); };
    for (auto& ctl : knobCtls)
        ctl->knob.onPopupMenu = popup;
    autoGainToggle.onPopupMenu = popup;
    listenToggle.onPopupMenu = popup;
    lookaheadSlider.onPopupMenu = popup;

    // The editor is captured through a SafePointer, so a box raised after the editor is gone has
    // no associated component. Only a callback result of 1 reaches answer as true; any other
    // result answers false.
    askToReplace = [safe = SafePointer<SorvilAudioProcessorEditor> (this)] (const juce::String& question,
                                                                           std::function<void (bool)> answer)
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                          .withTitle ("Replace preset?")
                                          .withMessage (question)
                                          .withButton ("Replace")
                                          .withButton ("Cancel")
                                          .withAssociatedComponent (safe.getComponent()),
                                      [answer] (int button) { answer (button == 1); });
    };
    tellUser = [safe = SafePointer<SorvilAudioProcessorEditor> (this)] (const juce::String& message)
    {
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle ("Preset not saved")
                                          .withMessage (message)
                                          .withButton ("OK")
                                          .withAssociatedComponent (safe.getComponent()),
                                      nullptr);
    };

    // The artwork covers every pixel: nothing behind the editor needs painting.
    setOpaque (true);
    // The canvas is cropped before the sizing call, so any resize from that call already maps from
    // the cropped canvas.
    cropDesignCanvas();
    setResizable (true, true);
    setWantsKeyboardFocus (true);
    applySizeLimitsAndInitialSize();
    // 33 ms gives roughly 30 timer ticks per second.
    startTimer (timerIntervalMs);
}

SorvilAudioProcessorEditor::~SorvilAudioProcessorEditor()
{
    // The manager's timer must not call into an editor that is going away.
    processor.midiLearn.onStateChange = {};

    // An open menu draws with menuLAF: close it before the look goes.
    if (openMenus > 0)
        juce::PopupMenu::dismissAllActiveMenus();
}

// Subtracts the cropped canvas origin, then scales each axis by window size over canvas size;
// width and height are only scaled. For a canvas starting at x 35 and 930 wide in a 465-pixel
// window, sx is 0.5, so design x 135 lands at 50.
juce::Rectangle<int> SorvilAudioProcessorEditor::toScreen (juce::Rectangle<int> r) const
{
    const auto& d = designCanvas;
    const auto sx = (float) getWidth() / (float) d.getWidth();
    const auto sy = (float) getHeight() / (float) d.getHeight();

    return { juce::roundToInt ((float) (r.getX() - d.getX()) * sx), juce::roundToInt ((float) (r.getY() - d.getY()) * sy),
             juce::roundToInt ((float) r.getWidth() * sx), juce::roundToInt ((float) r.getHeight() * sy) };
}

void SorvilAudioProcessorEditor::resized()
{
    // The label text is 1.35% of the window height, with a floor of 8: at 820 pixels high it is
    // about 11.1.
    const auto labelFont = juce::Font (juce::jmax ((float) getHeight() * 0.0135f, 8.0f));

    // Text scales against the initial height, so a window 1640 high draws visualizer text at twice
    // its size.
    visualizer.setTextScale ((float) getHeight() / (float) initialHeight);
    visualizer.setBounds (toScreen (visualizerRect));

    for (auto& ctl : knobCtls)
    {
        ctl->knob.setBounds (toScreen (ctl->bounds));
        ctl->valueLabel.setBounds (toScreen (sorvil::layout::knobLabelRect (ctl->bounds)));
        ctl->valueLabel.setFont (labelFont);
    }

    autoGainToggle.setBounds (toScreen (autoGainRect));
    listenToggle.setBounds (toScreen (listenRect));
    characterZone.setBounds (toScreen (characterRect));
    lookaheadSlider.setBounds (toScreen (lookaheadRect));
    lookaheadLabel.setBounds (toScreen (sorvil::layout::sliderLabelRect (lookaheadRect)));
    lookaheadLabel.setFont (labelFont);

    powerZone.setBounds (toScreen (powerZoneRect));
    menuZone.setBounds (toScreen (menuZoneRect));
    saveZone.setBounds (toScreen (saveZoneRect));
    presetZone.setBounds (toScreen (presetBoxRect));
    prevZone.setBounds (toScreen (prevZoneRect));
    nextZone.setBounds (toScreen (nextZoneRect));
}
