/*
 * Builds noise-reduction networks from base64 weight texts, either made from chosen values or
 * taken from the committed test model, and drives them one frame of TCN::bands features at a time
 * through process, reading the result from sigmoidOutput. The tests check several things: the text
 * layout and parameter counts, which text feeds which layer, a match with reference fixtures on
 * each instruction set, exact reset behaviour, a 56-frame memory, the output range, refusal of
 * corrupted texts, and allocation-free processing. Every test that uses the committed model shares
 * one copy of it, loaded on first use.
 */
#include "neural/Base64.h"
#include "noise_reduction/TCN.h"
#include "noise_reduction/TCNWeightTexts.h"

#include "AllocationCounter.h"
#include "test_kernel_support.h"
#include "test_nr_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>

namespace
{
using NoiseReduction::TCN;
using Frames = std::vector<std::vector<float>>;

// The texts live only for this call, so the network is built while the views still point at live
// strings.
std::unique_ptr<TCN> networkFrom(const std::vector<std::vector<float>>& tensors)
{
    const nr_test::WeightTexts texts(tensors);
    const auto views = texts.views();
    return std::make_unique<TCN>(views);
}

// The function-local static reads and splits the model file once, on the first call; later calls
// return the same tensors.
const std::vector<std::vector<float>>& testModel()
{
    static const auto tensors = nr_test::testModelTensors();
    return tensors;
}

// Features are uniform in [0, 1.2) and fixed by the seed, so two calls with the same seed give
// identical frames.
Frames randomFrames(size_t count, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> feature(0.0f, 1.2f);
    Frames frames(count, std::vector<float>(TCN::bands));
    for (auto& frame : frames)
        for (auto& v : frame)
            v = feature(rng);
    return frames;
}

// Copies sigmoidOutput after each call, so the result holds one output row per input frame, in
// input order.
Frames run(TCN& network, const Frames& inputs)
{
    Frames outputs;
    for (const auto& frame : inputs)
    {
        network.process(frame.data());
        outputs.emplace_back(network.sigmoidOutput.begin(), network.sigmoidOutput.end());
    }
    return outputs;
}

TEST(NrTCN, TestModelFileHasTheTextLayout)
{
    std::vector<size_t> sizes;
    for (const auto& tensor : testModel())
        sizes.push_back(tensor.size());
    EXPECT_EQ(sizes, nr_test::tcnTextSizes());
}

// Each text of n floats takes 4·⌈4n/3⌉ characters, e.g. 48 floats → 192 bytes → 256 characters;
// summed over every text size this gives 11,130,500.
TEST(NrTCN, EmbeddedTextsHaveTheTextLayoutAndBuildANetwork)
{
    const auto texts = NoiseReduction::tcnWeightTexts();
    std::vector<size_t> sizes;
    size_t characters = 0;
    for (const auto text : texts)
    {
        std::vector<float> values;
        NoiseReduction::base64_to_floats(text, values);
        sizes.push_back(values.size());
        characters += text.size();
    }
    EXPECT_EQ(sizes, nr_test::tcnTextSizes());
    EXPECT_EQ(characters, 11'130'500u);
    EXPECT_NO_THROW(std::make_unique<TCN>());
}

TEST(NrTCN, ParameterTotals)
{
    const auto network = networkFrom(testModel());
    // A layer's parameters are its bias plus every tap matrix in weights.
    auto count = [](const auto& conv) {
        size_t n = size_t(conv.bias.size());
        for (const auto& w : conv.weights)
            n += size_t(w.size());
        return n;
    };
    // 12,768 is the sum of the first twelve text sizes, 48+16+768+…+1024+16.
    const size_t frontEnd = count(network->freqConv1.conv) + count(network->freqConv2.conv)
                            + count(network->freqConv3.conv) + count(network->freqConv4.conv)
                            + count(network->freqConv5.conv) + count(network->freqConv6.conv);
    EXPECT_EQ(frontEnd, 12'768u);
    EXPECT_EQ(count(network->projection), 131'328u);
    EXPECT_EQ(count(network->outputLayer), 65'792u);

    size_t blocks = 0;
    network->forEachBlock([&](const auto& block) {
        // Each block's 156,416 parameters are 8×(8,192+32) for its branch inputs, 8×(3,072+32) for
        // its dilated convolutions, and 65,536+256 for its output projection.
        size_t inBlock = count(block.inputConv) + count(block.outputConv);
        for (const auto& branch : block.branches)
            inBlock += count(branch.dilatedConv);
        EXPECT_EQ(inBlock, 156'416u);
        blocks += inBlock;
    });
    // The total is 12,768 + 131,328 + 65,792 + 12×156,416.
    EXPECT_EQ(frontEnd + count(network->projection) + count(network->outputLayer) + blocks, 2'086'880u);
}

TEST(NrTCN, TextsLandInTheirLayers)
{
    // Text n holds the value n, except three texts that hold their element index,
    // which shows the element layout of a one-channel, a one-tap and a dilated layer.
    const std::set<size_t> indexed { 0, 10, 18 };
    const auto network = networkFrom(
        nr_test::tcnTensors([&](size_t text, size_t element) { return float(indexed.count(text) ? element : text); }));

    auto holds = [](const auto& matrix, float value) { return (matrix.array() == value).all(); };
    // Text numbers follow the loading order. A block k starts at text 16+34(k−1), and its branch b
    // uses texts +4b to +4b+3, with the output projection at +32 and +33. For example, block 12
    // starts at 390 and its output is at 422.
    EXPECT_TRUE(holds(network->freqConv1.conv.bias, 1.0f));
    EXPECT_TRUE(holds(network->projection.weights[0], 12.0f));
    EXPECT_TRUE(holds(network->projection.bias, 13.0f));
    EXPECT_TRUE(holds(network->outputLayer.weights[0], 14.0f));
    EXPECT_TRUE(holds(network->outputLayer.bias, 15.0f));
    EXPECT_TRUE(holds(network->block1.branchInput(0).weights[0], 16.0f));
    EXPECT_TRUE(holds(network->block1.branches[0].dilatedConv.bias, 19.0f));
    EXPECT_TRUE(holds(network->block1.branchInput(7).weights[0], 44.0f));
    EXPECT_TRUE(holds(network->block1.branches[7].dilatedConv.weights[2], 46.0f));
    EXPECT_TRUE(holds(network->block1.outputConv.weights[0], 48.0f));
    EXPECT_TRUE(holds(network->block1.outputConv.bias, 49.0f));
    EXPECT_TRUE(holds(network->block2.branchInput(0).weights[0], 50.0f));
    EXPECT_TRUE(holds(network->block12.branchInput(0).weights[0], 390.0f));
    EXPECT_TRUE(holds(network->block12.outputConv.weights[0], 422.0f));
    EXPECT_TRUE(holds(network->block12.outputConv.bias, 423.0f));

    // Element 3o+k of text 0 is output o, tap k, stored at weights[2−k]; the taps are reversed.
    // For example, element 7 gives o=2, k=1, found at weights[1](0,2).
    for (int o = 0; o < 16; ++o)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(network->freqConv1.conv.weights[size_t(2 - k)](0, o), float(3 * o + k));
    for (int o = 0; o < 16; ++o)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ(network->freqConv6.conv.weights[0](i, o), float(64 * o + i));
    // Element (32o+i)·3+k; for example, element 100 is o=1, i=1, k=1.
    const auto& dilated = network->block1.branches[0].dilatedConv;
    for (int o = 0; o < 32; ++o)
        for (int i = 0; i < 32; ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(dilated.weights[size_t(2 - k)](i, o), float((o * 32 + i) * 3 + k));
}

TEST(NrTCN, ZeroWeightsGiveOneHalfEverywhere)
{
    // With every weight and bias zero, the output is 0.5 whatever the input, and the test requires
    // it to be exactly 0.5.
    const auto network = networkFrom(nr_test::tcnTensors([](size_t, size_t) { return 0.0f; }));
    for (const auto& outputs : run(*network, randomFrames(3, 1)))
        for (float y : outputs)
            ASSERT_EQ(y, 0.5f);
}

TEST(NrTCN, MatchesThePythonReferenceOnEveryInstructionSet)
{
    const auto inputs = nr_test::readFloats(ORVALIS2_FIXTURE_DIR "/nr_reference_inputs.f32");
    const auto expected = nr_test::readFloats(ORVALIS2_FIXTURE_DIR "/nr_reference_outputs.f32");
    ASSERT_EQ(inputs.size(), expected.size());
    // The fixtures are flat frames of TCN::bands values, and output k of a frame is compared with
    // the value at the same position.
    ASSERT_EQ(inputs.size() % TCN::bands, 0u);
    ASSERT_GT(inputs.size(), 0u);

    const auto network = networkFrom(testModel());
    for (const auto set : kernel_test::instructionSetsOfThisProcessor())
    {
        // The kernels object is built per instruction set and lives for that whole pass.
        const kernel_test::KernelsOf kernels(set);
        // One network is reused for every instruction set, so each pass must start from the same
        // cleared state.
        network->reset();
        float largestError = 0.0f;
        for (size_t start = 0; start < inputs.size(); start += TCN::bands)
        {
            network->process(inputs.data() + start);
            for (size_t k = 0; k < size_t(TCN::bands); ++k)
                largestError = std::max(largestError, std::abs(network->sigmoidOutput[k] - expected[start + k]));
        }
        EXPECT_LT(largestError, 4e-6f) << (set == Neural::InstructionSet::avx2 ? "AVX2" : "baseline");
    }
}

TEST(NrTCN, ResetRestoresAFreshNetworkBitForBit)
{
    const auto inputs = randomFrames(20, 2);
    const auto fresh = networkFrom(testModel());
    const auto first = run(*fresh, inputs);

    // The network first runs 30 unrelated frames, so a partial reset would show in the exact
    // comparison.
    const auto used = networkFrom(testModel());
    run(*used, randomFrames(30, 3));
    used->reset();
    EXPECT_EQ(run(*used, inputs), first);

    fresh->reset();
    EXPECT_EQ(run(*fresh, inputs), first);
}

TEST(NrTCN, RemembersFiftySixFramesAndNoMore)
{
    const auto network = networkFrom(testModel());
    const auto repeated = randomFrames(1, 4);
    const auto twice = run(*network, { repeated[0], repeated[0] });
    // The same frame twice must give different outputs, so the output depends on earlier frames,
    // not only on the current one.
    EXPECT_NE(twice[0], twice[1]) << "the first pass is in the dilated windows of the second";

    // Two sequences that differ only in frame 0: the outputs differ 56 frames
    // later and agree bit for bit from 57 frames on.
    auto a = randomFrames(60, 4);
    auto b = a;
    std::fill(b[0].begin(), b[0].end(), 0.0f);
    // 1.3 lies outside the random range [0, 1.2), so frame 0 of a differs from frame 0 of b in
    // every band.
    std::fill(a[0].begin(), a[0].end(), 1.3f);

    network->reset();
    const auto outA = run(*network, a);
    network->reset();
    const auto outB = run(*network, b);

    EXPECT_NE(outA[56], outB[56]);
    for (size_t t = 57; t < a.size(); ++t)
        EXPECT_EQ(outA[t], outB[t]) << "frame " << t;
}

TEST(NrTCN, OutputsStayWithinZeroAndOne)
{
    const auto network = networkFrom(testModel());
    // Scaling by 40 gives features up to 48, far outside the random range, to push the sigmoid
    // towards its limits.
    auto frames = randomFrames(8, 5);
    for (auto& frame : frames)
        for (auto& v : frame)
            v *= 40.0f;
    for (const auto& outputs : run(*network, frames))
        for (float y : outputs)
            ASSERT_TRUE(y >= 0.0f && y <= 1.0f) << y;
}

TEST(NrTCN, RefusesTextsThatDoNotDecodeToTheirCount)
{
    struct Corruption
    {
        const char* what;
        std::function<void(std::vector<std::string>&)> apply;
    };
    // Text 12 holds 131,072 floats, and text 1 holds 16 floats, so its replacement holds one value
    // too many. With the final change there are 425 texts.
    const std::vector<Corruption> corruptions {
        { "truncated text", [](auto& t) { t[12].resize(t[12].size() - 8); } },
        { "line break inside a text", [](auto& t) { t[423].insert(100, "\n"); } },
        { "URL-safe alphabet", [](auto& t) { std::replace(t[2].begin(), t[2].end(), '/', '_'); } },
        { "one value too many", [](auto& t) { t[1] = nr_test::encodeBase64(std::vector<float>(17, 0.0f)); } },
        { "empty text", [](auto& t) { t[300].clear(); } },
        { "a text missing", [](auto& t) { t.pop_back(); } },
        { "a text too many", [](auto& t) { t.push_back(t.back()); } },
    };

    const nr_test::WeightTexts good(
        nr_test::tcnTensors([](size_t text, size_t element) { return float(text) - float(element % 7); }));
    ASSERT_NO_THROW(std::make_unique<TCN>(good.views()));
    for (const auto& corruption : corruptions)
    {
        // Each corruption starts from a fresh copy of the good texts, and its views point into
        // that copy.
        auto texts = good;
        corruption.apply(texts.texts);
        // Guards against a corruption that changes nothing, which would make the throw check
        // meaningless.
        ASSERT_NE(texts.texts, good.texts) << corruption.what;
        EXPECT_THROW(std::make_unique<TCN>(texts.views()), std::invalid_argument) << corruption.what;
    }
}

TEST(NrTCN, ProcessAndResetDoNotAllocate)
{
    const auto network = networkFrom(testModel());
    // The frames are allocated before the scope opens, so only process and reset are counted.
    const auto frames = randomFrames(4, 6);
    AllocationCounter::Scope scope;
    for (const auto& frame : frames)
        network->process(frame.data());
    network->reset();
    network->process(frames[0].data());
    EXPECT_EQ(scope.allocations(), 0);
}
} // namespace
