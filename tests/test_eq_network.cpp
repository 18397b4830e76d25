/*
 * Tests EQGRU and EQParEstimator as built from 38 base64 weight texts: the first 32 go to the
 * network and the other 6 to the estimator. build encodes per-tensor float vectors into texts and
 * hands each side its span. run feeds each frame to the network with fixed conditioning, passes
 * the network's bottleneck to the estimator, and appends the band outputs, bottleneck and band
 * parameters. The tests cover the text layout, where single values land, agreement with a Python
 * reference, carried recurrent state, look-ahead with prepareNextFrame, refusal of wrongly sized
 * texts, and processing without allocation.
 */
#include "auto_eq/EQGRU.h"
#include "auto_eq/EQParEstimator.h"
#include "auto_eq/EQWeightTexts.h"
#include "neural/Base64.h"

#include "AllocationCounter.h"
#include "test_nr_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
using Tensors = std::vector<std::vector<float>>;
using Frames = std::vector<std::vector<float>>;

// Passed with every frame in every test, the reference comparison included.
constexpr float conditioning[4] = { 0.5174794f, 0.30501002f, 0.775424f, 0.54996735f };

// Value counts of the 32 network texts then the 6 estimator texts, in loading order.
const std::vector<size_t> textSizes {
    24,  8,    384,    16,     1152, 24,  96,    4,      32768,  128, 1536, 64,     6144,
    32,  2304, 24,     1152,   16,   16,  1,     101376, 196608, 768, 768,  196608, 196608,
    768, 768,  196608, 196608, 768,  768, 32768, 256,    65536,  256, 2304, 9,
};

// Every tensor is at its correct size but all zero, so a test can set one value and see where it
// lands with nothing else contributing.
Tensors zeroTensors()
{
    Tensors tensors;
    for (size_t n : textSizes)
        tensors.emplace_back(n, 0.0f);
    return tensors;
}

// The seeded test model, split per tensor by its layout file.
const Tensors& testModel()
{
    // Built once on first use and shared by every test; a test that alters it works on a copy, as
    // WrongTextsAreRefused does.
    static const Tensors tensors = nr_test::seededModelTensors("eq");
    return tensors;
}

struct Networks
{
    std::unique_ptr<EQGRU> network;
    std::unique_ptr<EQParEstimator> estimator;
};

// texts owns the strings that views points into and is destroyed when build returns, so the
// network and estimator must take their values while they are constructed.
Networks build(const Tensors& tensors)
{
    const nr_test::WeightTexts texts(tensors);
    const auto views = texts.views();
    const std::span<const std::string_view> all(views);
    return { std::make_unique<EQGRU>(all.first(32)), std::make_unique<EQParEstimator>(all.subspan(32)) };
}

Frames randomFrames(size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    // Features are uniform over 0 to 1.1, with one vector of EQGRU::bands values per frame; the
    // seed makes the frames repeatable.
    std::uniform_real_distribution<float> feature(0.0f, 1.1f);
    Frames frames(count, std::vector<float>(EQGRU::bands));
    for (auto& frame : frames)
        for (auto& v : frame)
            v = feature(rng);
    return frames;
}

// Band outputs, bottleneck and band parameters of every frame, one after the other.
std::vector<float> run(Networks& nets, const Frames& frames)
{
    std::vector<float> results;
    for (const auto& frame : frames)
    {
        nets.network->process(frame.data(), conditioning);
        // The estimator reads the bottleneck the network just wrote, so it must run after
        // network->process for the same frame.
        nets.estimator->process(nets.network->bottleneck.data());
        results.insert(results.end(), nets.network->bandOutputs.begin(), nets.network->bandOutputs.end());
        results.insert(results.end(), nets.network->bottleneck.begin(), nets.network->bottleneck.end());
        results.insert(results.end(), nets.estimator->bandParameters.begin(), nets.estimator->bandParameters.end());
    }
    return results;
}

TEST(EqNetwork, EmbeddedTextsHaveTheTextLayout)
{
    const auto texts = eqWeightTexts();
    ASSERT_EQ(texts.size(), textSizes.size());
    for (size_t t = 0; t < texts.size(); ++t)
    {
        std::vector<float> values;
        base64_to_floats(texts[t], values);
        EXPECT_EQ(values.size(), textSizes[t]) << "text " << t + 1;
    }
    // Text 20 holds a single float: 4 bytes, which base64 encodes in 8 characters with padding.
    EXPECT_EQ(texts[19].size(), 8u);
}

TEST(EqNetwork, TwoBuildsFromTheEmbeddedTextsAreIdentical)
{
    // Two separately default-constructed pairs must hold equal weights and give bit-identical
    // results on the same four frames.
    Networks first { std::make_unique<EQGRU>(), std::make_unique<EQParEstimator>() };
    Networks second { std::make_unique<EQGRU>(), std::make_unique<EQParEstimator>() };
    EXPECT_EQ(first.network->gru2.recurrentWeights, second.network->gru2.recurrentWeights);
    EXPECT_EQ(first.estimator->dense2.weights[0], second.estimator->dense2.weights[0]);

    const auto frames = randomFrames(4, 1);
    EXPECT_EQ(run(first, frames), run(second, frames));
}

TEST(EqNetwork, TextTwentyIsTheOutputBias)
{
    auto tensors = zeroTensors();
    tensors[19] = { 1.25f };
    auto nets = build(tensors);
    EXPECT_EQ(nets.network->finalConv.conv.bias(0, 0), 1.25f);

    const auto frames = randomFrames(1, 2);
    nets.network->process(frames[0].data(), conditioning);
    for (float v : nets.network->bandOutputs)
        EXPECT_EQ(v, 1.0f / (std::exp(-1.25f) + 1.0f));
}

TEST(EqNetwork, TextsLandInTheirTapsAndGateUnits)
{
    struct Case
    {
        size_t text;
        size_t index;
        std::function<float(const EQGRU&)> read;
    };
    // encoder2: [16][8][3]; gru1 input weights: [768][132]; gru3 recurrent weights: [768][256].
    const Case cases[] = {
        { 2, (5 * 8 + 3) * 3 + 2, [](const EQGRU& n) { return n.encoder2.conv.weights[0](3, 5); } },
        { 2, (5 * 8 + 3) * 3 + 0, [](const EQGRU& n) { return n.encoder2.conv.weights[2](3, 5); } },
        { 20, 300 * 132 + 130, [](const EQGRU& n) { return n.gru1.inputWeights(130, 300); } },
        { 29, 700 * 256 + 17, [](const EQGRU& n) { return n.gru3.recurrentWeights(17, 700); } },
        { 22, 600, [](const EQGRU& n) { return n.gru1.inputBias[600]; } },
    };
    // Worked: in encoder2, text index (5*8+3)*3+2 = 131 must appear in tap 0 at (3, 5) and index
    // 129 in tap 2, so the last axis runs over the taps in reverse and the first two axes are read
    // swapped. gru1 index 300*132+130 likewise lands at (130, 300).
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "text " << c.text + 1 << ", value " << c.index);
        auto tensors = zeroTensors();
        tensors[c.text][c.index] = 2.5f;
        // The network belongs to a temporary that lives until the end of the statement, so read
        // runs before it is destroyed.
        EXPECT_EQ(c.read(*build(tensors).network), 2.5f);
    }
}

TEST(EqNetwork, MatchesThePythonReference)
{
    const std::string fixtures = std::string(ORVALIS2_SOURCE_DIR) + "/tests/fixtures/eq_reference_";
    const auto features = nr_test::readFloats(fixtures + "features.f32");
    const auto bandOutputs = nr_test::readFloats(fixtures + "band_outputs.f32");
    const auto bottleneck = nr_test::readFloats(fixtures + "bottleneck.f32");
    const auto parameters = nr_test::readFloats(fixtures + "band_parameters.f32");
    // Each frame has 128 features, and 128 band outputs and 128 bottleneck values are compared per
    // frame, with 9 parameters.
    const size_t frames = features.size() / 128;
    ASSERT_GT(frames, 10u);
    ASSERT_EQ(parameters.size(), frames * 9);

    auto nets = build(testModel());
    for (size_t f = 0; f < frames; ++f)
    {
        SCOPED_TRACE(testing::Message() << "frame " << f);
        nets.network->process(features.data() + f * 128, conditioning);
        nets.estimator->process(nets.network->bottleneck.data());
        for (size_t p = 0; p < 128; ++p)
        {
            // ASSERT stops at the first mismatch; later frames inherit the recurrent state and
            // would only repeat the failure.
            ASSERT_NEAR(nets.network->bandOutputs[p], bandOutputs[f * 128 + p], 2e-5) << "band " << p;
            ASSERT_NEAR(nets.network->bottleneck[p], bottleneck[f * 128 + p], 2e-5) << "bottleneck " << p;
        }
        for (size_t a = 0; a < 9; ++a)
            ASSERT_NEAR(nets.estimator->bandParameters[a], parameters[f * 9 + a], 2e-5) << "parameter " << a;
    }
}

TEST(EqNetwork, StateCarriesFromFrameToFrameUntilReset)
{
    auto nets = build(testModel());
    const auto frames = randomFrames(5, 3);
    const auto first = run(nets, frames);
    // Running the same frames again on the kept hidden state must give different results, which
    // shows that state carries over.
    EXPECT_NE(run(nets, frames), first);

    nets.network->reset();
    EXPECT_EQ(run(nets, frames), first);
    // The hidden states are nonzero after the run, so the equality above compares a real carried
    // state.
    EXPECT_NE(nets.network->gru1.hidden.squaredNorm(), 0.0f);
    EXPECT_NE(nets.network->gru3.hidden.squaredNorm(), 0.0f);
}

// The recurrent part of the next frame computed ahead (once or twice, before
// the first frame, between frames, across a reset) leaves every result bit for
// bit as it was.
TEST(EqNetwork, ComputingTheNextFrameAheadChangesNoResult)
{
    auto plain = build(testModel());
    auto ahead = build(testModel());
    const auto frames = randomFrames(6, 4);
    const Frames firstHalf(frames.begin(), frames.begin() + 3);
    const Frames secondHalf(frames.begin() + 3, frames.end());

    // Reference: three frames, a reset, then three more, with no look-ahead.
    auto expected = run(plain, firstHalf);
    plain.network->reset();
    const auto afterReset = run(plain, secondHalf);
    expected.insert(expected.end(), afterReset.begin(), afterReset.end());

    std::vector<float> results;
    auto runAhead = [&](const Frames& part) {
        for (const auto& frame : part)
        {
            // Called before and after each frame, so it runs once before the first frame, twice in
            // a row between frames, and once just before the reset.
            ahead.network->prepareNextFrame();
            const auto one = run(ahead, { frame });
            results.insert(results.end(), one.begin(), one.end());
            ahead.network->prepareNextFrame();
        }
    };
    runAhead(firstHalf);
    ahead.network->reset();
    runAhead(secondHalf);
    // Exact equality: the look-ahead runs must reproduce the plain results bit for bit.
    EXPECT_EQ(results, expected);
}

TEST(EqNetwork, EstimatorRectifiesItsFirstLayerAndOutputsOneHalfOnZeroWeights)
{
    auto tensors = zeroTensors();
    // With only tensor 33 nonzero, hidden1 holds -0.1 for -2 (a slope of 0.05 below zero, not a
    // cut to zero), 3 for 3, and 0 where the value stays zero.
    tensors[33][0] = -2.0f;
    tensors[33][1] = 3.0f;
    auto nets = build(tensors);
    const std::vector<float> bottleneck(128, 0.7f);
    nets.estimator->process(bottleneck.data());
    EXPECT_EQ(nets.estimator->hidden1[0], -0.1f);
    EXPECT_EQ(nets.estimator->hidden1[1], 3.0f);
    EXPECT_EQ(nets.estimator->hidden1[2], 0.0f);
    // hidden2 ends at 0.5 rather than at zero, unlike the zero units of hidden1.
    for (float v : nets.estimator->hidden2)
        EXPECT_EQ(v, 0.5f);
    for (float v : nets.estimator->bandParameters)
        EXPECT_EQ(v, 0.5f);
}

TEST(EqNetwork, WrongTextsAreRefused)
{
    const auto& model = testModel();
    const nr_test::WeightTexts texts(model);
    const auto views = texts.views();
    const std::span<const std::string_view> all(views);

    // 31 or 33 network texts, or 5 estimator texts, are refused by count alone.
    EXPECT_THROW(EQGRU(all.first(31)), std::invalid_argument);
    EXPECT_THROW(EQGRU(all.first(33)), std::invalid_argument);
    EXPECT_THROW(EQParEstimator(all.subspan(33)), std::invalid_argument);

    for (size_t text : { size_t(0), size_t(19), size_t(20), size_t(31), size_t(32), size_t(37) })
        for (long change : { -1L, 1L })
        {
            SCOPED_TRACE(testing::Message() << "text " << text + 1 << ", " << change << " value");
            auto tensors = model;
            // One value more or fewer in the first text, texts 20 and 21, the last network text,
            // or the first or last estimator text must each throw.
            tensors[text].resize(size_t(long(tensors[text].size()) + change), 0.0f);
            EXPECT_THROW(build(tensors), std::invalid_argument);
        }
}

TEST(EqNetwork, ProcessingAllocatesNothing)
{
    auto nets = build(testModel());
    const auto frames = randomFrames(3, 4);
    // The scope starts after build, so only process and reset are counted.
    AllocationCounter::Scope scope;
    for (const auto& frame : frames)
    {
        nets.network->process(frame.data(), conditioning);
        nets.estimator->process(nets.network->bottleneck.data());
    }
    nets.network->reset();
    // reset falls inside the scope too, so it must not allocate either.
    EXPECT_EQ(scope.allocations(), 0);
}
} // namespace
