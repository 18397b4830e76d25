/*
 * Checks the 48-band mel filterbank's weight table and the mapping from band values to log
 * features. melFilterbank() returns one bank whose rows hold weights over numBins magnitude bins,
 * nonzero only within [firstBin, endBin). apply turns magnitudes into band values, and
 * SignalAnalyzer::logFeature turns a band value into a feature.
 */
#include "vad/MelFilterbank.h"
#include "vad/SignalAnalyzer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace
{
TEST(VadMelFilterbank, RowsSumToOneOverTheirOwnBins)
{
    const auto& bank = VAD::melFilterbank();
    int nonZeros = 0;
    for (int m = 0; m < VAD::MelFilterbank::numBands; ++m)
    {
        const auto& row = bank.weights[static_cast<size_t>(m)];
        // Each row is normalised over the bins it covers, so its sum is one within float rounding.
        EXPECT_NEAR(std::accumulate(row.begin(), row.end(), 0.0), 1.0, 2e-6) << "band " << m;
        for (int k = 0; k < VAD::MelFilterbank::numBins; ++k)
        {
            const bool inside = k >= bank.firstBin[static_cast<size_t>(m)] && k < bank.endBin[static_cast<size_t>(m)];
            EXPECT_EQ(row[static_cast<size_t>(k)] != 0.0f, inside) << "band " << m << " bin " << k;
            nonZeros += row[static_cast<size_t>(k)] != 0.0f;
        }
        // Each band spans between 2 and 18 bins, and the 48 rows together hold 330 nonzero
        // weights.
        EXPECT_GE(bank.endBin[static_cast<size_t>(m)] - bank.firstBin[static_cast<size_t>(m)], 2);
        EXPECT_LE(bank.endBin[static_cast<size_t>(m)] - bank.firstBin[static_cast<size_t>(m)], 18);
    }
    EXPECT_EQ(nonZeros, 330);
    EXPECT_EQ(bank.firstBin[0], 1) << "bin 0 carries no weight";
}

TEST(VadMelFilterbank, EdgeBandsCoverTheirBins)
{
    const auto& bank = VAD::melFilterbank();
    EXPECT_EQ(bank.firstBin[0], 1);
    EXPECT_EQ(bank.endBin[0], 3);
    // The first band splits between bins 1 and 2, with 0.23283 and 0.76717 summing to one.
    EXPECT_NEAR(bank.weights[0][1], 0.23283f, 1e-5f);
    EXPECT_NEAR(bank.weights[0][2], 0.76717f, 1e-5f);
    EXPECT_EQ(bank.firstBin[1], 2);
    EXPECT_EQ(bank.endBin[1], 4);
    EXPECT_EQ(bank.firstBin[47], 153);
    EXPECT_EQ(bank.endBin[47], 171);
}

TEST(VadMelFilterbank, AppliesWeightsToMagnitudes)
{
    const auto& bank = VAD::melFilterbank();
    std::array<float, VAD::MelFilterbank::numBins> ones;
    ones.fill(1.0f);
    std::array<float, VAD::MelFilterbank::numBands> bands {};
    // Because every row sums to one, all-ones magnitudes give 1 in every band.
    bank.apply(ones.data(), bands.data());
    for (float band : bands)
        EXPECT_NEAR(band, 1.0f, 1e-5f);

    std::array<float, VAD::MelFilterbank::numBins> impulse {};
    impulse[2] = 3.0f;
    // An impulse at bin 2 reaches only the two bands whose ranges contain bin 2, and band 2 gets
    // nothing.
    bank.apply(impulse.data(), bands.data());
    EXPECT_FLOAT_EQ(bands[0], 3.0f * bank.weights[0][2]);
    EXPECT_FLOAT_EQ(bands[1], 3.0f * bank.weights[1][2]);
    EXPECT_EQ(bands[2], 0.0f);
}

TEST(VadFeatures, LogFeatureOfBandValues)
{
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float band;
        float feature;
    } cases[] = {
        { 0.0f, 0.0f },
        { 1.0f, 1.0f },
        { std::exp(14.0f), 2.0f },
        { std::exp(-7.0f), 0.5f },
        { std::exp(-14.5f), 0.0f },
        { 1e-30f, 0.0f },
        { infinity, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(VAD::SignalAnalyzer::logFeature(c.band), c.feature, 1e-6f) << "band value " << c.band;
}
} // namespace
