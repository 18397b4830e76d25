/*
 * A linear gain ramp advanced once per sample. Its step makes a full move between 0 and 1 last
 * fadeSeconds (240 samples at 48 kHz), and next stops exactly on the target.
 */
#include "engine/fades/FadeRamp.h"

#include <algorithm>
#include <cmath>

void FadeRamp::prepare(double sampleRate) noexcept
{
    step = 1.0f / static_cast<float>(std::max(1.0, std::round(fadeSeconds * sampleRate)));
}

void FadeRamp::jumpTo(float target) noexcept
{
    gain = target;
    targetGain = target;
}

float FadeRamp::next() noexcept
{
    gain = gain < targetGain ? std::min(targetGain, gain + step) : std::max(targetGain, gain - step);
    return gain;
}
