// The editor's side of MIDI learn: the per-control menu, the banner and Escape.
#include "EditorMenus.h"
#include "MidiLearnEdits.h"
#include "PluginEditor.h"

void SorvilAudioProcessorEditor::showMidiMenu (const juce::String& paramId)
{
    // The lock is held only while reading the mappings and is released before the menu opens; a
    // parameter with no mapping leaves forgetCc at -1, which drops the Forget item.
    auto& midiLearn = processor.midiLearn;
    int forgetCc = -1;
    {
        const juce::ScopedLock lock (midiLearn.stateLock);
        forgetCc = sorvil::learn::firstMappedController (midiLearn.mappings, paramId);
    }

    const auto menu = sorvil::menus::buildMidiMenu (sorvil::learn::displayName (processor.apvts, paramId), forgetCc,
                                                    menuLAF);
    showMenu (menu, nullptr,
              [paramId] (SorvilAudioProcessorEditor& editor, int result) { editor.onMidiMenuResult (result, paramId); });
}

void SorvilAudioProcessorEditor::onMidiMenuResult (int result, const juce::String& paramId)
{
    using namespace sorvil::menus;

    // A dismissed menu (0) or any other id matches no branch and changes nothing.
    if (result == midiLearnItem)
        startLearnFor (paramId);
    else if (result == forgetItem)
        processor.midiLearn.updateMappings ([&] (auto& mappings)
                                            { return sorvil::learn::forgetParameter (mappings, paramId); });
    else if (result == midiClearAllItem)
        clearAllMappings();
}

void SorvilAudioProcessorEditor::startLearnFor (const juce::String& paramId)
{
    // The target stays here until a capture arrives; onLearnStateChange maps the captured
    // controller to it.
    learnParamId = paramId;

    auto& midiLearn = processor.midiLearn;
    // The SafePointer makes a state change arriving after the editor is deleted do nothing.
    midiLearn.onStateChange = [safe = SafePointer<SorvilAudioProcessorEditor> (this)]
    {
        if (safe != nullptr)
            safe->onLearnStateChange();
    };
    midiLearn.startLearn();

    statusText = sorvil::learn::learnBanner (sorvil::learn::displayName (processor.apvts, paramId));
    // Zero ticks marks the learn banner: countBannerDown leaves it alone and paintBanner gives it
    // the learn colour.
    statusTicks = 0;
    repaint();
}

void SorvilAudioProcessorEditor::onLearnStateChange()
{
    auto& midiLearn = processor.midiLearn;

    // A capture is stored only with a target set and a real controller number; setLearnState then
    // re-enters this function through the Mapped branch.
    if (midiLearn.learnState == MidiLearnManager::Captured && learnParamId.isNotEmpty()
        && midiLearn.lastLearnedCc >= 0)
    {
        const int cc = midiLearn.lastLearnedCc;
        const int channel = midiLearn.lastLearnedChannel;
        const auto paramId = learnParamId;
        midiLearn.updateMappings ([&] (auto& mappings)
                                  {
                                      sorvil::learn::storeLearnedMapping (mappings, cc, channel, paramId);
                                      return true;
                                  });
        midiLearn.lastLearnedParam = paramId;
        midiLearn.setLearnState (MidiLearnManager::Mapped); // runs the confirmation below
    }
    else if (midiLearn.learnState == MidiLearnManager::Mapped)
    {
        statusText = sorvil::learn::confirmationBanner (
            sorvil::learn::displayName (processor.apvts, midiLearn.lastLearnedParam), midiLearn.lastLearnedCc,
            midiLearn.lastLearnedChannel);
        // Starts the countdown; when it runs out, countBannerDown clears the banner and cancels
        // learn.
        statusTicks = sorvil::learn::confirmationTicks;
        learnParamId.clear();
    }

    repaint();
}

bool SorvilAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Escape with any of these held is not treated as a cancel.
    const auto anyModifier = juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier
                             | juce::ModifierKeys::altModifier | juce::ModifierKeys::commandModifier;

    auto& midiLearn = processor.midiLearn;
    // Returning false leaves the key to other handlers, so Escape outside learning keeps its usual
    // meaning.
    if (key.getKeyCode() != juce::KeyPress::escapeKey || key.getModifiers().testFlags (anyModifier)
        || midiLearn.learnState == MidiLearnManager::Idle)
        return false;

    midiLearn.cancelLearn();
    statusText.clear();
    learnParamId.clear();
    repaint();
    return true;
}
