#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Parameter changes that a user makes, sent to the host inside change gestures, so
// that hosts in touch or latch automation modes record them. Message thread.
namespace sorvil
{
// One change as one gesture. Returns false and sends nothing when the parameter
// already holds the value.
bool setWithGesture (juce::RangedAudioParameter& param, float normalised);

// The values of one drag, all inside one gesture: it begins with the first value
// and ends with end(), with a value for another parameter, or with the drag itself.
class ParameterDrag
{
public:
    ParameterDrag() = default;
    ~ParameterDrag() { end(); }

    void set (juce::RangedAudioParameter& param, float normalised);
    void end();

private:
    juce::RangedAudioParameter* active = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ParameterDrag)
};
} // namespace sorvil
