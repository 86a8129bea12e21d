/*
 * Holds the string IDs of all twenty parameters in creation order, plus an array of the same IDs
 * in that order.
 */
#pragma once

// Parameter IDs, in creation order (also the order the host registers them).
namespace sorvil::ids
{
inline constexpr const char* bypass = "bypass";
inline constexpr const char* focus = "focus";
inline constexpr const char* depth = "depth";
inline constexpr const char* threshold = "threshold";
inline constexpr const char* ratio = "ratio";
inline constexpr const char* attack = "attack";
inline constexpr const char* release = "release";
inline constexpr const char* mix = "mix";
inline constexpr const char* character = "character";
inline constexpr const char* scHpf = "sc_hpf";
inline constexpr const char* scLpf = "sc_lpf";
inline constexpr const char* lookahead = "lookahead";
inline constexpr const char* hold = "hold";
inline constexpr const char* knee = "knee";
inline constexpr const char* stereoLink = "stereo_link";
inline constexpr const char* input = "input";
inline constexpr const char* makeup = "makeup";
inline constexpr const char* output = "output";
inline constexpr const char* autoGain = "auto_gain";
inline constexpr const char* listen = "listen";

// Sizes the array below and limits::all in Parameters.h, so both arrays index the parameters by
// the same positions.
inline constexpr int numParameters = 20;

// Same order as limits::all, so an ID's position here matches the position of its limits there.
inline constexpr const char* all[numParameters] = {
    bypass, focus, depth, threshold, ratio, attack, release, mix, character, scHpf,
    scLpf, lookahead, hold, knee, stereoLink, input, makeup, output, autoGain, listen
};
} // namespace sorvil::ids
