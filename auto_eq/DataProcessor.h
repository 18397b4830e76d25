#pragma once

namespace AutoEQ
{
// Feature helpers of the spectral-correction analysis.
struct DataProcessor
{
    static constexpr int melBands = 128;
    // The mapping reads bins firstMelBin .. lastMelBin of a spectrum and nothing else.
    static constexpr int firstMelBin = 7;
    static constexpr int lastMelBin = 682;

    // Reduces a magnitude spectrum (bin k at index k, at least lastMelBin + 1
    // values) to 128 bands on the HTK mel scale between 80 Hz and 8 kHz, taking
    // bin k to lie at k * 48000 / 4096 Hz. Each band is a normalised triangle in
    // mel over one contiguous run of bins. All 128 outputs are written; nothing
    // is allocated. Input and output must not overlap.
    static void mapMel(const float* spectrum, float* bands);
};
} // namespace AutoEQ
