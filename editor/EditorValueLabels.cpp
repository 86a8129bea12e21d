// The value labels under the knobs and the lookahead slider, with typed entry.
#include "PluginEditor.h"
#include "processor/ParameterGestures.h"

void SorvilAudioProcessorEditor::styleValueLabel (juce::Label& label)
{
    label.setJustificationType (juce::Justification::centred);
    label.setEditable (false, true, false);
    label.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    label.setColour (juce::Label::textColourId, juce::Colour (0xFF3A3A3A));
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    label.setColour (juce::Label::outlineColourId, juce::Colour (0x00000000));
    label.setColour (juce::Label::textWhenEditingColourId, juce::Colour (0xFF000000));
    label.setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (0xFFFFFFFF));
}

void SorvilAudioProcessorEditor::applyTypedValue (const juce::String& paramId, juce::Label& label)
{
    auto* param = processor.apvts.getParameter (paramId);

    if (param == nullptr)
        return;

    // A text that means nothing to the parameter reads as its current value.
    if (! sorvil::setWithGesture (*param, param->getValueForText (label.getText())))
        label.setText (param->getCurrentValueAsText(), juce::dontSendNotification);
}

void SorvilAudioProcessorEditor::refreshValueLabel (juce::Label& label, const juce::String& paramId)
{
    if (label.isBeingEdited())
        return;

    if (auto* param = processor.apvts.getParameter (paramId))
    {
        const auto text = param->getText (param->getValue(), 0);

        if (label.getText() != text)
            label.setText (text, juce::dontSendNotification);
    }
}
