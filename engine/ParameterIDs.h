#pragma once

#include <array>

// The host parameters' IDs: the names saved projects, automation and the
// renderer's --set know them by, so they never change.
namespace ParameterIDs
{
inline constexpr const char* bypass = "bypass";
inline constexpr const char* noiseReductionEnabled = "noise_reduction_enabled";
inline constexpr const char* compressionEnabled = "compression_enabled";
inline constexpr const char* eqEnabled = "eq_enabled";
inline constexpr const char* limiterEnabled = "limiter_enabled";
inline constexpr const char* noiseReduction = "noise_reduction";
inline constexpr const char* eqBand1Freq = "eq_band1_freq";
inline constexpr const char* eqBand2Freq = "eq_band2_freq";
inline constexpr const char* eqBand3Freq = "eq_band3_freq";
inline constexpr const char* eqBand1Gain = "eq_band1_gain";
inline constexpr const char* eqBand2Gain = "eq_band2_gain";
inline constexpr const char* eqBand3Gain = "eq_band3_gain";
inline constexpr const char* eqBand1Quality = "eq_band1_quality";
inline constexpr const char* eqBand2Quality = "eq_band2_quality";
inline constexpr const char* eqBand3Quality = "eq_band3_quality";
inline constexpr const char* eqMakeup = "eq_makeup";
inline constexpr const char* eqStatic = "eq_static";
inline constexpr const char* compressorRatio = "compressor_ratio";
inline constexpr const char* compressorThreshold = "compressor_threshold";
inline constexpr const char* compressorKnee = "compressor_knee";
inline constexpr const char* compressorAttack = "compressor_attack";
inline constexpr const char* compressorRelease = "compressor_release";
inline constexpr const char* compressorStatic = "compressor_static";
inline constexpr const char* loudnessGain = "loudness_gain";
inline constexpr const char* loudnessLufs = "loudness_lufs";
inline constexpr const char* loudnessStatic = "loudness_static";

// The equaliser's bands in order, for code that walks them.
inline constexpr std::array<const char*, 3> eqBandFreqs { eqBand1Freq, eqBand2Freq, eqBand3Freq };
inline constexpr std::array<const char*, 3> eqBandGains { eqBand1Gain, eqBand2Gain, eqBand3Gain };
inline constexpr std::array<const char*, 3> eqBandQualities { eqBand1Quality, eqBand2Quality, eqBand3Quality };

// A switch's raw value (0 or 1, as the parameter tree holds it) as on or off.
constexpr bool isOn(float rawValue) noexcept
{
    return rawValue >= 0.5f;
}
} // namespace ParameterIDs
