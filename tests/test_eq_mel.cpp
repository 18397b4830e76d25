/*
 * Checks AutoEQ::DataProcessor::mapMel, which maps a 1025-bin spectrum to melBands band values, by
 * feeding it single-bin impulses, constants, silence and non-finite values. map prefills the
 * output with NaN, and impulse and bandsOf build on it to read which bands weigh a given bin and
 * by how much. The tests pin exact weights, the bins 7 to 682 that any band reads, how many bands
 * share each bin, and that each band's weights sum to one.
 */
#include "auto_eq/DataProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

namespace
{
using Bands = std::array<float, AutoEQ::DataProcessor::melBands>;
constexpr int spectrumSize = 1025;

Bands map(const std::vector<float>& spectrum)
{
    Bands bands;
    // A band that mapMel leaves unwritten stays NaN and fails every comparison below, so each test
    // also proves that every band is written.
    bands.fill(std::numeric_limits<float>::quiet_NaN());
    AutoEQ::DataProcessor::mapMel(spectrum.data(), bands.data());
    return bands;
}

// bin must be below size; every other bin is zero.
std::vector<float> impulse(int bin, float value = 1.0f, int size = spectrumSize)
{
    std::vector<float> spectrum(static_cast<size_t>(size), 0.0f);
    spectrum[static_cast<size_t>(bin)] = value;
    return spectrum;
}

// Bands that weigh the bin (its impulse response is nonzero there).
std::set<int> bandsOf(int bin)
{
    // Only exactly nonzero outputs count, so a weight that rounds to zero in float would not be
    // reported.
    const auto bands = map(impulse(bin));
    std::set<int> found;
    for (int b = 0; b < AutoEQ::DataProcessor::melBands; ++b)
        if (bands[static_cast<size_t>(b)] != 0.0f)
            found.insert(b);
    return found;
}

TEST(EqMel, ImpulsesGiveTheBandWeights)
{
    struct Case
    {
        int bin;
        int band;
        float weight;
    };
    // The triangle rule evaluated in double precision; the table may differ from it by 4e-6.
    const Case cases[] = {
        { 7, 0, 0.102647855f },      { 8, 0, 0.68969008f },        { 9, 0, 0.207662065f },
        { 9, 1, 0.585435504f },      { 10, 1, 0.414564496f },      { 10, 2, 0.396598194f },
        { 11, 2, 0.603401806f },     { 319, 93, 2.05687725e-6f },  { 656, 127, 0.00318336205f },
        { 669, 127, 0.0728886446f }, { 682, 127, 0.00352429834f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "bin " << c.bin << ", band " << c.band);
        const auto bands = map(impulse(c.bin));
        // The 4e-6 tolerance covers the gap between the double-precision rule and the table; the
        // next check keeps a tiny weight such as 2.06e-6 at bin 319 from passing as zero.
        EXPECT_NEAR(bands[static_cast<size_t>(c.band)], c.weight, 4e-6f);
        EXPECT_GT(bands[static_cast<size_t>(c.band)], 0.0f);
    }
}

TEST(EqMel, TableCoversBinsSevenTo682InOneOrTwoNeighbouringBands)
{
    std::vector<int> bandWidths(AutoEQ::DataProcessor::melBands, 0);
    std::vector<double> bandSums(AutoEQ::DataProcessor::melBands, 0.0);
    int nonzeros = 0;
    for (int bin = 0; bin < spectrumSize; ++bin)
    {
        SCOPED_TRACE(testing::Message() << "bin " << bin);
        const auto bands = map(impulse(bin));
        const auto found = bandsOf(bin);
        nonzeros += static_cast<int>(found.size());
        for (int b : found)
        {
            ++bandWidths[static_cast<size_t>(b)];
            bandSums[static_cast<size_t>(b)] += bands[static_cast<size_t>(b)];
        }

        // Bins 7 and 8 feed only band 0, and bins 669 to 682 only band 127; each bin between feeds
        // two bands, and the rbegin check makes them adjacent.
        if (bin < 7 || bin > 682)
            EXPECT_TRUE(found.empty());
        else if (bin <= 8)
            EXPECT_EQ(found, std::set<int>({ 0 }));
        else if (bin >= 669)
            EXPECT_EQ(found, std::set<int>({ 127 }));
        else
        {
            ASSERT_EQ(found.size(), 2u);
            EXPECT_EQ(*found.rbegin(), *found.begin() + 1);
        }
    }

    // Worked count: bins 7, 8 and 669 to 682 give 16 single entries, and bins 9 to 668 give 660
    // pairs, or 1320 entries, for 1336 in all.
    EXPECT_EQ(nonzeros, 1336);
    EXPECT_EQ(bandWidths[1], 2);
    EXPECT_EQ(bandWidths[2], 2);
    // With 682 the last bin read, 27 bins means band 127 starts at bin 656, the first weight
    // listed for it above.
    EXPECT_EQ(bandWidths[127], 27);
    // Weights summing to one per band is what lets a constant spectrum map to that constant in the
    // next test.
    for (double sum : bandSums)
        EXPECT_NEAR(sum, 1.0, 1.5e-7);
}

TEST(EqMel, ConstantSpectrumGivesTheConstantInEveryBand)
{
    for (float c : { 1.0f, 0.37f, 1.0e-6f, 3.0e4f })
    {
        SCOPED_TRACE(c);
        const auto bands = map(std::vector<float>(spectrumSize, c));
        for (float v : bands)
            EXPECT_NEAR(v, c, 2.5e-7f * c);
    }
}

TEST(EqMel, SilenceGivesPositiveZerosWhateverTheOutputHeld)
{
    for (float v : map(std::vector<float>(spectrumSize, 0.0f)))
    {
        EXPECT_EQ(v, 0.0f);
        // A -0.0 would pass the equality above; signbit tells it apart.
        EXPECT_FALSE(std::signbit(v));
    }
}

TEST(EqMel, NonFiniteBinReachesExactlyTheBandsHoldingIt)
{
    for (int bin : { 7, 8, 9, 319, 400, 668, 682 })
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE(testing::Message() << "bin " << bin << ", value " << bad);
            const auto bands = map(impulse(bin, bad));
            std::set<int> nonFinite;
            for (int b = 0; b < AutoEQ::DataProcessor::melBands; ++b)
                if (! std::isfinite(bands[static_cast<size_t>(b)]))
                    nonFinite.insert(b);
                else
                    EXPECT_EQ(bands[static_cast<size_t>(b)], 0.0f);
            // A NaN or infinity in one bin must reach exactly the bands that weigh it, while every
            // other band stays exactly zero.
            EXPECT_EQ(nonFinite, bandsOf(bin));
        }
    EXPECT_EQ(bandsOf(7), std::set<int>({ 0 }));
    EXPECT_EQ(bandsOf(682), std::set<int>({ 127 }));
}

TEST(EqMel, BinsOutsideSevenTo682AreNeverRead)
{
    // The spectrum ends right after bin 682, the last bin read, so mapMel must not read past it.
    std::vector<float> spectrum(683);
    for (size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = 0.5f + 0.001f * static_cast<float>(k % 97);
    const auto clean = map(spectrum);

    for (size_t k = 0; k < 7; ++k)
        spectrum[k] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(map(spectrum), clean);

    std::vector<float> longer(spectrum);
    // Infinities after bin 682 and NaNs below bin 7 must leave the bands bitwise equal to the
    // clean result.
    longer.resize(spectrumSize, std::numeric_limits<float>::infinity());
    EXPECT_EQ(map(longer), clean);
}
} // namespace
