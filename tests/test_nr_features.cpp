#include "noise_reduction/FilterProcessor.h"
#include "test_nr_support.h"
#include "tests/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using NoiseReduction::FilterProcessor;
using NoiseReduction::TCN;

namespace
{
// The stage with the seeded test model, keeping the band features of every frame it analyses.
class FeatureRecorder : public FilterProcessor
{
public:
    using FilterProcessor::FilterProcessor;

    std::vector<std::vector<float>> frames;

protected:
    std::unique_ptr<TCN> buildNetwork() override
    {
        static const nr_test::WeightTexts texts(nr_test::testModelTensors());
        const auto views = texts.views();
        return std::make_unique<TCN>(views);
    }

    void modifySpectrum() override
    {
        FilterProcessor::modifySpectrum();
        frames.push_back(bandFeatures);
    }
};

// The stage's analysis agrees with the training code's (training/nr/features.py,
// fixture written by training/fixtures/nr_features.py): window, input gain,
// framing from the primed start, channel mean, band layout, log scale and the
// floor, on a stereo signal with a whole frame of zeros and a quiet stretch.
TEST(NrFeatures, StageMatchesTheTrainingReference)
{
    const auto input = nr_test::readFloats(ORVALIS2_FIXTURE_DIR "/nr_feature_input.f32");
    const auto expected = nr_test::readFloats(ORVALIS2_FIXTURE_DIR "/nr_feature_features.f32");
    constexpr int bands = NoiseReduction::networkBands;
    const int length = static_cast<int>(input.size() / 2);
    const size_t referenceFrames = expected.size() / bands;

    ParameterTreeHost host;
    NoiseReductionUIContext context;
    context.valueTreeState = &host.tree;
    FeatureRecorder stage(context);
    stage.prepare(2048, 0.5f, 2, 100);

    std::vector<float> left(input.begin(), input.begin() + length), right(input.begin() + length, input.end());
    for (int start = 0; start < length; start += 100)
    {
        float* channels[] = { left.data() + start, right.data() + start };
        stage.processSamples(channels, std::min(100, length - start));
    }

    // The frame that ends with the last sample waits for one more sample.
    ASSERT_EQ(stage.frames.size(), referenceFrames - 1);
    int floored = 0;
    for (size_t frame = 0; frame < stage.frames.size(); ++frame)
        for (size_t band = 0; band < bands; ++band)
        {
            const float want = expected[frame * bands + band];
            const float got = stage.frames[frame][band];
            ASSERT_NEAR(got, want, 2.0e-5f) << "frame " << frame << " band " << band;
            floored += want == 0.0f;
        }
    EXPECT_GT(floored, 2 * bands) << "the fixture no longer reaches the floor";
}
} // namespace
