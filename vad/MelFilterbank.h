#pragma once

#include <array>

namespace VAD
{
// The fixed mel filterbank of the voice-activity features: 48 triangular bands
// over bins 0..170 of a 46.875 Hz spacing (40 Hz to 8 kHz on the HTK mel
// scale), each band's weights normalised to sum 1. The table is the same at
// every sample rate and transform size.
struct MelFilterbank
{
    static constexpr int numBins = 171;
    static constexpr int numBands = 48;

    // weights[m][k]: weight of bin k in band m.
    std::array<std::array<float, numBins>, numBands> weights {};
    // Band m's non-zero weights lie in bins firstBin[m] .. endBin[m] - 1.
    std::array<int, numBands> firstBin {};
    std::array<int, numBands> endBin {};

    // bands[m] = sum over band m's bins, in ascending order, of weight x magnitude,
    // each product and sum formed in double and the running sum rounded to float.
    void apply(const float* magnitudes, float* bands) const noexcept;
};

// The table, computed on first use.
const MelFilterbank& melFilterbank();
} // namespace VAD
