/*
 * Gives tests a static way into SorvilAudioProcessorEditor's private members: each function
 * forwards to one private handler or returns one private field or control. A test can press power,
 * answer the burger, preset, character and MIDI menus, step factory presets, hand over chosen
 * files and fire the timer by hand. It can then read back the preset index, status text, status
 * tick count and MIDI learn target. The two hook setters replace the editor's askToReplace and
 * tellUser callbacks, so a test can answer confirmations and capture messages without opening
 * dialogs.
 */
#pragma once

#include "editor/PluginEditor.h"

// Reaches the editor's private handlers, as the framework's clicks, menus,
// dialogs and timer would.
struct EditorTestAccess
{
    using Editor = SorvilAudioProcessorEditor;

    static void togglePower (Editor& e) { e.togglePower(); }
    static void burgerResult (Editor& e, int r) { e.onBurgerMenuResult (r); }
    static void presetResult (Editor& e, int r, const sorvil::menus::UserPresetFiles& files = {}) { e.onPresetMenuResult (r, files); }
    static void step (Editor& e, int delta) { e.stepFactoryPreset (delta); }
    static void characterResult (Editor& e, int r) { e.onCharacterMenuResult (r); }
    static void midiResult (Editor& e, int r, const juce::String& id) { e.onMidiMenuResult (r, id); }
    static void saveChosen (Editor& e, const juce::File& f) { e.saveChosenFile (f); }
    static void loadChosen (Editor& e, const juce::File& f) { e.loadChosenFile (f); }
    static void tick (Editor& e) { e.timerCallback(); }
    static int factoryIndex (const Editor& e) { return e.factoryIndex; }
    static const juce::String& statusText (const Editor& e) { return e.statusText; }
    static int statusTicks (const Editor& e) { return e.statusTicks; }
    static const juce::String& learnParamId (const Editor& e) { return e.learnParamId; }
    static juce::Font presetNameFont (const Editor& e) { return e.presetNameFont(); }
    static juce::Rectangle<float> presetNameArea (const Editor& e) { return e.presetNameArea(); }
    static sorvil::ui::HeroVisualizer& visualizer (Editor& e) { return e.visualizer; }
    static juce::Button& listenSwitch (Editor& e) { return e.listenToggle; }

    // The value label of a knob or of the lookahead slider.
    static juce::Label* valueLabel (Editor& e, const juce::String& paramId)
    {
        // Knob controls are searched first by parameter id. Only when none matches does the
        // lookahead id map to the lookahead label, and any other id gives nullptr.
        for (auto& ctl : e.knobCtls)
            if (ctl->knob.paramId == paramId)
                return &ctl->valueLabel;
        return paramId == sorvil::ids::lookahead ? &e.lookaheadLabel : nullptr;
    }

    static void onAskToReplace (Editor& e, std::function<void (const juce::String&, std::function<void (bool)>)> f)
    {
        // The installed function gets the question and a callback taking the answer, so a test can
        // reply at once or hold the callback and answer later.
        e.askToReplace = std::move (f);
    }
    static void onTellUser (Editor& e, std::function<void (const juce::String&)> f) { e.tellUser = std::move (f); }

    // The handler a menu of this editor answers through.
    static std::function<void (int)> menuHandler (Editor& e, std::function<void (Editor&, int)> onResult)
    {
        // Returns the editor's own wrapper around onResult, so a test goes through whatever
        // guardedMenuHandler adds instead of calling the result handler directly.
        return e.guardedMenuHandler (std::move (onResult));
    }
};
