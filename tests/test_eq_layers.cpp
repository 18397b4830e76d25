/*
 * Tests for the auto EQ's neural layers, each checked against values worked out by hand or in
 * double precision. The checks cover the leaky rectifier, the tap order of a one-dimensional
 * convolution, and the inputs that feed each output of the same-size frequency convolution.
 * Further checks confirm that upsampling, reshaping and expanding keep the position order, that
 * the gated recurrent unit matches a reference step, and that a step allocates no memory. All
 * inputs come from seeded generators, so a run sees the same numbers each time with the same
 * standard library.
 */
#include "auto_eq/EQGRU.h"
#include "neural/WeightTextReader.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <vector>

namespace
{
// Uniform values in [-scale, scale) from a Mersenne Twister seeded with the given seed; different
// tests use different seeds so their data do not coincide.
std::vector<float> randomValues(size_t count, unsigned seed, float scale = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> value(-scale, scale);
    std::vector<float> values(count);
    for (auto& v : values)
        v = value(rng);
    return values;
}

TEST(EqLayers, LeakyRectifier)
{
    // The default slope is 0.05, so -1 maps to -0.05 while zero and positive inputs pass
    // unchanged.
    EXPECT_EQ(Neural::leakyRelu(-1.0f), -0.05f);
    EXPECT_EQ(Neural::leakyRelu(2.0f), 2.0f);
    EXPECT_EQ(Neural::leakyRelu(0.0f), 0.0f);
    // An explicit slope overrides the default: -2 × 0.05 = -0.1.
    EXPECT_EQ(Neural::leakyRelu(-2.0f, 0.05f), -0.1f);
    // NaN is not swallowed by either branch; it comes out as NaN.
    EXPECT_TRUE(std::isnan(Neural::leakyRelu(std::numeric_limits<float>::quiet_NaN())));
}

TEST(EqLayers, ConvolutionTapsLoadNewestLast)
{
    // Only tap k of the [out][in][kernel] data is 1: the output is the input of 2 - k steps ago.
    const std::vector<float> inputs { 3.0f, 5.0f, 7.0f, 11.0f, 13.0f };
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(k);
        // One input channel, one output channel and three taps, with the layer keeping its own
        // history of past inputs between calls.
        Conv1D<float, 1, 1, 3, 1> conv;
        std::vector<float> data(3, 0.0f);
        data[static_cast<size_t>(k)] = 1.0f;
        Neural::setWeights(conv, data);
        const std::vector<float> bias { 0.5f };
        Neural::setBias(conv, bias);

        // Tap 2 weights the newest input (no delay) and tap 0 the oldest. For k = 0 at t = 2 the
        // output is inputs[0] + 0.5 = 3.5.
        const int delay = 2 - k;
        for (size_t t = 0; t < inputs.size(); ++t)
        {
            conv.process(&inputs[t]);
            // Until the history has filled, the selected tap sees the zero start state, so the
            // output is the bias alone.
            const float expected = t >= size_t(delay) ? inputs[t - size_t(delay)] : 0.0f;
            EXPECT_EQ(conv.output(0, 0), expected + 0.5f);
        }
    }
}

// For every output position, the input positions that change it when perturbed.
template <typename Layer, int Positions, int In>
std::vector<std::set<int>> receptiveFields(Layer& layer)
{
    // The frame is perturbed in place; the pointers into it stay valid, so each process call sees
    // the current values.
    auto frame = randomValues(size_t(Positions) * In, 1);
    std::vector<const float*> pointers;
    for (int p = 0; p < Positions; ++p)
        pointers.push_back(frame.data() + p * In);

    // No activation, so the layer is affine and a +1 on an input changes every output that weights
    // it with a nonzero value.
    layer.process(pointers.data(), Neural::Activation::none);
    const auto base = layer.outputs;
    std::vector<std::set<int>> fields(base.size());
    for (int p = 0; p < Positions; ++p)
    {
        // Raising all channels of one position together makes the position count as an input even
        // if single weights cancel.
        for (int c = 0; c < In; ++c)
            frame[size_t(p * In + c)] += 1.0f;
        layer.process(pointers.data(), Neural::Activation::none);
        for (size_t j = 0; j < base.size(); ++j)
            if (layer.outputs[j] != base[j])
                fields[j].insert(p);
        // Undoing the perturbation restores the base frame before the next position is tried.
        for (int c = 0; c < In; ++c)
            frame[size_t(p * In + c)] -= 1.0f;
    }
    return fields;
}

template <typename Layer, int Positions, int In, int Out, int Kernel, int Stride>
void checkSamePadding()
{
    SCOPED_TRACE(testing::Message() << Positions << " positions, kernel " << Kernel << ", stride " << Stride);
    Layer layer;
    Neural::setWeights(layer.conv, randomValues(size_t(Out) * In * Kernel, 2));
    Neural::setBias(layer.conv, randomValues(size_t(Out), 3));

    const auto fields = receptiveFields<Layer, Positions, In>(layer);
    // Same padding with a stride gives Positions / Stride outputs, for example 128 / 2 = 64.
    ASSERT_EQ(fields.size(), size_t(Positions / Stride));
    for (int j = 0; j < Positions / Stride; ++j)
    {
        // With stride 2, output j centres on the later of its two positions: j = 0 centres on 1
        // and, for kernel 3, sees positions 0 to 2. With stride 1 the centre is j itself.
        const int centre = Stride * j + Stride - 1;
        std::set<int> expected;
        // Positions beyond either edge are dropped, since padding contributes nothing; a kernel of
        // 1 sees only the centre.
        for (int p = centre - Kernel / 2; p <= centre + Kernel / 2; ++p)
            if (p >= 0 && p < Positions)
                expected.insert(p);
        EXPECT_EQ(fields[size_t(j)], expected) << "output " << j;
    }
}

TEST(EqLayers, FrequencyConvolutionPadsToTheSameSize)
{
    checkSamePadding<FreqConv1DSAME<float, 128, 8, 16, 3, 2>, 128, 8, 16, 3, 2>();
    checkSamePadding<FreqConv1DSAME<float, 16, 8, 64, 3, 1>, 16, 8, 64, 3, 1>();
    checkSamePadding<FreqConv1DSAME<float, 32, 24, 4, 1, 1>, 32, 24, 4, 1, 1>();
}

TEST(EqLayers, FrequencyConvolutionRepeatsAFrameExactlyAndRectifiesOnRequest)
{
    FreqConv1DSAME<float, 64, 16, 24, 3, 2> layer;
    // No bias is set, so any nonzero output comes from the weights.
    Neural::setWeights(layer.conv, randomValues(24 * 16 * 3, 4));
    auto frame = randomValues(64 * 16, 5);
    std::vector<const float*> pointers;
    for (int p = 0; p < 64; ++p)
        pointers.push_back(frame.data() + p * 16);

    layer.process(pointers.data(), Neural::Activation::none);
    const auto plain = layer.outputs;
    layer.process(pointers.data(), Neural::Activation::leakyRelu);
    const auto rectified = layer.outputs;
    // A third call on the same frame must reproduce the first exactly, so the layer carries no
    // state from call to call, even after a rectified call.
    layer.process(pointers.data(), Neural::Activation::none);
    EXPECT_EQ(layer.outputs, plain);

    int negatives = 0;
    for (size_t j = 0; j < plain.size(); ++j)
        for (size_t o = 0; o < plain[j].size(); ++o)
        {
            negatives += plain[j][o] < 0.0f;
            // Rectification keeps positive values and scales the rest by the 0.05 slope.
            EXPECT_EQ(rectified[j][o], plain[j][o] > 0.0f ? plain[j][o] : plain[j][o] * 0.05f);
        }
    // Guards against the check passing vacuously on data with no negative outputs.
    EXPECT_GT(negatives, 0);
}

TEST(EqLayers, UpsampleReshapeAndExpandKeepThePositionOrder)
{
    const auto values = randomValues(16 * 64, 6);
    std::vector<const float*> positions;
    for (int p = 0; p < 16; ++p)
        positions.push_back(values.data() + p * 64);
    Upsample1D<float, 16, 64, 2> upsample;
    upsample.process(positions.data());
    ASSERT_EQ(upsample.outputs.size(), 32u);
    for (size_t p = 0; p < 16; ++p)
        for (size_t c = 0; c < 64; ++c)
        {
            // Each input position appears twice in a row: output 2p and output 2p + 1 both hold
            // position p.
            EXPECT_EQ(upsample.outputs[2 * p][c], values[p * 64 + c]);
            EXPECT_EQ(upsample.outputPointers[2 * p + 1][c], values[p * 64 + c]);
        }

    ReshapeVectorTo2D<float, 128, 16, 8> reshape;
    // 128 values become 16 positions of 8 channels, so position p, channel c is value 8p + c.
    reshape.process(values.data());
    for (size_t p = 0; p < 16; ++p)
        for (size_t c = 0; c < 8; ++c)
            EXPECT_EQ(reshape.outputPointers[p][c], values[8 * p + c]);

    Expand<float, 128> expand;
    // Each of the 128 values becomes a position with one channel.
    expand.process(values.data());
    for (size_t p = 0; p < 128; ++p)
        EXPECT_EQ(expand.outputPointers[p][0], values[p]);
}

TEST(EqLayers, RecurrentUnitWithZeroWeightsHalvesItsState)
{
    // A fresh unit is taken to have all weights and biases zero, so each gate sees zero: the
    // update gate is sigmoid(0) = 0.5 and the candidate is tanh(0) = 0.
    GRU<float, 132, 256> gru;
    const auto start = randomValues(256, 7);
    for (int u = 0; u < 256; ++u)
        gru.hidden[u] = start[size_t(u)];
    const auto input = randomValues(132, 8);

    for (int step = 1; step <= 4; ++step)
    {
        gru.process(input.data());
        for (int u = 0; u < 256; ++u)
            ASSERT_EQ(gru.hidden[u], std::ldexp(start[size_t(u)], -step)) << "step " << step;
    }

    // After reset the state is zero, and halving zero keeps it zero.
    gru.reset();
    gru.process(input.data());
    for (int u = 0; u < 256; ++u)
        EXPECT_EQ(gru.hidden[u], 0.0f);
}

// One step of the gated recurrent unit in double precision, from its defining equations.
std::vector<double> referenceStep(const std::vector<float>& w, const std::vector<float>& u, const std::vector<float>& b,
                                  const std::vector<float>& c, const std::vector<float>& x,
                                  const std::vector<double>& h)
{
    // Weights are row-major, with the update gate's rows first, then reset, then candidate, each
    // group holding `hidden` rows.
    const size_t in = x.size(), hidden = h.size();
    auto unit = [&](size_t j) {
        double input = b[j], recurrent = c[j];
        for (size_t i = 0; i < in; ++i)
            input += double(w[j * in + i]) * x[i];
        for (size_t i = 0; i < hidden; ++i)
            recurrent += double(u[j * hidden + i]) * h[i];
        return std::pair(input, recurrent);
    };
    auto sigmoid = [](double v) { return 1.0 / (1.0 + std::exp(-v)); };

    std::vector<double> next(hidden);
    for (size_t k = 0; k < hidden; ++k)
    {
        const auto [zx, zh] = unit(k);
        const auto [rx, rh] = unit(hidden + k);
        const auto [nx, nh] = unit(2 * hidden + k);
        const double z = sigmoid(zx + zh);
        const double r = sigmoid(rx + rh);
        // The reset gate scales the whole recurrent part of the candidate, bias included, not the
        // input part.
        const double n = std::tanh(nx + r * nh);
        // The update gate z keeps the old state; 1 - z admits the candidate.
        next[k] = (1.0 - z) * n + z * h[k];
    }
    return next;
}

TEST(EqLayers, RecurrentUnitFollowsUpdateResetCandidateOrder)
{
    constexpr int in = 3, hidden = 2;
    const auto w = randomValues(3 * hidden * in, 9, 1.5f);
    const auto u = randomValues(3 * hidden * hidden, 10, 1.5f);
    const auto b = randomValues(3 * hidden, 11, 1.0f);
    const auto c = randomValues(3 * hidden, 12, 1.0f);

    GRU<float, in, hidden> gru;
    gru.setInputWeights(w);
    gru.setRecurrentWeights(u);
    gru.setInputBias(b);
    gru.setRecurrentBias(c);

    // From reset with zero input the state comes from the biases alone.
    const std::vector<float> zero(in, 0.0f);
    // The reference starts from a zero state, matching a freshly built unit.
    std::vector<double> h(hidden, 0.0);
    gru.process(zero.data());
    h = referenceStep(w, u, b, c, zero, h);
    for (int k = 0; k < hidden; ++k)
        EXPECT_NEAR(gru.hidden[k], h[size_t(k)], 1e-6);

    for (unsigned step = 0; step < 6; ++step)
    {
        // A fresh seed for each step gives new inputs, so the state follows a real trajectory
        // rather than a fixed point.
        const auto x = randomValues(in, 20 + step, 2.0f);
        gru.process(x.data());
        h = referenceStep(w, u, b, c, x, h);
        for (int k = 0; k < hidden; ++k)
            EXPECT_NEAR(gru.hidden[k], h[size_t(k)], 2e-6) << "step " << step;
    }
}

TEST(EqLayers, RecurrentStepAllocatesNothing)
{
    GRU<float, 256, 256> gru;
    // 768 = 3 × 256 rows, one group per gate.
    gru.setInputWeights(randomValues(768 * 256, 13, 0.1f));
    gru.setRecurrentWeights(randomValues(768 * 256, 14, 0.1f));
    const auto input = randomValues(256, 15);

    // Allocations are counted only inside this scope, after the weights are loaded; eight steps
    // must allocate nothing.
    AllocationCounter::Scope scope;
    for (int step = 0; step < 8; ++step)
        gru.process(input.data());
    EXPECT_EQ(scope.allocations(), 0);
}
} // namespace
