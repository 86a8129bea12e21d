/*
 * Checks the processor's twenty parameters: their ids, names and order; their ranges with
 * intervals and skews; their defaults; the text each value shows and the value each typed text
 * reads as; and how the switches hold. The fixture builds one processor per test and looks
 * parameters up by id in its value tree state. textFor and valueForText pass values through each
 * parameter's own normalisation, so every row can be written in Hz, dB, ms or %. Ranges are
 * compared with the shared limits table, which findLimits searches by id, and the last test calls
 * sanitise on those limits directly.
 */
#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/AllocationCounter.h"

#include <cmath>
#include <limits>
#include <optional>

namespace
{
struct Fixture : ::testing::Test
{
    SorvilAudioProcessor processor;

    juce::RangedAudioParameter& param (const char* id)
    {
        // Looks the parameter up by id and records a failure naming the id when the state has no
        // such parameter.
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // The text the host shows for a value in the parameter's own unit.
    juce::String textFor (const char* id, float value, int maxLength = 1024)
    {
        auto& p = param (id);
        // getText takes a normalised value, so the value is converted to 0..1 first; maxLength is
        // passed through unchanged.
        return p.getText (p.convertTo0to1 (value), maxLength);
    }

    // What typed text becomes, in the parameter's own unit.
    float valueForText (const char* id, const juce::String& text)
    {
        auto& p = param (id);
        // getValueForText answers in 0..1, so the result is converted back into the parameter's
        // unit.
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};

using Parameters = Fixture;

const sorvil::ParameterLimits* findLimits (const char* id)
{
    // Linear search of the limits table by id; returns nullptr when no entry has that id.
    for (const auto* l : sorvil::limits::all)
        if (juce::String (l->id) == id)
            return l;
    return nullptr;
}
} // namespace

TEST_F (Parameters, TwentyInCreationOrderWithDisplayNames)
{
    const char* names[] = { "Bypass", "Focus", "Depth", "Threshold", "Ratio", "Attack", "Release",
                            "Mix", "Character", "SC HP", "SC LP", "Lookahead", "Hold", "Knee",
                            "Stereo Link", "Input", "Makeup", "Output", "Auto Gain", "Listen" };
    const auto& params = processor.getParameters();
    // The count and order come from the ids table, and names lists the expected display names in
    // that same creation order.
    ASSERT_EQ (params.size(), sorvil::ids::numParameters);
    for (int i = 0; i < params.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), sorvil::ids::all[i]);
        EXPECT_EQ (p->getName (100), names[i]);
        EXPECT_EQ (p->getLabel(), "") << "the unit is part of the value text";
        EXPECT_TRUE (p->isAutomatable());
        EXPECT_FALSE (p->isMetaParameter());
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_LT (std::strlen (sorvil::ids::all[i]), 32u);
    }
}

TEST_F (Parameters, KindsRangesIntervalsAndDefaultsMatchTheSharedLimits)
{
    struct Row { const char* id; float interval; };
    // The sixteen float parameters with their step sizes; the three switches and the character
    // choice are checked below.
    const Row rows[] = { { "focus", 1.0f }, { "depth", 0.1f }, { "threshold", 0.1f }, { "ratio", 0.1f },
                         { "attack", 0.001f }, { "release", 0.1f }, { "mix", 0.1f }, { "sc_hpf", 1.0f },
                         { "sc_lpf", 1.0f }, { "lookahead", 0.01f }, { "hold", 0.1f }, { "knee", 0.1f },
                         { "stereo_link", 1.0f }, { "input", 0.1f }, { "makeup", 0.1f }, { "output", 0.1f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (&param (row.id));
        ASSERT_NE (p, nullptr);
        const auto& range = p->getNormalisableRange();
        const auto* limits = findLimits (row.id);
        ASSERT_NE (limits, nullptr);
        EXPECT_EQ (range.start, limits->start);
        EXPECT_EQ (range.end, limits->end);
        EXPECT_EQ (range.interval, row.interval);
        EXPECT_FALSE (range.symmetricSkew);
        // get() already equals the limit's default, and the normalised default converts back to
        // it, so the default lies on the interval grid.
        EXPECT_FLOAT_EQ (p->get(), limits->defaultValue); // snapped to the interval from the start
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (p)->getDefaultValue()), limits->defaultValue);
    }

    for (const char* id : { "bypass", "auto_gain", "listen" })
    {
        auto* b = dynamic_cast<juce::AudioParameterBool*> (&param (id));
        ASSERT_NE (b, nullptr) << id;
        EXPECT_FALSE (b->get());
    }

    auto* character = dynamic_cast<juce::AudioParameterChoice*> (&param ("character"));
    ASSERT_NE (character, nullptr);
    EXPECT_EQ (character->choices, (juce::StringArray { "Clean", "Opto", "FET" }));
    // Index 1 of Clean, Opto and FET makes Opto the default, which matches the default text shown
    // below.
    EXPECT_EQ (character->getIndex(), 1);
}

TEST_F (Parameters, SkewedRangesPutTheirCentreAtHalfway)
{
    struct Row { const char* id; float centre; float skew; };
    // JUCE maps a value v to ((v - start) / (end - start))^skew. For focus, with range 20 to 1200
    // and centre 120, (100 / 1180)^0.2808 = 0.0847^0.2808 ≈ 0.5, so 120 Hz sits halfway.
    const Row rows[] = { { "focus", 120.0f, 0.2808425f }, { "ratio", 4.0f, 0.3755213f },
                         { "attack", 5.0f, 0.2310845f }, { "release", 140.0f, 0.3470129f },
                         { "sc_hpf", 100.0f, 0.3868528f }, { "sc_lpf", 2000.0f, 0.2890648f } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto& p = param (row.id);
        EXPECT_NEAR (p.convertTo0to1 (row.centre), 0.5f, 1.0e-6f);
        EXPECT_NEAR (p.getNormalisableRange().skew, row.skew, 5.0e-7f);
    }
    // The remaining ten float parameters are linear, with a skew of exactly 1.
    for (const char* linear : { "depth", "threshold", "mix", "lookahead", "hold", "knee", "stereo_link", "input", "makeup", "output" })
        EXPECT_EQ (param (linear).getNormalisableRange().skew, 1.0f) << linear;
}

TEST_F (Parameters, FreshProcessorShowsEveryDefaultText)
{
    // The current text of each of the twenty parameters on a fresh processor; the switches read
    // Off.
    const std::pair<const char*, const char*> expected[] = {
        { "bypass", "Off" },        { "focus", "100 Hz" },     { "depth", "6.0 dB" },      { "threshold", "-24.0 dB" },
        { "ratio", "4.0:1" },       { "attack", "2.00 ms" },   { "release", "140.0 ms" },  { "mix", "100 %" },
        { "character", "Opto" },    { "sc_hpf", "30 Hz" },     { "sc_lpf", "1.50 kHz" },   { "lookahead", "0.00 ms" },
        { "hold", "0.00 ms" },      { "knee", "6.0 dB" },      { "stereo_link", "100 %" }, { "input", "0.0 dB" },
        { "makeup", "0.0 dB" },     { "output", "0.0 dB" },    { "auto_gain", "Off" },     { "listen", "Off" }
    };
    for (const auto& [id, text] : expected)
        EXPECT_EQ (param (id).getCurrentValueAsText(), text) << id;
}

TEST_F (Parameters, ValueTexts)
{
    struct Row { const char* id; float value; const char* text; };
    // Whole-number percentages print without a decimal (100 %, 0 %), while fractional ones keep
    // one decimal (55.5 %).
    const Row rows[] = {
        // Hz switches to kHz exactly at 1000; 1995..1999 round up to the 2000 text.
        { "focus", 100.0f, "100 Hz" }, { "focus", 999.0f, "999 Hz" }, { "focus", 1000.0f, "1.00 kHz" },
        { "sc_lpf", 1500.0f, "1.50 kHz" }, { "sc_lpf", 1995.0f, "2.00 kHz" }, { "sc_lpf", 1999.0f, "2.00 kHz" },
        { "sc_lpf", 20000.0f, "20.00 kHz" }, { "sc_hpf", 55.0f, "55 Hz" },
        { "depth", 6.0f, "6.0 dB" }, { "input", -24.0f, "-24.0 dB" }, { "makeup", 0.0f, "0.0 dB" },
        // The six lowest threshold steps read as -inf.
        { "threshold", -60.0f, "-inf dB" }, { "threshold", -59.7f, "-inf dB" }, { "threshold", -59.5f, "-inf dB" },
        { "threshold", -59.4f, "-59.4 dB" }, { "threshold", -24.0f, "-24.0 dB" }, { "threshold", 0.0f, "0.0 dB" },
        { "ratio", 1.0f, "1.0:1" }, { "ratio", 4.0f, "4.0:1" }, { "ratio", 20.0f, "20.0:1" },
        // Milliseconds switch on the value, not on the printed text.
        { "lookahead", 0.0f, "0.00 ms" }, { "attack", 2.0f, "2.00 ms" }, { "lookahead", 9.99f, "9.99 ms" },
        { "lookahead", 10.0f, "10.0 ms" }, { "release", 140.0f, "140.0 ms" }, { "attack", 9.996f, "10.00 ms" },
        { "attack", 9.999f, "10.00 ms" }, { "attack", 1.234f, "1.23 ms" },
        { "mix", 100.0f, "100 %" }, { "mix", 55.5f, "55.5 %" }, { "mix", 33.3f, "33.3 %" }, { "stereo_link", 0.0f, "0 %" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (textFor (row.id, row.value), row.text) << row.id << " " << row.value;
}

TEST_F (Parameters, MaximumTextLengthIsIgnored)
{
    // Limits of 4 and 2 characters would cut these texts, yet the full text comes back.
    EXPECT_EQ (textFor ("sc_lpf", 1500.0f, 4), "1.50 kHz");
    EXPECT_EQ (textFor ("threshold", -60.0f, 2), "-inf dB");
}

// Typed text, as a host's text entry and the editor's value labels pass it: the
// number in the unit the parameter shows, "k" for thousands of Hz; a text with no
// such number leaves the value where it was.
TEST_F (Parameters, TypedTextReadsItsNumberAndUnit)
{
    // An empty optional marks a row whose text must leave the value where it was.
    const std::optional<float> unchanged;
    struct Row { const char* id; const char* text; std::optional<float> value; };
    const Row rows[] = {
        { "sc_lpf", "1500", 1500.0f },        { "sc_lpf", "1.5 kHz", 1500.0f },   { "sc_lpf", "2 kHz", 2000.0f },
        { "sc_lpf", "2kHz", 2000.0f },        { "sc_lpf", "2 k", 2000.0f },       { "sc_lpf", "2K", 2000.0f },
        { "sc_lpf", "2 KHZ", 2000.0f },       { "sc_lpf", "25 kHz", 20000.0f },   // limited to the range
        { "focus", "1.1 kHz", 1100.0f },      { "focus", "1.5 kHz", 1200.0f },    { "focus", ".5k", 500.0f },
        { "focus", "250 Hz", 250.0f },        { "focus", " 250hz ", 250.0f },     { "focus", "+250", 250.0f },
        { "threshold", "-30.04", -30.0f },    // snapped to the interval
        { "threshold", "-10.5dB", -10.5f },   { "threshold", "-10.5 db", -10.5f },
        { "threshold", "-inf dB", -60.0f },   { "threshold", "-INF", -60.0f },     { "threshold", "-70 dB", -60.0f },
        { "ratio", "8:1", 8.0f },             { "ratio", "8 :1", 8.0f },          { "ratio", "8", 8.0f },
        { "attack", "0.5ms", 0.5f },          { "attack", "0.5 MS", 0.5f },        { "lookahead", "5", 5.0f },
        { "mix", "55.5 %", 55.5f },           { "mix", "55.5%", 55.5f },           { "stereo_link", "60%", 60.0f },
        { "bypass", "Off", 0.0f },            { "bypass", " yes ", 1.0f },         { "bypass", "FALSE", 0.0f },
        { "listen", "0", 0.0f },              { "character", "FET", 2.0f },        { "character", " clean ", 0.0f },
        // No number (or no word) the parameter reads.
        { "ratio", "abc", unchanged },        { "ratio", "8:2", unchanged },       { "focus", "", unchanged },
        { "focus", "Hz", unchanged },         { "focus", "nan", unchanged },       { "focus", "inf", unchanged },
        { "focus", "-inf", unchanged },       { "threshold", "inf", unchanged },   { "threshold", "NaN dB", unchanged },
        { "depth", "3 ms", unchanged },       { "focus", "1,5 kHz", unchanged },   { "focus", "1e3", unchanged },
        { "bypass", "abc", unchanged },       { "auto_gain", "", unchanged },      { "character", "abc", unchanged },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.id) + " <- '" + row.text + "'");
        auto& p = param (row.id);
        // Snapping 0.63 through the range gives a value the parameter holds exactly, so before is
        // what an unchanged read returns.
        p.setValue (p.convertTo0to1 (p.convertFrom0to1 (0.63f))); // neither a default nor 0
        const auto before = p.convertFrom0to1 (p.getValue());

        // Rows that read their text must match within 0.001. For example, "1.5 kHz" on focus is
        // limited to its 1200 end, "-70 dB" gives threshold's floor of -60, and "8:2" is not read
        // as a ratio.
        EXPECT_NEAR (valueForText (row.id, row.text), row.value.value_or (before), 1.0e-3f);
    }
}

// Every text a parameter shows reads back to a value that shows the same text,
// within the rounding of that text (half its last digit; "-inf dB" covers the
// threshold's lowest half decibel).
TEST_F (Parameters, EveryShownTextReadsBackToItsValue)
{
    // Half a unit of the text's last printed digit, times 1000 for kHz. "1.50 kHz" has two
    // decimals, giving 0.5 × 0.01 × 1000 = 5 Hz; "100 %" has none, giving 0.5; a text with no
    // leading number gets nothing extra.
    const auto roundingOf = [] (const juce::String& text)
    {
        if (text.startsWith ("-inf"))
            return 0.5f;
        // The leading run of sign, digit and point characters is the printed number.
        const auto number = text.initialSectionContainingOnly ("+-0123456789.");
        const auto point = number.indexOfChar ('.');
        const auto decimals = point < 0 ? 0 : number.length() - point - 1;
        return (number.isEmpty() ? 0.0f : 0.5f) * std::pow (10.0f, (float) -decimals)
               * (text.endsWith ("kHz") ? 1000.0f : 1.0f);
    };

    constexpr int samplesPerParameter = 2000;
    for (auto* p : processor.getParameters())
    {
        auto& parameter = dynamic_cast<juce::RangedAudioParameter&> (*p);
        SCOPED_TRACE (parameter.paramID);
        // 2001 samples per parameter, from 0 to 1 inclusive; convertFrom0to1 snaps each one to a
        // value the parameter can hold.
        for (int i = 0; i <= samplesPerParameter; ++i)
        {
            const auto value = parameter.convertFrom0to1 ((float) i / samplesPerParameter); // one it can hold
            const auto normalised = parameter.convertTo0to1 (value);
            const auto text = parameter.getText (normalised, 0);

            // Held far away, so that a text read as "unchanged" shows.
            parameter.setValue (normalised < 0.5f ? 1.0f : 0.0f);
            const auto readBack = parameter.convertFrom0to1 (parameter.getValueForText (text));

            // The text must read back to a value that shows the identical text. The nearness check
            // then allows the text's rounding plus a small relative and absolute float slack.
            ASSERT_EQ (parameter.getText (parameter.convertTo0to1 (readBack), 0), text) << value;
            ASSERT_NEAR (readBack, value, roundingOf (text) + 1.0e-4f * std::abs (value) + 1.0e-5f) << text;
        }
    }
}

// A switch holds exactly off or on, whatever a host sets, as a parameter with one
// step should; hosts set values from their audio threads too.
TEST_F (Parameters, SwitchesHoldExactlyOffOrOn)
{
    // Values of 0.5 and above hold on; values below 0.5, negative values and NaN hold off. 1.7
    // lies past the range and still reads as on.
    const std::pair<float, float> cases[] = { { 0.58f, 1.0f }, { 0.5f, 1.0f }, { 0.975f, 1.0f }, { 1.7f, 1.0f },
                                              { 0.4999f, 0.0f }, { 0.02f, 0.0f }, { -0.3f, 0.0f },
                                              { std::numeric_limits<float>::quiet_NaN(), 0.0f } };
    for (const char* id : { "bypass", "auto_gain", "listen" })
    {
        auto& p = param (id);
        for (const auto& [set, held] : cases)
        {
            SCOPED_TRACE (juce::String (id) + " set to " + juce::String (set));
            {
                // The counter records allocations only while it lives, so the zero covers just
                // this setValue.
                sorvil::test::AllocationCounter counter;
                p.setValue (set);
                EXPECT_EQ (counter.count(), 0u);
            }
            EXPECT_EQ (p.getValue(), held);
            EXPECT_EQ (dynamic_cast<juce::AudioParameterBool&> (p).get(), held == 1.0f);

            // Setting the opposite value first makes the next set a real change, so the held value
            // is also checked after a notified change, including the atomic raw value.
            p.setValueNotifyingHost (1.0f - held);
            p.setValueNotifyingHost (set);
            EXPECT_EQ (p.getValue(), held);
            EXPECT_EQ (processor.apvts.getRawParameterValue (id)->load(), held) << "what the audio thread reads";
        }
    }
}

TEST (ParameterLimits, SanitiseKeepsValuesFiniteAndInRange)
{
    const auto& focus = sorvil::limits::focus;
    // NaN and both infinities give the focus default of 100. Finite values past either end clamp
    // to 20 or 1200, and 440, inside the range, is returned as it is.
    EXPECT_EQ (sorvil::sanitise (focus, std::numeric_limits<float>::quiet_NaN()), 100.0f);
    EXPECT_EQ (sorvil::sanitise (focus, std::numeric_limits<float>::infinity()), 100.0f);
    EXPECT_EQ (sorvil::sanitise (focus, -std::numeric_limits<float>::infinity()), 100.0f);
    EXPECT_EQ (sorvil::sanitise (focus, 5000.0f), 1200.0f);
    EXPECT_EQ (sorvil::sanitise (focus, -3.0f), 20.0f);
    EXPECT_EQ (sorvil::sanitise (focus, 440.0f), 440.0f);
}
