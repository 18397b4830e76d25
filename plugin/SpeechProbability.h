#pragma once

// One step of the block loop's speech-probability smoother: it rises fast
// (0.6 old, 0.4 new) and falls slowly (0.8 old, 0.2 new), in double precision.
inline float smoothSpeechProbability(float previous, float probability) noexcept
{
    const double smoothed = probability > previous
                                ? static_cast<double>(previous) * 0.6 + static_cast<double>(probability) * 0.4
                                : static_cast<double>(previous) * 0.8 + static_cast<double>(probability) * 0.2;
    return static_cast<float>(smoothed);
}
