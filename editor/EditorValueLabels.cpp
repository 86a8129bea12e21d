// The value labels under the knobs and the lookahead slider, with typed entry.
#include "PluginEditor.h"

#include <cmath>
#include <limits>

namespace
{
// The number the user typed, read as the framework reads a value text.
bool typedNumberIsUsable (const juce::RangedAudioParameter& param, const juce::String& text, float normalised)
{
    if (! std::isfinite (normalised))
        return false;

    const auto typed = text.getFloatValue();

    if (std::isfinite (typed))
        return true;

    // An infinity is taken only where the parameter shows that infinity itself,
    // e.g. "-inf dB" at the bottom of the threshold; "nan" and "inf" elsewhere are
    // not numbers the user can have meant.
    if (std::isnan (typed))
        return false;

    const auto shown = param.getText (normalised, 0).getFloatValue();
    return std::isinf (shown) && std::signbit (shown) == std::signbit (typed);
}
} // namespace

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

    const auto text = label.getText();
    // A "nan" is refused before the parameter's conversion, which asserts on it.
    const auto value = std::isnan (text.getFloatValue()) ? std::numeric_limits<float>::quiet_NaN()
                                                         : param->getValueForText (text);

    if (! typedNumberIsUsable (*param, text, value))
    {
        label.setText (param->getText (param->getValue(), 0), juce::dontSendNotification);
        return;
    }

    // No gesture: a typed value is one change, like a preset.
    param->setValueNotifyingHost (value);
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
