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
    const char* id;
    const char* name;
    float start, end, interval;
    float skewCentre; // 0 means linear
    float defaultValue;
    StringFromValue text;
};

juce::NormalisableRange<float> makeRange (const FloatSpec& s)
{
    juce::NormalisableRange<float> range (s.start, s.end, s.interval);
    if (s.skewCentre > 0.0f)
        range.setSkewForCentre (s.skewCentre);
    return range;
}

void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const FloatSpec& s)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { s.id, 1 }, s.name, makeRange (s), s.defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (s.text)));
}

void addBool (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const char* id, const char* name)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, false));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addBool (layout, ids::bypass, "Bypass");
    addFloat (layout, { ids::focus, "Focus", 20.0f, 1200.0f, 1.0f, 120.0f, 100.0f, hzStr });
    addFloat (layout, { ids::depth, "Depth", 0.0f, 24.0f, 0.1f, 0.0f, 6.0f, dbStr });
    addFloat (layout, { ids::threshold, "Threshold", -60.0f, 0.0f, 0.1f, 0.0f, -24.0f, threshStr });
    addFloat (layout, { ids::ratio, "Ratio", 1.0f, 20.0f, 0.1f, 4.0f, 4.0f, ratioStr });
    addFloat (layout, { ids::attack, "Attack", 0.02f, 100.0f, 0.001f, 5.0f, 2.0f, msStr });
    addFloat (layout, { ids::release, "Release", 5.0f, 1000.0f, 0.1f, 140.0f, 140.0f, msStr });
    addFloat (layout, { ids::mix, "Mix", 0.0f, 100.0f, 0.1f, 0.0f, 100.0f, pctStr });
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::character, 1 },
                                                              "Character", characterNames, 1));
    addFloat (layout, { ids::scHpf, "SC HP", 20.0f, 500.0f, 1.0f, 100.0f, 30.0f, hzStr });
    addFloat (layout, { ids::scLpf, "SC LP", 200.0f, 20000.0f, 1.0f, 2000.0f, 1500.0f, hzStr });
    addFloat (layout, { ids::lookahead, "Lookahead", 0.0f, 10.0f, 0.01f, 0.0f, 0.0f, msStr });
    addFloat (layout, { ids::hold, "Hold", 0.0f, 200.0f, 0.1f, 0.0f, 0.0f, msStr });
    addFloat (layout, { ids::knee, "Knee", 0.0f, 24.0f, 0.1f, 0.0f, 6.0f, dbStr });
    addFloat (layout, { ids::stereoLink, "Stereo Link", 0.0f, 100.0f, 1.0f, 0.0f, 100.0f, pctStr });
    addFloat (layout, { ids::input, "Input", -24.0f, 24.0f, 0.1f, 0.0f, 0.0f, dbStr });
    addFloat (layout, { ids::makeup, "Makeup", -12.0f, 12.0f, 0.1f, 0.0f, 0.0f, dbStr });
    addFloat (layout, { ids::output, "Output", -24.0f, 24.0f, 0.1f, 0.0f, 0.0f, dbStr });
    addBool (layout, ids::autoGain, "Auto Gain");
    addBool (layout, ids::listen, "Listen");

    return layout;
}
} // namespace sorvil
