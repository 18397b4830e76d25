#include "vad/TCN.h"

#include "neural/WeightTextReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
using Row16 = Eigen::Matrix<float, 1, 16>;

Row16 rowOf(const std::array<float, 16>& values)
{
    return Eigen::Map<const Row16>(values.data());
}

std::array<float, 16> input(int step)
{
    std::array<float, 16> x;
    for (int c = 0; c < 16; ++c)
        x[static_cast<size_t>(c)] = std::sin(0.7f * static_cast<float>(step) + 0.3f * static_cast<float>(c));
    return x;
}

// The dilated 16-channel convolution of the second block (dilation 2, a ring of
// six slots): after a reset the older taps read zero, later the taps meet the
// inputs 2 and 4 steps back, and the write index runs down through the ring.
TEST(VadConv1D, DilatedRingAfterReset)
{
    VAD::Conv1D<float, 16, 16, 3, 2> conv;
    for (int j = 0; j < 3; ++j)
        conv.weights[static_cast<size_t>(j)] = Neural::Matrix<float>::Random(16, 16);
    conv.bias = Neural::Matrix<float>::Random(1, 16);

    for (int pass = 0; pass < 2; ++pass)
    {
        const int expectedWriteIndex[] = { 0, 5, 4, 3, 2, 1, 0, 5, 4 };
        std::vector<std::array<float, 16>> pushed;
        for (int step = 0; step < 9; ++step)
        {
            EXPECT_EQ(conv.writeIndex, expectedWriteIndex[step]) << "pass " << pass << " step " << step;
            pushed.push_back(input(step + 10 * pass));
            conv.process(pushed.back().data());

            Row16 expected = conv.bias;
            for (int j = 0; j < 3; ++j)
                if (step - 2 * j >= 0)
                    expected += rowOf(pushed[static_cast<size_t>(step - 2 * j)]) * conv.weights[static_cast<size_t>(j)];
            EXPECT_TRUE(conv.output.isApprox(expected, 1e-5f)) << "pass " << pass << " step " << step;
        }
        conv.reset();
    }
}

// Encoder stages as the network uses them, weighted so that every output names
// its window: tap weights 1, 100, 10000 (oldest to newest position of the
// window as stored in the text) on inputs x[p] = p + 1, zeros outside.
TEST(VadFreqConv1DSAME, PaddingWindowsOfTheEncoderStages)
{
    const std::vector<float> taps { 1.0f, 100.0f, 10000.0f };
    auto windowValue = [](int positions, int first) {
        double value = 0.0;
        for (int t = 0; t < 3; ++t)
        {
            const int p = first + t;
            if (p >= 0 && p < positions)
                value += std::pow(100.0, t) * (p + 1);
        }
        return value;
    };

    std::vector<float> frame(48);
    std::vector<const float*> positions;
    for (int p = 0; p < 48; ++p)
        frame[static_cast<size_t>(p)] = static_cast<float>(p + 1);
    for (auto& value : frame)
        positions.push_back(&value);

    VAD::FreqConv1DSAME<float, 48, 1, 1, 3, 1> strideOne;
    Neural::setWeights(strideOne.conv, taps);
    VAD::FreqConv1DSAME<float, 48, 1, 1, 3, 2> strideTwo;
    Neural::setWeights(strideTwo.conv, taps);

    for (int repeat = 0; repeat < 2; ++repeat)
    {
        strideOne.process(positions.data(), VAD::Activation::none);
        strideTwo.process(positions.data(), VAD::Activation::none);
        ASSERT_EQ(strideOne.outputs.size(), 48u);
        ASSERT_EQ(strideTwo.outputs.size(), 24u);
        for (int j = 0; j < 48; ++j)
            EXPECT_DOUBLE_EQ(strideOne.outputs[static_cast<size_t>(j)][0], windowValue(48, j - 1))
                << "stride 1, output " << j;
        for (int j = 0; j < 24; ++j)
            EXPECT_DOUBLE_EQ(strideTwo.outputs[static_cast<size_t>(j)][0], windowValue(48, 2 * j))
                << "stride 2, output " << j;
    }
    // The ends spelled out: zero left of position 0 at stride 1; positions 46, 47 and a zero at stride 2.
    EXPECT_EQ(strideOne.outputs[0][0], 100.0f * 1 + 10000.0f * 2);
    EXPECT_EQ(strideTwo.outputs[23][0], 1.0f * 47 + 100.0f * 48);
}

TEST(VadLayerNormalization, ConstantAndRampVectors)
{
    VAD::LayerNormalization<float, 16> norm;
    std::array<float, 16> constant;
    constant.fill(3.25f);
    norm.process(constant.data());
    for (float v : norm.output)
        EXPECT_EQ(v, 0.0f);

    std::array<float, 16> ramp;
    for (int i = 0; i < 16; ++i)
        ramp[static_cast<size_t>(i)] = static_cast<float>(i);
    norm.process(ramp.data());
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(norm.output[static_cast<size_t>(i)], (i - 7.5) / std::sqrt(21.25 + 0.001), 1e-6);
}

// Weight text with w[(o * IN + o) * 3 + 2] = 1: the identity on the newest input.
TEST(VadConv1D, TextTapTwoMeetsTheNewestInput)
{
    std::vector<float> text(16 * 16 * 3, 0.0f);
    for (int o = 0; o < 16; ++o)
        text[static_cast<size_t>((o * 16 + o) * 3 + 2)] = 1.0f;
    VAD::Conv1D<float, 16, 16, 3, 4> conv;
    Neural::setWeights(conv, text);
    for (int step = 0; step < 20; ++step)
    {
        const auto x = input(step);
        conv.process(x.data());
        EXPECT_TRUE(conv.output.isApprox(rowOf(x))) << "step " << step;
    }
}

TEST(VadTCNMultiBranchBlock, ZeroWeightsPassTheInputThrough)
{
    VAD::TCNMultiBranchBlock<float, 16, 16, 3, 32, 1> block;
    for (int step = 0; step < 5; ++step)
    {
        const auto x = input(step);
        block.process(x.data());
        EXPECT_TRUE(block.outputConv.output.isApprox(rowOf(x))) << "step " << step;
    }
}
} // namespace
