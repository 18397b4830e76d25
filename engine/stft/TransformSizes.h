#pragma once

// Transform sizes of the three spectral stages for one sample rate.
struct TransformSizes
{
    int noiseReduction;
    int spectralCorrection;
    int voiceActivity;

    bool operator==(const TransformSizes&) const = default;
};

// Sizes for the supported rates: 24 kHz; 44.1 and 48 kHz; 88.2 and 96 kHz;
// 192 kHz. Any other rate takes the row of the supported rate nearest to it in
// ratio (176.4 kHz the 192 kHz row, 32 kHz the 24 kHz row, 64 kHz the 48 kHz
// row), so every stage keeps about the same time and frequency resolution.
// Rates that are not positive and finite take the 48 kHz row.
TransformSizes transformSizesForSampleRate(double sampleRate);
