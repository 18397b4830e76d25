/*
 * Stateless dB math shared by the dynamics stages: a one-pole coefficient from a time constant, a
 * per-frame level from the mean magnitude across channels, a soft-knee static curve and a makeup
 * gain. Callers feed frameLevelDb into staticCurve and smooth the difference with the coefficient.
 */
#include "engine/dynamics/GainComputer.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float levelFloorDb = -90.0f;
// Above the level of any finite float sample.
constexpr float levelCeilingDb = 800.0f;
} // namespace

namespace GainComputer
{
float onePoleCoefficient(double timeMs, double sampleRate) noexcept
{
    // This is exp(-1 / samples in the time constant). For example, 30 ms at 48 kHz is 1440
    // samples, which gives about 0.9993.
    return static_cast<float>(std::exp(-1.0 / (timeMs * 0.001 * sampleRate)));
}

float frameLevelDb(const juce::dsp::AudioBlock<float>& block, size_t frame) noexcept
{
    const size_t numChannels = block.getNumChannels();
    double sum = 0.0;
    for (size_t channel = 0; channel < numChannels; ++channel)
        sum += std::abs(block.getChannelPointer(channel)[frame]);
    const auto mean = static_cast<float>(sum / static_cast<double>(numChannels));
    // Single precision: this runs for every sample frame, up to four times.
    const float level = 20.0f * std::log10(mean + 1.0e-8f);
    // The test is written as "not greater than the floor", so a NaN level also lands on the floor.
    // An infinite level is caught by the ceiling below.
    if (! (level > levelFloorDb))
        return levelFloorDb;
    return std::min(level, levelCeilingDb);
}

float staticCurve(float x, float threshold, float knee, float ratio) noexcept
{
    const float overshoot = x - threshold;
    // Within the knee, the reduction grows quadratically from zero at threshold - knee/2 to the
    // full ratio slope at threshold + knee/2.
    if (2.0f * std::abs(overshoot) <= knee)
    {
        const float intoKnee = overshoot + knee / 2.0f;
        return x + (1.0f / ratio - 1.0f) * intoKnee * intoKnee / (2.0f * knee);
    }
    if (2.0f * overshoot > knee)
        return threshold + overshoot / ratio;
    return x;
}

float makeupGainDb(float threshold, float ratio) noexcept
{
    // For threshold -20 and ratio 4, the curve maps -12 to -18, and half of the 6 dB reduction
    // gives 3 dB.
    return 0.5f * (-12.0f - ((-12.0f - threshold) / ratio + threshold));
}
} // namespace GainComputer
