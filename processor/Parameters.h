#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterIds.h"

#include <cmath>

namespace sorvil
{
// Choice texts of "character", in the engine's Character index order.
inline const juce::StringArray characterNames { "Clean", "Opto", "FET" };

// A parameter's range and default in its own unit. Named once here: the layout
// builds the parameters from them, and the block processing keeps every value it
// reads finite and inside them.
struct ParameterLimits
{
    const char* id;
    float start;
    float end;
    float defaultValue;
};

namespace limits
{
inline constexpr ParameterLimits bypass { ids::bypass, 0.0f, 1.0f, 0.0f };
inline constexpr ParameterLimits focus { ids::focus, 20.0f, 1200.0f, 100.0f };
inline constexpr ParameterLimits depth { ids::depth, 0.0f, 24.0f, 6.0f };
inline constexpr ParameterLimits threshold { ids::threshold, -60.0f, 0.0f, -24.0f };
inline constexpr ParameterLimits ratio { ids::ratio, 1.0f, 20.0f, 4.0f };
inline constexpr ParameterLimits attack { ids::attack, 0.02f, 100.0f, 2.0f };
inline constexpr ParameterLimits release { ids::release, 5.0f, 1000.0f, 140.0f };
inline constexpr ParameterLimits mix { ids::mix, 0.0f, 100.0f, 100.0f };
inline constexpr ParameterLimits character { ids::character, 0.0f, 2.0f, 1.0f };
inline constexpr ParameterLimits scHpf { ids::scHpf, 20.0f, 500.0f, 30.0f };
inline constexpr ParameterLimits scLpf { ids::scLpf, 200.0f, 20000.0f, 1500.0f };
inline constexpr ParameterLimits lookahead { ids::lookahead, 0.0f, 10.0f, 0.0f };
inline constexpr ParameterLimits hold { ids::hold, 0.0f, 200.0f, 0.0f };
inline constexpr ParameterLimits knee { ids::knee, 0.0f, 24.0f, 6.0f };
inline constexpr ParameterLimits stereoLink { ids::stereoLink, 0.0f, 100.0f, 100.0f };
inline constexpr ParameterLimits input { ids::input, -24.0f, 24.0f, 0.0f };
inline constexpr ParameterLimits makeup { ids::makeup, -12.0f, 12.0f, 0.0f };
inline constexpr ParameterLimits output { ids::output, -24.0f, 24.0f, 0.0f };
inline constexpr ParameterLimits autoGain { ids::autoGain, 0.0f, 1.0f, 0.0f };
inline constexpr ParameterLimits listen { ids::listen, 0.0f, 1.0f, 0.0f };

// In creation order.
inline constexpr const ParameterLimits* all[ids::numParameters] = {
    &bypass, &focus, &depth, &threshold, &ratio, &attack, &release, &mix, &character, &scHpf,
    &scLpf, &lookahead, &hold, &knee, &stereoLink, &input, &makeup, &output, &autoGain, &listen
};
} // namespace limits

// A raw value made safe for the signal path: a non-finite value (a host or a
// typed text can deliver "nan" or "inf") becomes the default, anything else is
// limited to the range. Any thread; never allocates.
inline float sanitise (const ParameterLimits& l, float raw) noexcept
{
    return std::isfinite (raw) ? juce::jlimit (l.start, l.end, raw) : l.defaultValue;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
} // namespace sorvil
