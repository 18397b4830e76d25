#include "auto_eq/DataProcessor.h"

#include "test_nr_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The training code computes the analyser's mel bands with its own copy of the
// table (training/eq/features.py); both must agree, or the networks are trained
// on features the plug-in never produces. The fixture holds four 2049-bin
// spectra (a slope, a run of zeros, spikes, a spectrum near 1e-6) and the bands
// the training code gives them.
TEST(EqMel, MatchesTheTrainingReferenceOnTheFixture)
{
    const std::string dir = std::string(ORVALIS2_SOURCE_DIR) + "/tests/fixtures/";
    const auto spectra = nr_test::readFloats(dir + "eq_mel_reference_spectra.f32");
    const auto expected = nr_test::readFloats(dir + "eq_mel_reference_bands.f32");
    constexpr size_t bins = 2049;
    constexpr auto bands = static_cast<size_t>(AutoEQ::DataProcessor::melBands);
    ASSERT_EQ(spectra.size(), 4 * bins);
    ASSERT_EQ(expected.size(), 4 * bands);

    std::vector<float> out(bands);
    for (size_t s = 0; s < 4; ++s)
    {
        AutoEQ::DataProcessor::mapMel(spectra.data() + s * bins, out.data());
        for (size_t b = 0; b < bands; ++b)
        {
            const float want = expected[s * bands + b];
            EXPECT_NEAR(out[b], want, 2e-6f * std::fabs(want) + 1e-12f) << "spectrum " << s << " band " << b;
        }
    }
}
