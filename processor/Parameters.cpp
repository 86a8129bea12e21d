#include "Parameters.h"
#include "ValueText.h"

#include <functional>
#include <optional>

namespace sorvil
{
namespace
{
using valueText::Format;

// Text entry, by hosts and by the editor's value labels alike. A text that means
// nothing to the parameter leaves it at its current value, where the framework's
// readers would make 0 of it.
template <typename Base>
class TypedEntryParameter final : public Base
{
public:
    using ReadText = std::function<std::optional<float> (const juce::String&)>;

    template <typename... BaseArgs>
    explicit TypedEntryParameter (ReadText readText, BaseArgs&&... baseArgs)
        : Base (std::forward<BaseArgs> (baseArgs)...), read (std::move (readText))
    {
    }

    float getValueForText (const juce::String& text) const override
    {
        const auto typed = read (text);
        if (! typed.has_value())
            return static_cast<const juce::AudioProcessorParameter*> (this)->getValue();

        const auto& bounds = this->getNormalisableRange();
        return this->convertTo0to1 (juce::jlimit (bounds.start, bounds.end, *typed));
    }

private:
    const ReadText read;
};

// A switch holds exactly off (0) or on (1), whatever a host sets: one that sets
// 0.58 reads back 1, so what a host reads, what is saved and what a restore
// compares against agree (a restore skips a parameter whose value in its own unit
// is unchanged, which would leave an in-between value standing). The framework's
// setValue is private; this hook runs right after it stores a value, and storing
// the exact one runs the hook again, which then finds nothing to do. Any thread;
// never allocates.
class SwitchParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

protected:
    void valueChanged (bool) override
    {
        auto& self = static_cast<juce::AudioProcessorParameter&> (*this);
        const auto value = self.getValue();
        if (value != 0.0f && value != 1.0f)
            self.setValue (value >= 0.5f ? 1.0f : 0.0f); // off below half, as the framework reads it
    }
};

struct FloatSpec
{
    const ParameterLimits& limits;
    const char* name;
    float interval;
    float skewCentre; // 0 means linear
    Format format;
};

juce::NormalisableRange<float> makeRange (const FloatSpec& s)
{
    juce::NormalisableRange<float> range (s.limits.start, s.limits.end, s.interval);
    if (s.skewCentre > 0.0f)
        range.setSkewForCentre (s.skewCentre);
    return range;
}

// The framework hands the text function values already snapped and limited; the
// maximum length is deliberately ignored so hosts always get the whole text.
void addFloat (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const FloatSpec& s)
{
    const auto format = s.format;
    layout.add (std::make_unique<TypedEntryParameter<juce::AudioParameterFloat>> (
        [format] (const juce::String& text) { return valueText::fromText (format, text); },
        juce::ParameterID { s.limits.id, 1 }, s.name, makeRange (s), s.limits.defaultValue,
        juce::AudioParameterFloatAttributes().withStringFromValueFunction (
            [format] (float value, int) { return valueText::toText (format, value); })));
}

void addBool (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const ParameterLimits& l, const char* name)
{
    layout.add (std::make_unique<TypedEntryParameter<SwitchParameter>> (
        [] (const juce::String& text) -> std::optional<float>
        {
            if (const auto on = valueText::switchFromText (text))
                return *on ? 1.0f : 0.0f;
            return std::nullopt;
        },
        juce::ParameterID { l.id, 1 }, name, l.defaultValue > 0.5f));
}

// The choice texts in any letter case.
void addChoice (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const ParameterLimits& l, const char* name,
                const juce::StringArray& choices)
{
    layout.add (std::make_unique<TypedEntryParameter<juce::AudioParameterChoice>> (
        [choices] (const juce::String& text) -> std::optional<float>
        {
            const auto index = choices.indexOf (text.trim(), true);
            return index >= 0 ? std::optional<float> ((float) index) : std::nullopt;
        },
        juce::ParameterID { l.id, 1 }, name, choices, (int) l.defaultValue));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addBool (layout, limits::bypass, "Bypass");
    addFloat (layout, { limits::focus, "Focus", 1.0f, 120.0f, Format::frequency });
    addFloat (layout, { limits::depth, "Depth", 0.1f, 0.0f, Format::decibels });
    addFloat (layout, { limits::threshold, "Threshold", 0.1f, 0.0f, Format::threshold });
    addFloat (layout, { limits::ratio, "Ratio", 0.1f, 4.0f, Format::ratio });
    addFloat (layout, { limits::attack, "Attack", 0.001f, 5.0f, Format::milliseconds });
    addFloat (layout, { limits::release, "Release", 0.1f, 140.0f, Format::milliseconds });
    addFloat (layout, { limits::mix, "Mix", 0.1f, 0.0f, Format::percent });
    addChoice (layout, limits::character, "Character", characterNames);
    addFloat (layout, { limits::scHpf, "SC HP", 1.0f, 100.0f, Format::frequency });
    addFloat (layout, { limits::scLpf, "SC LP", 1.0f, 2000.0f, Format::frequency });
    addFloat (layout, { limits::lookahead, "Lookahead", 0.01f, 0.0f, Format::milliseconds });
    addFloat (layout, { limits::hold, "Hold", 0.1f, 0.0f, Format::milliseconds });
    addFloat (layout, { limits::knee, "Knee", 0.1f, 0.0f, Format::decibels });
    addFloat (layout, { limits::stereoLink, "Stereo Link", 1.0f, 0.0f, Format::percent });
    addFloat (layout, { limits::input, "Input", 0.1f, 0.0f, Format::decibels });
    addFloat (layout, { limits::makeup, "Makeup", 0.1f, 0.0f, Format::decibels });
    addFloat (layout, { limits::output, "Output", 0.1f, 0.0f, Format::decibels });
    addBool (layout, limits::autoGain, "Auto Gain");
    addBool (layout, limits::listen, "Listen");

    return layout;
}
} // namespace sorvil
