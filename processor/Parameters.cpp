#include "Parameters.h"

namespace sorvil
{
namespace
{
// Value texts. The framework hands in values already snapped and limited; the
// maximum length is deliberately ignored so hosts always get the whole text.
juce::String hzStr (float v, int)
{
    if (v >= 1000.0f)
        return juce::String ((double) (v / 1000.0f), 2) + " kHz";
    return juce::String ((double) v) + " Hz";
}

juce::String dbStr (float v, int) { return juce::String ((double) v, 1) + " dB"; }

juce::String threshStr (float v, int)
{
    if (v <= -59.5f)
        return "-inf dB";
    return juce::String ((double) v, 1) + " dB";
}

juce::String ratioStr (float v, int) { return juce::String ((double) v, 1) + ":1"; }

juce::String msStr (float v, int) { return juce::String ((double) v, v < 10.0f ? 2 : 1) + " ms"; }

juce::String pctStr (float v, int) { return juce::String ((double) v) + " %"; }

using StringFromValue = juce::String (*) (float, int);

struct FloatSpec
{
    const ParameterLimits& limits;
    const char* name;
    float interval;
    float skewCentre; // 0 means linear
    StringFromValue text;
};

juce::NormalisableRange<float> makeRange (const FloatSpec& s)
{
    juce::NormalisableRange<float> range (s.limits.start, s.limits.end, s.interval);
    if (s.skewCentre > 0.0f)
        range.setSkewForCentre (s.skewCentre);
    return range;
}

void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const FloatSpec& s)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { s.limits.id, 1 }, s.name, makeRange (s), s.limits.defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (s.text)));
}

void addBool (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const ParameterLimits& l, const char* name)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { l.id, 1 }, name, l.defaultValue > 0.5f));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addBool (layout, limits::bypass, "Bypass");
    addFloat (layout, { limits::focus, "Focus", 1.0f, 120.0f, hzStr });
    addFloat (layout, { limits::depth, "Depth", 0.1f, 0.0f, dbStr });
    addFloat (layout, { limits::threshold, "Threshold", 0.1f, 0.0f, threshStr });
    addFloat (layout, { limits::ratio, "Ratio", 0.1f, 4.0f, ratioStr });
    addFloat (layout, { limits::attack, "Attack", 0.001f, 5.0f, msStr });
    addFloat (layout, { limits::release, "Release", 0.1f, 140.0f, msStr });
    addFloat (layout, { limits::mix, "Mix", 0.1f, 0.0f, pctStr });
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { limits::character.id, 1 }, "Character",
                                                              characterNames, (int) limits::character.defaultValue));
    addFloat (layout, { limits::scHpf, "SC HP", 1.0f, 100.0f, hzStr });
    addFloat (layout, { limits::scLpf, "SC LP", 1.0f, 2000.0f, hzStr });
    addFloat (layout, { limits::lookahead, "Lookahead", 0.01f, 0.0f, msStr });
    addFloat (layout, { limits::hold, "Hold", 0.1f, 0.0f, msStr });
    addFloat (layout, { limits::knee, "Knee", 0.1f, 0.0f, dbStr });
    addFloat (layout, { limits::stereoLink, "Stereo Link", 1.0f, 0.0f, pctStr });
    addFloat (layout, { limits::input, "Input", 0.1f, 0.0f, dbStr });
    addFloat (layout, { limits::makeup, "Makeup", 0.1f, 0.0f, dbStr });
    addFloat (layout, { limits::output, "Output", 0.1f, 0.0f, dbStr });
    addBool (layout, limits::autoGain, "Auto Gain");
    addBool (layout, limits::listen, "Listen");

    return layout;
}
} // namespace sorvil
