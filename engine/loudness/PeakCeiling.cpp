/*
 * Runs a zero-latency ceiling over each sample frame. Non-finite samples become 0, and the frame's
 * largest absolute value sets the reduction it needs. The held reduction jumps up to that need or
 * decays by releaseAlpha per frame, and prepare sets that decay for the rate.
 */
#include "engine/loudness/PeakCeiling.h"

#include "engine/dynamics/GainComputer.h"

#include <algorithm>
#include <cmath>

namespace
{
// Below this the recovering reduction is none again, so audio after an
// overshoot passes untouched once more.
constexpr float unityTolerance = 1.0e-6f;
} // namespace

void PeakCeiling::prepare(double sampleRate) noexcept
{
    releaseAlpha = GainComputer::onePoleCoefficient(releaseMs, sampleRate);
    reset();
}

void PeakCeiling::process(const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        float peak = 0.0f;
        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            float& sample = block.getChannelPointer(channel)[i];
            if (! std::isfinite(sample))
                sample = 0.0f;
            peak = std::max(peak, std::abs(sample));
        }

        // For a peak of 1.25, needed is 1 - 1 / 1.25 = 0.2, so the gain 0.8 lands that peak
        // exactly on the ceiling; a frame at or below the ceiling needs nothing.
        const float needed = peak > ceiling ? 1.0f - ceiling / peak : 0.0f;
        reduction = std::max(needed, reduction * releaseAlpha);
        if (reduction < unityTolerance)
            reduction = 0.0f;
        if (reduction == 0.0f)
            continue;

        const float gain = 1.0f - reduction;
        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            float& sample = block.getChannelPointer(channel)[i];
            // The clamp catches a product that rounds just past the ceiling.
            sample = std::clamp(sample * gain, -ceiling, ceiling);
        }
    }
}
