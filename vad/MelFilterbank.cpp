/*
 * Builds the mel filterbank table once, on the first call to melFilterbank, and applies it to a
 * magnitude spectrum. Fifty corner points spaced evenly in mel give 48 overlapping triangles. Each
 * triangle is sampled at every bin's frequency and scaled to sum 1. The non-zero span of each row
 * is stored, so apply visits only those bins.
 */
#include "vad/MelFilterbank.h"

#include <algorithm>
#include <cmath>

namespace VAD
{
namespace
{
constexpr double binSpacingHz = 46.875;
constexpr double lowestHz = 40.0;
constexpr double highestHz = 8000.0;

double hzToMel(double hz)
{
    // At 700 Hz this gives 2595 times log10 2, about 781 mel.
    return 2595.0 * std::log10(1.0 + hz / 700.0);
}

MelFilterbank makeMelFilterbank()
{
    constexpr int corners = MelFilterbank::numBands + 2;
    std::array<double, corners> cornerMel {};
    const double lowMel = hzToMel(lowestHz);
    const double highMel = hzToMel(highestHz);
    for (int i = 0; i < corners; ++i)
        cornerMel[static_cast<size_t>(i)] = lowMel + (highMel - lowMel) * i / (corners - 1);

    MelFilterbank bank;
    for (int m = 0; m < MelFilterbank::numBands; ++m)
    {
        const double low = cornerMel[static_cast<size_t>(m)];
        const double centre = cornerMel[static_cast<size_t>(m + 1)];
        const double high = cornerMel[static_cast<size_t>(m + 2)];

        std::array<double, MelFilterbank::numBins> triangle {};
        double sum = 0.0;
        for (int k = 0; k < MelFilterbank::numBins; ++k)
        {
            const double x = hzToMel(k * binSpacingHz);
            // The rising and falling edges meet at 1 on the centre corner; bins outside low..high
            // get negative values, which are clamped to 0.
            const double weight = std::max(0.0, std::min((x - low) / (centre - low), (high - x) / (high - centre)));
            triangle[static_cast<size_t>(k)] = weight;
            sum += weight;
        }

        auto& row = bank.weights[static_cast<size_t>(m)];
        // first starts past the last bin and end starts at 0, so they tighten to the lowest
        // non-zero bin and one past the highest.
        int first = MelFilterbank::numBins;
        int end = 0;
        for (int k = 0; k < MelFilterbank::numBins; ++k)
        {
            row[static_cast<size_t>(k)] = static_cast<float>(triangle[static_cast<size_t>(k)] / sum);
            if (row[static_cast<size_t>(k)] != 0.0f)
            {
                first = std::min(first, k);
                end = k + 1;
            }
        }
        bank.firstBin[static_cast<size_t>(m)] = first;
        bank.endBin[static_cast<size_t>(m)] = end;
    }
    return bank;
}
} // namespace

void MelFilterbank::apply(const float* magnitudes, float* bands) const noexcept
{
    for (size_t m = 0; m < weights.size(); ++m)
    {
        float sum = 0.0f;
        for (int k = firstBin[m]; k < endBin[m]; ++k)
            sum = static_cast<float>(static_cast<double>(sum)
                                     + static_cast<double>(weights[m][static_cast<size_t>(k)])
                                           * static_cast<double>(magnitudes[k]));
        bands[m] = sum;
    }
}

const MelFilterbank& melFilterbank()
{
    static const MelFilterbank bank = makeMelFilterbank();
    return bank;
}
} // namespace VAD
