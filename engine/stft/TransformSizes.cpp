/*
 * Picks the transform sizes for a sample rate from a table of supported rates. A rate that is not
 * finite or not positive takes the default sizes. Any other rate takes the row nearest to it by
 * the absolute log of the rate ratio.
 */
#include "engine/stft/TransformSizes.h"

#include <array>
#include <cmath>

namespace
{
struct RateRow
{
    double sampleRate;
    TransformSizes sizes;
};

constexpr TransformSizes defaultSizes { 2048, 4096, 1024 };

constexpr std::array<RateRow, 6> supportedRates { {
    { 24000.0, { 1024, 2048, 512 } },
    { 44100.0, defaultSizes },
    { 48000.0, defaultSizes },
    { 88200.0, { 4096, 8192, 2048 } },
    { 96000.0, { 4096, 8192, 2048 } },
    { 192000.0, { 8192, 16384, 4096 } },
} };
} // namespace

TransformSizes transformSizesForSampleRate(double sampleRate)
{
    if (! (std::isfinite(sampleRate) && sampleRate > 0.0))
        return defaultSizes;

    const RateRow* nearest = &supportedRates.front();
    double nearestDistance = INFINITY;

    for (const auto& row : supportedRates)
    {
        // Example: 64 kHz is log 1.333 ≈ 0.288 from 48 kHz and about 0.321 from 88.2 kHz, so it
        // takes the 48 kHz row. On a tie the strict comparison keeps the earlier row.
        const double distance = std::abs(std::log(sampleRate / row.sampleRate));

        if (distance < nearestDistance)
        {
            nearest = &row;
            nearestDistance = distance;
        }
    }

    return nearest->sizes;
}
