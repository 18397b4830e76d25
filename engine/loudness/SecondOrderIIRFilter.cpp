/*
 * Keeps a biquad's 48 kHz coefficients and re-derives them for other rates. The constructor
 * inverts the bilinear-transform formulas to recover the prototype's k, q and low, band and high
 * gains. prepareToPlay rebuilds the coefficients from these and clears the per-channel state, and
 * filterInPlace runs direct form II on each channel, carrying two state values across calls.
 */
#include "engine/loudness/SecondOrderIIRFilter.h"

#include <cmath>

SecondOrderIIRFilter::SecondOrderIIRFilter(double b0, double b1, double b2, double a1, double a2)
    : coefficients48k { b0, b1, b2, a1, a2 },
      coefficients(coefficients48k)
{
    // With r = 1 / (1 + k/q + k^2), a1 + a2 + 1 = 4k^2 r and a2 - a1 + 1 = 4r, so their ratio is
    // k^2, and (2 - 2a2) / (a2 - a1 + 1) is k/q.
    const double kOverQ = (2.0 - 2.0 * a2) / (a2 - a1 + 1.0);
    const double k = std::sqrt((a1 + a2 + 1.0) / (a2 - a1 + 1.0));
    q = k / kOverQ;
    warpedAngle = std::atan(k);
    bandGain = (b0 - b2) / (1.0 - a2);
    // highGain is the response at z = -1 (Nyquist) and lowGain at z = 1 (DC), the numerator sum
    // over the denominator sum at each point.
    highGain = (b0 - b1 + b2) / (a2 - a1 + 1.0);
    lowGain = (b0 + b1 + b2) / (a1 + a2 + 1.0);
}

void SecondOrderIIRFilter::prepareToPlay(double sampleRate, int numChannels)
{
    numberOfChannels = numChannels;
    state1.assign(static_cast<size_t>(numChannels), 0.0);
    state2.assign(static_cast<size_t>(numChannels), 0.0);

    if (sampleRate == 48000.0)
    {
        // The given coefficients are used as they are, not after a round trip through the
        // prototype.
        coefficients = coefficients48k;
        return;
    }
    // The angle scales with the rate ratio: at 96 kHz it is halved before tan turns it back into
    // k.
    const double k = std::tan(warpedAngle * 48000.0 / sampleRate);
    const double s = k / q;
    const double t = (bandGain * k) / q;
    const double u = (lowGain * k) * k;
    const double r = 1.0 / ((s + 1.0) + k * k);
    coefficients = { ((highGain + t) + u) * r, ((u - highGain) * 2.0) * r, ((highGain - t) + u) * r,
                     ((k * k - 1.0) * 2.0) * r, ((1.0 - s) + k * k) * r };
}

void SecondOrderIIRFilter::filterInPlace(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto [b0, b1, b2, a1, a2] = coefficients;
    const int numChannels = std::min(buffer.getNumChannels(), numberOfChannels);
    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* samples = buffer.getWritePointer(channel);
        double z1 = state1[static_cast<size_t>(channel)];
        double z2 = state2[static_cast<size_t>(channel)];
        for (int i = 0; i < numSamples; ++i)
        {
            const double x = std::isfinite(samples[i]) ? static_cast<double>(samples[i]) : 0.0;
            const double w = (x - a1 * z1) - a2 * z2;
            const double y = b2 * z2 + (b0 * w + b1 * z1);
            z2 = z1;
            z1 = w;
            samples[i] = (y > 1e-8 || y < -1e-8) ? static_cast<float>(y) : 0.0f;
        }
        state1[static_cast<size_t>(channel)] = z1;
        state2[static_cast<size_t>(channel)] = z2;
    }
}
