/*
 * Defines the per-band SNR distribution, the MMSE log-spectral-amplitude gain, the inverse error
 * function and the quantile that links network outputs to SNR. It also builds the one shared
 * lookup table of the gain over the class's dB range.
 */
#include "noise_reduction/MMSELookup.h"

#include <algorithm>
#include <cmath>

namespace NoiseReduction
{
namespace DataProcessor
{
namespace
{
constexpr std::array<float, 334> filled(float value)
{
    std::array<float, 334> values {};
    values.fill(value);
    return values;
}
} // namespace

// Every band uses the same distribution: a mean of -5 dB and a deviation of 22 dB.
const std::array<float, 334> snr_means = filled(-5.0f);
const std::array<float, 334> snr_stds = filled(22.0f);
} // namespace DataProcessor

namespace Helpers
{
float mmse_lsa_dB(float snrDb)
{
    const float a = std::pow(10.0f, snrDb / 10.0f);
    // The clamp keeps the exponential integral's argument away from zero if a underflows.
    const float xi = std::max(1.0e-12f, a);
    const long double ei = ExpIntCalculator::ei(-static_cast<long double>(xi));
    const float ratio = xi / std::max(1.0e-12f, a + 1.0f);
    // At 0 dB, xi is 1, ratio is 0.5 and E1(1) is about 0.219, giving a gain of about 0.558.
    return std::exp(-0.5f * static_cast<float>(ei)) * ratio;
}

float erfinv(float x)
{
    // Polynomials in t = ln(1 - x^2), each step one fused multiply-add.
    static constexpr float central[]
        = { 5.4387783e-09f,  1.4328545e-07f, 1.2277479e-06f, 1.12963626e-07f, -5.6153076e-05f,
            -0.00014769763f, 0.0023146868f,  0.011539258f,   -0.23201548f,    0.8862269f };
    static constexpr float tail[] = { 3.0369757e-10f, 2.932431e-08f, 1.2215033e-06f, 2.8410896e-05f, 0.00039355297f,
                                      0.0030269881f,  0.004831858f,  -0.26464614f,   0.8400165f };

    // fma forms 1 - x^2 with a single rounding, which keeps precision as |x| nears 1.
    const float t = std::log(std::fma(x, -x, 1.0f));
    const auto polynomial = [t](const auto& coefficients) {
        float p = coefficients[0];
        for (size_t i = 1; i < std::size(coefficients); ++i)
            p = std::fma(p, t, coefficients[i]);
        return p;
    };
    // The tail polynomial takes over once 1 - x^2 falls below about 0.0022, that is, when |x| is
    // above about 0.9989.
    return x * (std::abs(t) > 6.125f ? polynomial(tail) : polynomial(central));
}

float aPrioriSnrDb(float y, int band)
{
    const auto k = static_cast<size_t>(band);
    // Maps y from 0..1 onto -1..1. A y of 0.5 gives the band mean of -5 dB, and a y near 0.841
    // gives one deviation above it, about 17 dB.
    const float x = (y + y) - 1.0f;
    const float scale = DataProcessor::snr_stds[k] * 1.4142135f;
    const float scaled = scale * erfinv(x);
    return scaled + DataProcessor::snr_means[k];
}
} // namespace Helpers

MMSE_Lookup::MMSE_Lookup() : table(Helpers::mmse_lsa_dB, minSnrDb, maxSnrDb, numPoints)
{
}

const MMSE_Lookup& MMSE_Lookup::shared_instance()
{
    // A function-local static is initialised once, even when several threads make the first call
    // at the same time.
    static const MMSE_Lookup lookup;
    return lookup;
}
} // namespace NoiseReduction
