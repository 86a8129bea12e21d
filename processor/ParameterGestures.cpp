/*
 * Wraps user changes in host change gestures: setWithGesture sends one bracketed value unless the
 * parameter already holds it, and ParameterDrag keeps one gesture open while values for the same
 * parameter repeat.
 */
#include "ParameterGestures.h"

namespace sorvil
{
namespace
{
// Compared as the parameter would hold it: snapped to its steps and limited.
bool holds (const juce::RangedAudioParameter& param, float normalised)
{
    // Comparing in the parameter's own unit treats two normalised values that snap to one step as
    // equal.
    return param.convertFrom0to1 (normalised) == param.convertFrom0to1 (param.getValue());
}
} // namespace

bool setWithGesture (juce::RangedAudioParameter& param, float normalised)
{
    if (holds (param, normalised))
        return false;

    param.beginChangeGesture();
    param.setValueNotifyingHost (normalised);
    param.endChangeGesture();
    return true;
}

void ParameterDrag::set (juce::RangedAudioParameter& param, float normalised)
{
    if (active != &param)
    {
        end();
        active = &param;
        param.beginChangeGesture();
    }
    param.setValueNotifyingHost (normalised);
}

void ParameterDrag::end()
{
    if (active != nullptr)
        std::exchange (active, nullptr)->endChangeGesture();
}
} // namespace sorvil
