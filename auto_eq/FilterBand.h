#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Coefficients of one biquad section, normalised so that a0 = 1: b0, b1, b2,
// a1, a2, for y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
// Double precision: a band far below the sample rate has its poles so close
// to the unit circle that single-precision coefficients could put one outside.
using BandCoefficients = std::array<double, 5>;

// One band of the equaliser as the editor sees it.
struct FilterBand
{
    // Filter kinds of `type`.
    static constexpr int highPass = 1;
    static constexpr int lowShelf = 2;
    static constexpr int peak = 3;
    static constexpr int highShelf = 4;

    juce::String name;
    juce::Colour colour;
    int type = 0;
    float frequency = 500.0f;
    float quality = 0.707f;
    // Linear gain factor of a shelf or peak; the high-pass ignores it.
    float gain = 1.0f;
    bool active = true;
};

// The gain factor a band's filter is designed with: the stored factor limited
// to the equaliser's range of -15 .. +5 dB, and 1 for a value that is not
// finite. A factor of 0 or below would give no valid shelf or peak.
float bandGainFactorForCoefficients(float storedGain) noexcept;

// The gain factor a stored band-gain parameter value stands for. The static
// write-back stores factors, which are never below the lowest the range holds
// (-15 dB, about 0.178); a smaller value is in decibels, as a fresh instance
// (default 0) or an older project holds it: 0 reads as 1, -6 as 0.5. The
// factor is limited to the range like bandGainFactorForCoefficients does; a
// value that is not finite reads as 1.
float bandGainFromStoredValue(float storedValue) noexcept;

// Designs the band's biquad at the sample rate (the usual second-order
// high-pass, shelf and peak formulas; a shelf's or peak's gain factor enters
// as the square root, as amplitude). The frequency is kept between 2 Hz and
// just below half the sample rate and a quality that is not a positive finite
// number becomes 0.707, so every design is stable. An unknown type gives the
// identity. Allocates nothing.
BandCoefficients designBandCoefficients(const FilterBand& band, double sampleRate) noexcept;
