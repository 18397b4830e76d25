/*
 * Checks which row of transform sizes transformSizesForSampleRate returns for a sample rate. Each
 * case pairs a rate with its expected row, and the one test compares all three sizes field by
 * field. Supported rates, with 44100 and 88200, map to their nearest row; the other cases probe
 * the bounds between rows, the ends and invalid input.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/stft/TransformSizes.h"

namespace
{
// Each row doubles every size of the row before it, as the rate doubles.
constexpr TransformSizes rate24k { 1024, 2048, 512 };
constexpr TransformSizes rate48k { 2048, 4096, 1024 };
constexpr TransformSizes rate96k { 4096, 8192, 2048 };
constexpr TransformSizes rate192k { 8192, 16384, 4096 };

struct RateCase
{
    double sampleRate;
    TransformSizes expected;
};

class TransformSizesByRate : public testing::TestWithParam<RateCase>
{};

TEST_P(TransformSizesByRate, PicksTheRowOfTheNearestSupportedRate)
{
    const auto [sampleRate, expected] = GetParam();
    const auto sizes = transformSizesForSampleRate(sampleRate);

    EXPECT_EQ(sizes.noiseReduction, expected.noiseReduction);
    EXPECT_EQ(sizes.spectralCorrection, expected.spectralCorrection);
    EXPECT_EQ(sizes.voiceActivity, expected.voiceActivity);
}

INSTANTIATE_TEST_SUITE_P(SupportedRates, TransformSizesByRate,
                         testing::Values(RateCase { 24000.0, rate24k }, RateCase { 44100.0, rate48k },
                                         RateCase { 48000.0, rate48k }, RateCase { 88200.0, rate96k },
                                         RateCase { 96000.0, rate96k }, RateCase { 192000.0, rate192k }));

// Between rows the nearer wins: 32000 takes rate24k, 36000 rate48k, 64000 rate48k, 70000 rate96k.
// Above 192000 stays rate192k; zero, negative, NaN and infinity give rate48k.
INSTANTIATE_TEST_SUITE_P(
    OtherRates, TransformSizesByRate,
    testing::Values(RateCase { 8000.0, rate24k }, RateCase { 16000.0, rate24k }, RateCase { 22050.0, rate24k },
                    RateCase { 32000.0, rate24k }, RateCase { 36000.0, rate48k }, RateCase { 64000.0, rate48k },
                    RateCase { 70000.0, rate96k }, RateCase { 128000.0, rate96k }, RateCase { 140000.0, rate192k },
                    RateCase { 176400.0, rate192k }, RateCase { 352800.0, rate192k }, RateCase { 384000.0, rate192k },
                    RateCase { 47999.5, rate48k }, RateCase { 0.0, rate48k }, RateCase { -48000.0, rate48k },
                    RateCase { std::numeric_limits<double>::quiet_NaN(), rate48k },
                    RateCase { std::numeric_limits<double>::infinity(), rate48k }));
} // namespace
