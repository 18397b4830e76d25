#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>

namespace NoiseReduction
{
namespace DataProcessor
{
// Per band, the mean and standard deviation in dB of the normal distribution
// whose quantile function turns the network's output into the a-priori SNR.
// Sized for the 334 bins the network sees; the 256 bands use the first 256.
extern const std::array<float, 334> snr_means;
extern const std::array<float, 334> snr_stds;
} // namespace DataProcessor

namespace Helpers
{
// Exponential integral Ei(x) for negative x, which equals -E1(-x): a power
// series for -5 <= x < 0 and a continued fraction for x < -5.
struct ExpIntCalculator
{
    // Both loops stop once a step changes the value by less than this fraction.
    static constexpr float tolerance = 1.0842022e-18f;

    // With an 80-bit long double the continued fraction meets the tolerance
    // within 30 steps at every point of the gain table. Where long double has a
    // 53-bit significand the tolerance lies below its resolution and rounding
    // noise would keep some points going for ever; the cap ends them there,
    // already converged to full precision, and never binds at 64 bits.
    static constexpr int maxFractionSteps = 1000;

    template <typename Real = long double>
    static Real ei(Real x)
    {
        return x < Real(-5) ? continuedFraction(x) : powerSeries(x);
    }

    template <typename Real>
    static Real continuedFraction(Real x)
    {
        const Real epsilon = tolerance;
        Real previousA = 1, a0 = 0, previousB = 0, b0 = 1;
        Real a = std::exp(x);
        Real b = Real(1) - x;
        Real a1 = b * a0 + a * previousA;
        Real b1 = b * b0 + a * previousB;

        for (int j = 1; j <= maxFractionSteps && std::abs(a1 * b0 - a0 * b1) > epsilon * std::abs(a0 * b1); ++j)
        {
            if (std::abs(b1) > Real(1))
            {
                previousA = a0 / b1;
                a0 = a1 / b1;
                previousB = b0 / b1;
                b0 = 1;
            }
            else
            {
                previousA = a0;
                a0 = a1;
                previousB = b0;
                b0 = b1;
            }
            a = -Real(j) * Real(j);
            b += 2;
            a1 = b * a0 + a * previousA;
            b1 = b * b0 + a * previousB;
        }
        return -a1 / b1;
    }

    // Terminates at any precision: once the terms fall below half an ulp of
    // the sum, the sum stops changing.
    template <typename Real>
    static Real powerSeries(Real x)
    {
        constexpr Real eulerGamma = 0.5772156649015328606L;
        const Real epsilon = tolerance;
        const Real xi = -x;
        Real power = xi, sum = xi, previousSum = 0, harmonic = 1, n = 1, factorial = 1;
        while (std::abs(sum - previousSum) > epsilon * std::abs(previousSum))
        {
            previousSum = sum;
            n += 1;
            power *= xi;
            factorial *= n;
            harmonic += Real(1) / n;
            sum += power * harmonic / factorial;
        }
        return (std::log(std::abs(x)) + eulerGamma) - sum * std::exp(x);
    }
};

// Minimum-mean-square-error log-spectral-amplitude gain of an a-priori SNR
// given in dB: xi / (1 + xi) * exp(E1(xi) / 2).
float mmse_lsa_dB(float snrDb);

// Inverse error function in single precision, for -1 <= x <= 1 (+-infinity at +-1).
float erfinv(float x);

// A-priori SNR in dB that the network's output y (0 to 1) stands for in a band:
// the normal quantile of y with the band's mean and standard deviation.
float aPrioriSnrDb(float y, int band);
} // namespace Helpers

// The MMSE log-spectral-amplitude gain over -60 to 40 dB of a-priori SNR, in
// 4096 interpolated points. One table serves every stage in the process.
class MMSE_Lookup
{
public:
    static constexpr float minSnrDb = -60.0f;
    static constexpr float maxSnrDb = 40.0f;
    static constexpr size_t numPoints = 4096;

    // Builds the table on the first call (thread-safe) and returns it.
    static const MMSE_Lookup& shared_instance();

    // Gain for an a-priori SNR in dB: 0 at or below -60 dB (and for NaN), the
    // 40 dB value above 40 dB.
    float gainForSnrDb(float snrDb) const noexcept { return snrDb > minSnrDb ? table.processSample(snrDb) : 0.0f; }

    // The gain rule of a band: from the network's output y (0 to 1) to a gain
    // from 0 to just below 1.
    float gainForNetworkOutput(float y, int band) const noexcept
    {
        return gainForSnrDb(Helpers::aPrioriSnrDb(y, band));
    }

    const juce::dsp::LookupTableTransform<float>& getTable() const noexcept { return table; }

    MMSE_Lookup(const MMSE_Lookup&) = delete;
    MMSE_Lookup& operator=(const MMSE_Lookup&) = delete;

private:
    MMSE_Lookup();

    juce::dsp::LookupTableTransform<float> table;
};
} // namespace NoiseReduction
