#include "noise_reduction/MMSELookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace NoiseReduction;

namespace
{
constexpr float infinity = std::numeric_limits<float>::infinity();

// E1 from the standard library's Ei, independent of the evaluator under test.
double referenceE1(double xi)
{
    return -std::expint(-xi);
}

// xi / (1 + xi) * exp(E1(xi) / 2) in double precision, xi from dB.
double referenceGain(double snrDb)
{
    const double xi = std::pow(10.0, snrDb / 10.0);
    return xi / (1.0 + xi) * std::exp(referenceE1(xi) / 2.0);
}

// The a-priori SNRs of the points of the gain table, as the table builds them.
std::vector<float> tablePoints()
{
    std::vector<float> points;
    for (size_t i = 0; i < MMSE_Lookup::numPoints; ++i)
        points.push_back(std::min(40.0f, 100.0f * static_cast<float>(i) / 4095.0f + -60.0f));
    return points;
}
} // namespace

TEST(NrGainRule, NetworkOutputsMapToSnrAndGain)
{
    struct Case
    {
        float y;
        float snrDb;
        double gain;
    };
    const Case cases[] = {
        { 0.5f, -5.0f, 0.37062f },
        { 0.75f, 9.8388f, referenceGain(9.8388) },
        { 0.9f, 23.194f, referenceGain(23.194) },
        { 0.1f, -33.194f, referenceGain(-33.194) },
        { 1.0f, infinity, 0.99990f },
        { 0.0f, -infinity, 0.0f },
    };
    const auto& lookup = MMSE_Lookup::shared_instance();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.y);
        const float snr = Helpers::aPrioriSnrDb(c.y, 7);
        if (std::isinf(c.snrDb))
            EXPECT_EQ(snr, c.snrDb);
        else
            EXPECT_NEAR(snr, c.snrDb, 2.0e-3f);
        EXPECT_NEAR(lookup.gainForNetworkOutput(c.y, 7), c.gain, 1.0e-5 + 1.0e-4 * c.gain);
    }
    EXPECT_EQ(lookup.gainForNetworkOutput(0.0f, 200), 0.0f);
}

TEST(NrGainRule, InverseErrorFunctionInvertsErf)
{
    EXPECT_EQ(Helpers::erfinv(0.0f), 0.0f);
    EXPECT_NEAR(Helpers::erfinv(0.5f), 0.47693628f, 1.0e-7f);
    EXPECT_NEAR(Helpers::erfinv(0.8f), 0.9061938f, 1.0e-7f);
    EXPECT_EQ(Helpers::erfinv(1.0f), infinity);
    EXPECT_EQ(Helpers::erfinv(-1.0f), -infinity);

    // Both polynomials, across their switch near |x| = 0.9989.
    for (float x = -0.99999f; x < 1.0f; x += 0.00037f)
    {
        const double y = Helpers::erfinv(x);
        EXPECT_NEAR(std::erf(y), x, 4.0e-7 + 4.0e-7 * std::abs(x)) << x;
        EXPECT_EQ(Helpers::erfinv(-x), -Helpers::erfinv(x)) << x;
    }
}

TEST(NrGainRule, TableCutsOffAtMinus60AndHoldsItsTopAbove40)
{
    const auto& lookup = MMSE_Lookup::shared_instance();
    EXPECT_EQ(lookup.gainForSnrDb(-60.0f), 0.0f);
    EXPECT_EQ(lookup.gainForSnrDb(-1000.0f), 0.0f);
    EXPECT_EQ(lookup.gainForSnrDb(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_NEAR(lookup.gainForSnrDb(-59.99f), 7.502e-4f, 2.0e-7f);
    EXPECT_NEAR(lookup.gainForSnrDb(40.0f), 0.99990f, 1.0e-5f);
    EXPECT_EQ(lookup.gainForSnrDb(1000.0f), lookup.gainForSnrDb(40.0f));
    EXPECT_EQ(lookup.gainForSnrDb(infinity), lookup.gainForSnrDb(40.0f));
}

TEST(NrGainRule, TablePointsFollowTheMmseLsaGain)
{
    const std::pair<float, float> points[] = {
        { -60.0f, 7.4931e-4f }, { -20.0f, 0.074560f }, { 0.0f, 0.55797f }, { 20.0f, 0.99010f }, { 40.0f, 0.99990f },
    };
    for (const auto& [snrDb, gain] : points)
        EXPECT_NEAR(Helpers::mmse_lsa_dB(snrDb), gain, gain * 1.0e-4f) << snrDb;

    const auto& table = MMSE_Lookup::shared_instance().getTable();
    for (float snrDb : tablePoints())
    {
        EXPECT_NEAR(table.processSampleUnchecked(snrDb), referenceGain(snrDb), 2.0e-6 * referenceGain(snrDb) + 1.0e-7)
            << snrDb;
    }
}

TEST(NrGainRule, ExponentialIntegralMatchesKnownValues)
{
    const std::pair<double, float> cases[] = {
        { 1.0, 0.21938393f },    { 10.0, 4.1569689e-06f }, { 0.001, 6.3315394f },
        { 4.99, 0.0011618527f }, { 5.01, 0.0011349002f },
    };
    for (const auto& [xi, e1] : cases)
    {
        const auto value = -static_cast<float>(Helpers::ExpIntCalculator::ei(-static_cast<long double>(xi)));
        EXPECT_FLOAT_EQ(value, e1) << xi;
        EXPECT_NEAR(value, referenceE1(xi), 1.0e-7 * referenceE1(xi)) << xi;
    }
}

// Where long double has no more bits than double, the continued fraction's
// tolerance is finer than the arithmetic; every table point must still end,
// with the value of the extended-precision evaluation (the series loses a few
// more bits to cancellation at double precision, and far out the values are
// subnormal doubles).
TEST(NrGainRule, ContinuedFractionEndsAtDoublePrecision)
{
    using Calculator = Helpers::ExpIntCalculator;
    for (float snrDb : tablePoints())
    {
        const double xi = std::max(1.0e-12f, std::pow(10.0f, snrDb / 10.0f));
        const double atDouble = Calculator::ei(-xi);
        const auto extended = static_cast<double>(Calculator::ei(-static_cast<long double>(xi)));
        ASSERT_NEAR(atDouble, extended, (xi > 5.0 ? 1.0e-14 : 1.0e-9) * std::abs(extended) + 1.0e-300) << snrDb;
    }
}

TEST(NrGainRule, OneTableServesTheProcess)
{
    EXPECT_EQ(&MMSE_Lookup::shared_instance(), &MMSE_Lookup::shared_instance());
}
