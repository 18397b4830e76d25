/*
 * Designs biquad coefficients for one equaliser band. designBandCoefficients limits the band's
 * frequency, quality and gain, then chooses a high-pass, shelf or peak design by the band's type.
 * Each design returns b0, b1, b2, a1 and a2 divided by a0. The two gain helpers turn a stored
 * value into a linear factor within the display range.
 */
#include "auto_eq/FilterBand.h"

#include <algorithm>
#include <cmath>

namespace
{
// The equaliser's display range, -15 .. +5 dB, as gain factors.
const float lowestGainFactor = std::pow(10.0f, -15.0f / 20.0f);
// The display range as factors is about 0.178 .. 1.778.
const float highestGainFactor = std::pow(10.0f, 5.0f / 20.0f);

constexpr double lowestFrequency = 2.0;
// Upper frequency limit as a share of the rate; at 48 kHz it is 23520 Hz, under the 24 kHz Nyquist
// limit.
constexpr double highestFrequencyOfRate = 0.49;
constexpr double fallbackQuality = 0.707;

// Divides every coefficient by a0.
BandCoefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    const double scale = 1.0 / a0;
    // The division leaves a0 = 1, so only five coefficients are returned.
    return { b0 * scale, b1 * scale, b2 * scale, a1 * scale, a2 * scale };
}

BandCoefficients highPass(double sampleRate, double frequency, double quality) noexcept
{
    // n = cot(π f / fs); at f = fs / 4, n = 1.
    const double n = 1.0 / std::tan(juce::MathConstants<double>::pi * frequency / sampleRate);
    const double nSquared = n * n;
    // With n = 1 and quality 0.707, c1 = 1 / (1 + 1.414 + 1) ≈ 0.293, giving b0 ≈ 0.293, b1 ≈
    // -0.586 and a1 = 0.
    const double c1 = 1.0 / (1.0 + n / quality + nSquared);
    return normalised(c1 * nSquared, -2.0 * c1 * nSquared, c1 * nSquared, 1.0, 2.0 * c1 * (1.0 - nSquared),
                      c1 * (1.0 - n / quality + nSquared));
}

BandCoefficients shelf(double sampleRate, double frequency, double quality, double gainFactor, bool low) noexcept
{
    // With a gain factor of 1, a = 1 and every aMinus1 term vanishes. Numerator and denominator
    // then match (2 + beta, -4 cos ω, 2 - beta), so the shelf is flat.
    const double a = std::sqrt(gainFactor);
    const double omega = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const double cosOmega = std::cos(omega);
    const double beta = std::sin(omega) * std::sqrt(a) / quality;
    const double aMinus1 = a - 1.0;
    const double aPlus1 = a + 1.0;
    const double aMinus1TimesCos = aMinus1 * cosOmega;

    if (low)
        return normalised(a * (aPlus1 - aMinus1TimesCos + beta), a * 2.0 * (aMinus1 - aPlus1 * cosOmega),
                          a * (aPlus1 - aMinus1TimesCos - beta), aPlus1 + aMinus1TimesCos + beta,
                          -2.0 * (aMinus1 + aPlus1 * cosOmega), aPlus1 + aMinus1TimesCos - beta);

    return normalised(a * (aPlus1 + aMinus1TimesCos + beta), a * -2.0 * (aMinus1 + aPlus1 * cosOmega),
                      a * (aPlus1 + aMinus1TimesCos - beta), aPlus1 - aMinus1TimesCos + beta,
                      2.0 * (aMinus1 - aPlus1 * cosOmega), aPlus1 - aMinus1TimesCos - beta);
}

BandCoefficients peakFilter(double sampleRate, double frequency, double quality, double gainFactor) noexcept
{
    const double a = std::sqrt(gainFactor);
    const double omega = juce::MathConstants<double>::twoPi * frequency / sampleRate;
    const double alpha = std::sin(omega) / (quality * 2.0);
    const double c2 = -2.0 * std::cos(omega);
    // With a gain factor of 1, a = 1 and the numerator equals the denominator, so the peak is
    // flat.
    return normalised(1.0 + alpha * a, c2, 1.0 - alpha * a, 1.0 + alpha / a, c2, 1.0 - alpha / a);
}
} // namespace

float bandGainFactorForCoefficients(float storedGain) noexcept
{
    // A non-finite gain becomes unity; any other value is clamped to the display range.
    if (! std::isfinite(storedGain))
        return 1.0f;
    return std::clamp(storedGain, lowestGainFactor, highestGainFactor);
}

float bandGainFromStoredValue(float storedValue) noexcept
{
    if (! std::isfinite(storedValue))
        return 1.0f;
    // A value below the lowest factor is read as decibels, any other as a factor. So -6 becomes
    // 10^(-0.3) ≈ 0.501, 0.1 becomes ≈ 1.012, and 1.2 stays 1.2.
    const float factor = storedValue < lowestGainFactor ? std::pow(10.0f, storedValue / 20.0f) : storedValue;
    return bandGainFactorForCoefficients(factor);
}

BandCoefficients designBandCoefficients(const FilterBand& band, double sampleRate) noexcept
{
    // A non-finite frequency falls back to 1000 Hz; any other is clamped to 2 Hz .. 0.49 · fs.
    const double frequency
        = std::isfinite(band.frequency)
              ? std::clamp(static_cast<double>(band.frequency), lowestFrequency, highestFrequencyOfRate * sampleRate)
              : 1000.0;
    // A zero, negative or non-finite quality falls back to 0.707.
    const double quality
        = std::isfinite(band.quality) && band.quality > 0.0f ? static_cast<double>(band.quality) : fallbackQuality;
    // The high-pass design ignores this gain.
    const double gain = bandGainFactorForCoefficients(band.gain);

    switch (band.type)
    {
        case FilterBand::highPass: return highPass(sampleRate, frequency, quality);
        case FilterBand::lowShelf: return shelf(sampleRate, frequency, quality, gain, true);
        case FilterBand::peak: return peakFilter(sampleRate, frequency, quality, gain);
        case FilterBand::highShelf: return shelf(sampleRate, frequency, quality, gain, false);
        // An unknown type returns pass-through coefficients: b0 = 1 and all others 0.
        default: return { 1.0, 0.0, 0.0, 0.0, 0.0 };
    }
}
