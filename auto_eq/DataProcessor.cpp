/*
 * Builds a sparse table of 128 mel-spaced triangular weights over transform bins during static
 * initialisation, then uses it to reduce a magnitude spectrum to mel bands. The MelTable
 * constructor gives each band a first bin, a run length and an offset into one shared weight
 * array, with each band's weights normalised to sum to 1. mapMel then walks that table without
 * allocating.
 */
#include "auto_eq/DataProcessor.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace AutoEQ
{
namespace
{
constexpr size_t bandCount = DataProcessor::melBands;
// Every positive weight of the table below; the tests check the count.
constexpr size_t weightCapacity = 1336;

double mel(double hertz)
{
    // HTK mel scale; for example mel(700) = 1127 · ln 2 ≈ 781.
    return 1127.0 * std::log(1.0 + hertz / 700.0);
}

// Sparse band table: band b weighs bins first[b] .. first[b] + length[b] - 1 with
// weights[offset[b] ...]. Triangles are linear in mel; each band sums to 1.
struct MelTable
{
    std::array<int, bandCount> first {};
    std::array<int, bandCount> length {};
    std::array<size_t, bandCount> offset {};
    std::array<float, weightCapacity> weights {};

    MelTable()
    {
        // Bins are 11.71875 Hz apart; bins 1 .. 2048 reach 24 kHz.
        constexpr double binHertz = 48000.0 / 4096.0;
        constexpr int highestBin = 2048;
        const double low = mel(80.0);
        // The 128 bands need 130 evenly spaced mel edges, so the span gets bandCount + 1 steps.
        // Band b runs from edge b to edge b + 2 and has its centre at edge b + 1.
        const double step = (mel(8000.0) - low) / static_cast<double>(bandCount + 1);

        size_t used = 0;
        for (size_t b = 0; b < bandCount; ++b)
        {
            const double lower = low + static_cast<double>(b) * step;
            const double centre = low + static_cast<double>(b + 1) * step;
            const double upper = low + static_cast<double>(b + 2) * step;

            std::array<double, 64> raw {};
            int count = 0;
            double sum = 0.0;
            first[b] = -1;
            for (int k = 1; k <= highestBin; ++k)
            {
                const double x = mel(k * binHertz);
                // The weight rises from 0 at lower to 1 at centre and falls back to 0 at upper;
                // fmax turns values outside the triangle into 0.
                const double w
                    = std::fmax(0.0, std::fmin((x - lower) / (centre - lower), (upper - x) / (upper - centre)));
                // Because the triangle is convex, the bins it keeps form one contiguous run.
                if (w <= 0.0)
                    continue;
                if (first[b] < 0)
                    first[b] = k;
                // At most 64 weights are kept per band; any further bins are dropped, and the sum
                // covers only the kept ones.
                if (static_cast<size_t>(count) == raw.size())
                    break;
                raw[static_cast<size_t>(count++)] = w;
                sum += w;
            }

            // A band with no positive bin gets first 0 and length 0, so mapMel writes 0 for it.
            first[b] = first[b] < 0 ? 0 : first[b];
            offset[b] = used;
            // Writing stops at weightCapacity, and length records only what was actually stored.
            for (size_t i = 0; i < static_cast<size_t>(count) && used < weights.size(); ++i)
                weights[used++] = static_cast<float>(raw[i] / sum);
            length[b] = static_cast<int>(used - offset[b]);
        }
    }
};

// Built during static initialisation, before any audio runs.
const MelTable table;
} // namespace

void DataProcessor::mapMel(const float* spectrum, float* bands)
{
    for (size_t b = 0; b < bandCount; ++b)
    {
        const float* bins = spectrum + table.first[b];
        const float* w = table.weights.data() + table.offset[b];
        float sum = 0.0f;
        for (int i = 0; i < table.length[b]; ++i)
            sum = static_cast<float>(static_cast<double>(sum)
                                     + static_cast<double>(bins[i]) * static_cast<double>(w[i]));
        bands[b] = sum;
    }
}
} // namespace AutoEQ
