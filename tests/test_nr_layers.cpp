/*
 * Tests each network layer on its own, recomputing every expected value in double precision from
 * the weights it has set. Conv1D is stepped as a streaming causal dilated convolution, covering
 * its ring write index, push and reset. A separate test fixes the tap order that
 * Neural::setWeights reads from weight text. Further tests cover LayerNormalization without scale
 * or shift, Neural::relu on NaN and negative zero, and FreqConv1DSAME with same padding and stride
 * over band positions. TCNMultiBranchBlock is checked for its input pass-through and for each
 * branch's slice of the concatenation.
 */
#include "neural/WeightTextReader.h"
#include "noise_reduction/TCN.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using NoiseReduction::Activation;

// Draws uniform values in [low, high) from the caller's engine, so a fixed seed repeats every test
// exactly.
std::vector<float> randomValues(size_t count, std::mt19937& rng, float low = -1.0f, float high = 1.0f)
{
    std::uniform_real_distribution<float> value(low, high);
    std::vector<float> values(count);
    for (auto& v : values)
        v = value(rng);
    return values;
}

// Steps a kernel-3 convolution through more than three ring lengths, with a push
// now and then, after construction and again after a reset, and checks every
// output against the causal dilated sum that holds while earlier inputs count as zero.
template <int Dilation>
void checkCausalDilatedConvolution()
{
    // ring is the history the layer keeps: kernel 3 at dilation 2 needs the last 6 inputs, at
    // dilation 4 the last 12.
    constexpr int in = 2, out = 3, kernel = 3, ring = kernel * Dilation;
    NoiseReduction::Conv1D<float, in, out, kernel, Dilation> conv;
    std::mt19937 rng(Dilation);
    // The Map views a temporary vector, which lives until the end of the statement, so the
    // assignment copies its values into the weight matrix in time.
    for (auto& w : conv.weights)
        w = Eigen::Map<const Eigen::MatrixXf>(randomValues(in * out, rng).data(), in, out);
    conv.bias = Eigen::Map<const Eigen::MatrixXf>(randomValues(out, rng).data(), 1, out);

    const int steps = 3 * ring + 2;
    std::vector<std::vector<float>> inputs;
    for (int n = 0; n < steps; ++n)
        inputs.push_back(randomValues(in, rng));

    std::vector<float> firstRun;
    for (int run = 0; run < 2; ++run)
    {
        std::vector<float> outputs;
        for (int n = 0; n < steps; ++n)
        {
            SCOPED_TRACE(testing::Message() << "dilation " << Dilation << ", run " << run << ", step " << n);
            // The write index starts at 0 and steps back by one each call, wrapping: for ring 3
            // the steps 0, 1, 2, 3 give 0, 2, 1, 0. The check also runs before push-only steps, so
            // push must advance it like process does, and after a reset the sequence starts again
            // from 0.
            EXPECT_EQ(conv.writeIndex, (ring - n % ring) % ring);

            const Eigen::MatrixXf before = conv.output;
            // Steps 3, 10, 17 and so on only push: the input enters the history but the output
            // keeps its old value. Later expectations still read those inputs, so pushed inputs
            // must count as history.
            if (n % 7 == 3)
            {
                conv.push(inputs[size_t(n)].data());
                EXPECT_EQ(conv.output, before);
                continue;
            }
            conv.process(inputs[size_t(n)].data());

            for (int o = 0; o < out; ++o)
            {
                double expected = conv.bias(0, o);
                // Tap j weighs the input j * Dilation steps back. Taps that would reach before the
                // first input are skipped, which is what a zeroed history gives.
                for (int j = 0; j < kernel && j * Dilation <= n; ++j)
                    for (int i = 0; i < in; ++i)
                        expected += double(conv.weights[size_t(j)](i, o)) * inputs[size_t(n - j * Dilation)][size_t(i)];
                EXPECT_NEAR(conv.output(0, o), expected, 1e-5);
                // Only steps that ran process add outputs, so both runs collect the same number of
                // outputs in the same order.
                outputs.push_back(conv.output(0, o));
            }
        }
        if (run == 0)
            firstRun = outputs;
        else
            EXPECT_EQ(outputs, firstRun) << "a reset restores the state of a fresh layer";
        // The reset after the first run must bring back exactly the state of a fresh layer, which
        // the second run checks by exact equality.
        conv.reset();
    }
}

TEST(NrConv1D, CausalDilatedStepsWithWriteIndexSequence)
{
    checkCausalDilatedConvolution<1>();
    checkCausalDilatedConvolution<2>();
    checkCausalDilatedConvolution<4>();
}

TEST(NrConv1D, WeightTextTapOrderMeetsNewestInputLast)
{
    // Text element (o * In + i) * K + k: tap k = K - 1 weighs the newest input.
    NoiseReduction::Conv1D<float, 2, 3, 3, 1> conv;
    std::vector<float> tensor(conv.weightCount, 0.0f);
    // With In 2 and K 3, output 2, input 1, tap 2 is element (5 * 3) + 2 = 17, and output 0, input
    // 0, tap 0 is element 0.
    tensor[(2 * 2 + 1) * 3 + 2] = 1.0f;  // output 2, input 1, newest tap
    tensor[(0 * 2 + 0) * 3 + 0] = 10.0f; // output 0, input 0, oldest tap
    Neural::setWeights(conv, tensor);

    const float a[] { 1.0f, 2.0f }, b[] { 3.0f, 4.0f }, c[] { 5.0f, 6.0f };
    conv.process(a);
    conv.process(b);
    conv.process(c);
    // After a, b, c the newest tap sees c, whose channel 1 is 6. The oldest tap sees a, whose
    // channel 0 times 10 gives 10.
    EXPECT_EQ(conv.output(0, 2), 6.0f);  // newest input, channel 1
    EXPECT_EQ(conv.output(0, 0), 10.0f); // oldest input, channel 0
    EXPECT_EQ(conv.output(0, 1), 0.0f);
}

TEST(NrLayerNormalization, NormalisesWithoutParameters)
{
    NoiseReduction::LayerNormalization<float, 32> norm32;
    const std::vector<float> ones(32, 1.0f);
    norm32.process(ones.data());
    // A constant vector equals its mean everywhere, so every numerator is zero whatever the
    // denominator.
    for (float v : norm32.output)
        EXPECT_EQ(v, 0.0f) << "a constant vector divides zeros by sqrt(0.001)";

    NoiseReduction::LayerNormalization<float, 16> norm16;
    std::vector<float> ramp(16);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i);
    norm16.process(ramp.data());
    for (size_t i = 0; i < ramp.size(); ++i)
        EXPECT_NEAR(norm16.output[i], (double(i) - 7.5) / std::sqrt(21.25 + 0.001), 1e-6);

    NoiseReduction::LayerNormalization<float, 256> norm256;
    std::mt19937 rng(3);
    // A narrow range keeps the variance small, so the 0.001 visibly shrinks the output variance
    // below 1.
    const auto x = randomValues(256, rng, -0.05f, 0.08f);
    double mean = 0, variance = 0;
    for (float v : x)
        mean += v / 256.0;
    for (float v : x)
        variance += (v - mean) * (v - mean) / 256.0;
    norm256.process(x.data());
    double outMean = 0, outVariance = 0;
    for (float v : norm256.output)
        outMean += v / 256.0;
    for (float v : norm256.output)
        outVariance += (v - outMean) * (v - outMean) / 256.0;
    EXPECT_NEAR(outMean, 0.0, 1e-6);
    // Dividing each value by sqrt(variance + 0.001) scales the variance by variance / (variance +
    // 0.001).
    EXPECT_NEAR(outVariance, variance / (variance + 0.001), 1e-5) << "the 0.001 is added to the variance";

    auto withNaN = ones;
    withNaN[5] = std::numeric_limits<float>::quiet_NaN();
    // One NaN reaches the mean and the variance, so every output becomes NaN.
    norm32.process(withNaN.data());
    for (float v : norm32.output)
        EXPECT_TRUE(std::isnan(v));
}

TEST(NrLayers, ReluMapsNaNAndNegativeZeroToPositiveZero)
{
    const float nanResult = Neural::relu(std::numeric_limits<float>::quiet_NaN());
    const float negativeZeroResult = Neural::relu(-0.0f);
    EXPECT_EQ(nanResult, 0.0f);
    // The sign-bit checks tell +0 from -0, which EXPECT_EQ alone cannot.
    EXPECT_FALSE(std::signbit(nanResult));
    EXPECT_FALSE(std::signbit(negativeZeroResult));
    EXPECT_EQ(Neural::relu(2.5f), 2.5f);
    EXPECT_EQ(Neural::relu(-1.0f), 0.0f);
}

// Checks a band convolution against the same-size padded cross-correlation of its
// weight text W[o][i][k]: kernel 3 centres output j on position j (stride 1) or
// 2j + 1 (stride 2), positions outside the frame reading zero; kernel 1 is pointwise.
template <int Positions, int In, int Out, int Kernel, int Stride>
void checkSamePadding(Activation activation)
{
    SCOPED_TRACE(testing::Message() << Positions << " positions, " << In << " -> " << Out << ", kernel " << Kernel
                                    << ", stride " << Stride);
    // Weights and bias come from fixed-seed random values, so a failure repeats with the same
    // numbers.
    NoiseReduction::FreqConv1DSAME<float, Positions, In, Out, Kernel, Stride> layer;
    std::mt19937 rng(Positions + In + Out);
    const auto tensor = randomValues(layer.conv.weightCount, rng);
    const auto bias = randomValues(Out, rng);
    Neural::setWeights(layer.conv, tensor);
    Neural::setBias(layer.conv, bias);

    auto frame = [&] {
        std::vector<std::vector<float>> positions;
        for (int p = 0; p < Positions; ++p)
            positions.push_back(randomValues(In, rng));
        return positions;
    };
    const auto positions = frame(), otherPositions = frame();
    auto pointers = [](const std::vector<std::vector<float>>& frameValues) {
        std::vector<const float*> result;
        for (const auto& p : frameValues)
            result.push_back(p.data());
        return result;
    };

    layer.process(pointers(positions).data(), activation);
    const auto firstOutputs = layer.outputs;

    // Each stride keeps Positions / Stride outputs: 256 positions at stride 2 give 128.
    ASSERT_EQ(layer.outputs.size(), size_t(Positions / Stride));
    for (int j = 0; j < Positions / Stride; ++j)
    {
        // Each entry of outputPointers must point at the storage of the matching output row.
        EXPECT_EQ(layer.outputPointers[size_t(j)], layer.outputs[size_t(j)].data());
        // At stride 2, output 0 centres on position 1 and reads positions 0, 1 and 2. At stride 1,
        // output 0 centres on 0 and its left tap falls at -1, which counts as zero.
        const int centre = Kernel == 1 ? j : (Stride == 1 ? j : 2 * j + 1);
        for (int o = 0; o < Out; ++o)
        {
            double expected = bias[size_t(o)];
            for (int k = 0; k < Kernel; ++k)
            {
                const int p = centre + k - Kernel / 2;
                if (p < 0 || p >= Positions)
                    continue;
                for (int i = 0; i < In; ++i)
                    expected += double(tensor[size_t((o * In + i) * Kernel + k)]) * positions[size_t(p)][size_t(i)];
            }
            if (activation == Activation::relu)
                expected = std::max(expected, 0.0);
            EXPECT_NEAR(layer.outputs[size_t(j)][size_t(o)], expected, 1e-5) << "output " << j << ", channel " << o;
        }
    }

    // Running another frame in between and then the first frame again must reproduce the first
    // outputs exactly. Unlike Conv1D, this layer carries no history from frame to frame.
    layer.process(pointers(otherPositions).data(), activation);
    layer.process(pointers(positions).data(), activation);
    EXPECT_EQ(layer.outputs, firstOutputs) << "a frame's outputs do not depend on earlier frames";
}

TEST(NrFreqConv1DSAME, SamePaddingAndStride)
{
    // The shapes cover both kernel sizes, both strides and both activations.
    checkSamePadding<256, 1, 16, 3, 1>(Activation::none);
    checkSamePadding<256, 16, 16, 3, 2>(Activation::relu);
    checkSamePadding<128, 16, 32, 3, 1>(Activation::none);
    checkSamePadding<64, 32, 64, 3, 2>(Activation::relu);
    checkSamePadding<32, 64, 16, 1, 1>(Activation::none);
    checkSamePadding<6, 32, 4, 1, 1>(Activation::relu);
}

using Block = NoiseReduction::TCNMultiBranchBlock<float, 256, 32, 3, 4, 8>;

TEST(NrTCNMultiBranchBlock, ZeroWeightsPassTheInputThrough)
{
    auto block = std::make_unique<Block>();
    std::mt19937 rng(11);
    for (int step = 0; step < 3; ++step)
    {
        // Three steps give the branches' histories time to fill. The output must still equal the
        // input exactly, so with these weights the branches add nothing.
        const auto x = randomValues(256, rng, -3.0f, 3.0f);
        block->process(x.data());
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(block->outputConv.output(0, c), x[size_t(c)]) << "step " << step << ", channel " << c;
    }
}

TEST(NrTCNMultiBranchBlock, EachBranchFillsOnlyItsOwnSlice)
{
    auto block = std::make_unique<Block>();
    for (size_t l = 0; l < block->branches.size(); ++l)
        block->branches[l].dilatedConv.bias.setConstant(float(l + 1));
    std::vector<float> x(256, 0.5f);
    block->process(x.data());
    for (size_t c = 0; c < block->concat.size(); ++c)
        EXPECT_EQ(block->concat[c], float(c / 32 + 1)) << "concat element " << c;
}
} // namespace
