/*
 * Tests the VAD::TCN network through construction from weight texts, process on one 48-value frame
 * at a time, the probability it leaves after each call, and reset. Most tests feed synthetic
 * frames from frameFeatures into networks built from the shared seeded test model. One test
 * compares against stored reference probabilities, and one checks where each text's elements land
 * in the members. Others cover determinism, how far back the network reaches, rejection of wrongly
 * sized texts, and whether processing allocates. Each process call depends on the state left by
 * earlier calls, so every comparison starts from a reset or a freshly built network.
 */
#include "vad/TCN.h"

#include "AllocationCounter.h"
#include "test_vad_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

namespace
{
// Gives the same 48 values for the same frame index on every call: a slope falling from 0.9 by
// 0.012 per band, plus a sine of amplitude 0.2 whose phase steps with frame * 48 + b. Frame 0,
// band 0 gives 0.9 + 0.2 * sin(0) = 0.9.
std::array<float, 48> frameFeatures(int frame)
{
    std::array<float, 48> features;
    for (int b = 0; b < 48; ++b)
        features[static_cast<size_t>(b)]
            = 0.9f - 0.012f * static_cast<float>(b) + 0.2f * std::sin(0.37f * static_cast<float>(frame * 48 + b));
    return features;
}

// Every call builds from the same static texts of vad_test::testModelTexts, so any two networks
// start with equal weights.
std::unique_ptr<VAD::TCN> testModel()
{
    return std::make_unique<VAD::TCN>(vad_test::testModelTexts());
}

// Probabilities of frames 0 .. count - 1 (or of one frame repeated), from the network's current state.
std::vector<float> run(VAD::TCN& network, int count, int firstFrame = 0, bool repeat = false)
{
    std::vector<float> probabilities;
    for (int i = 0; i < count; ++i)
    {
        const auto features = frameFeatures(repeat ? firstFrame : firstFrame + i);
        network.process(features.data());
        probabilities.push_back(network.probability);
    }
    return probabilities;
}

TEST(VadTCN, MatchesThePythonReference)
{
    const auto features = vad_test::readFixture("vad_reference_features.f32");
    const auto expected = vad_test::readFixture("vad_reference_probabilities.f32");
    // Each reference frame carries 48 features, so the features fixture must be exactly 48 times
    // as long as the probabilities; the ASSERT stops the test before the loop could read past the
    // end.
    ASSERT_EQ(features.size(), expected.size() * 48);

    auto network = testModel();
    for (size_t frame = 0; frame < expected.size(); ++frame)
    {
        // Frames go in without a reset between them, so the expectation for frame n already
        // includes the history of frames 0 .. n - 1.
        network->process(features.data() + 48 * frame);
        EXPECT_NEAR(network->probability, expected[frame], 2e-5f) << "frame " << frame;
    }
}

TEST(VadTCN, ResetEqualsAFreshNetworkAndTwoBuildsAreIdentical)
{
    auto network = testModel();
    auto fresh = testModel();
    // Exact equality: two builds from the same texts must give bit-identical probabilities.
    EXPECT_EQ(run(*network, 40), run(*fresh, 40)) << "two builds";

    // A second reset in a row must change nothing; the network must still match a freshly built
    // one.
    network->reset();
    network->reset();
    auto another = testModel();
    EXPECT_EQ(run(*network, 140, 500), run(*another, 140, 500)) << "after reset";
    // Both networks have now seen the same 140 frames, so different inputs (frames 7 and 9) must
    // give different outputs; the equality checks above could not pass for a network that ignored
    // its input.
    EXPECT_NE(run(*network, 1, 7), run(*another, 1, 9));
}

// The blocks reach 2 * (1 + 2 + ... + 32) = 126 frames back: from the 127th call on
// every ring holds only the repeated frame.
TEST(VadTCN, RepeatedFrameSettlesFromCall127)
{
    auto network = testModel();
    // The 30 frames leave state behind, so this run starts from a reset network rather than a
    // fresh one.
    run(*network, 30);
    network->reset();
    const auto probabilities = run(*network, 160, 3, true);
    // Index 125 is the 126th call, which still differs from the next; from index 126 on the value
    // must no longer move.
    EXPECT_NE(probabilities[125], probabilities[126]);
    for (size_t call = 127; call < probabilities.size(); ++call)
        EXPECT_EQ(probabilities[call], probabilities[126]) << "call " << call + 1;

    // The same settled value without the earlier frames.
    auto fresh = testModel();
    // A fresh network reaches the same value after 127 calls, so the 30 frames before the reset
    // left no trace.
    EXPECT_EQ(run(*fresh, 127, 3, true).back(), probabilities[126]);
}

TEST(VadTCN, TextsFillTheirMembersInLoadingOrder)
{
    // Every value names its text and element: 1000 * text + element.
    const auto tensors
        = vad_test::tcnTensors([](size_t text, size_t e) { return static_cast<float>(1000 * text + e); });
    const nr_test::WeightTexts texts(tensors);
    const VAD::TCN network(texts.views());

    // Texts are numbered from 1 here while tensors were filled with 0-based indices, so value(13,
    // 0) is 12000.
    auto value = [](int text, int element) { return static_cast<float>(1000 * (text - 1) + element); };
    // Texts 13 and 14: the output projection, although it follows the blocks.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(network.outputProjection.weights[0](i, 0), value(13, i));
    EXPECT_EQ(network.outputProjection.bias(0, 0), value(14, 0));
    // Kernel 3: element 2 (o = 0, i = 0, k = 2) meets the newest input, element 0 the oldest.
    EXPECT_EQ(network.block1.branches[0].dilatedConv.weights[0](0, 0), value(17, 2));
    EXPECT_EQ(network.block1.branches[0].dilatedConv.weights[2](0, 0), value(17, 0));
    // Text 1 has 12 values and its bias text 4, so there are four outputs of three values each;
    // element 11 = 3 * 3 + 2 is the last of output 3's group and meets the newest input.
    EXPECT_EQ(network.freqConv1.conv.weights[0](0, 3), value(1, 3 * 3 + 2));
    // 1x1, 16 inputs: element 17 weighs input 1 for output 1, element 16 input 0 for output 1.
    EXPECT_EQ(network.block6.branchInput(0).weights[0](1, 1), value(45, 17));
    EXPECT_EQ(network.block6.branchInput(0).weights[0](0, 1), value(45, 16));
    // Element 255 = 15 * 16 + 15 is the last of the 16 x 16 weights and lands in the last cell.
    EXPECT_EQ(network.block6.outputConv.weights[0](15, 15), value(49, 255));
    EXPECT_EQ(network.block6.outputConv.bias(0, 15), value(50, 15));
    // Text 11 holds 384 = 16 * 24 values; element 383 is the last and lands at (23, 15), so the
    // row index steps by 1 and the column by 24.
    EXPECT_EQ(network.projection.weights[0](23, 15), value(11, 15 * 24 + 23));
    EXPECT_EQ(network.freqConv5.conv.bias(0, 3), value(10, 3));
}

// Outside input never builds a network from texts of the wrong size.
TEST(VadTCN, RejectsTextsOfTheWrongCount)
{
    const auto good = vad_test::testModelTensors();
    struct Case
    {
        const char* name;
        std::vector<std::vector<float>> tensors;
    };
    std::vector<Case> cases;
    cases.push_back({ "49 texts", { good.begin(), good.end() - 1 } });
    cases.push_back({ "51 texts", good });
    cases.back().tensors.push_back({ 0.0f });
    cases.push_back({ "output bias of two values", good });
    // tensors[13] is text 14, the output bias, which must hold exactly one value.
    cases.back().tensors[13].push_back(0.0f);
    cases.push_back({ "short output weights of the last block", good });
    // tensors[48] is text 49, the 256 output weights of the last block.
    cases.back().tensors[48].pop_back();
    cases.push_back({ "empty first text", good });
    cases.back().tensors[0].clear();

    for (const auto& c : cases)
    {
        const nr_test::WeightTexts texts(c.tensors);
        EXPECT_THROW(VAD::TCN network(texts.views()), std::invalid_argument) << c.name;
    }
}

TEST(VadTCN, ProcessAndResetAllocateNothing)
{
    auto network = testModel();
    const auto features = frameFeatures(0);
    // Counting starts only here, so building the network and the frame are left out of the count.
    AllocationCounter::Scope scope;
    for (int i = 0; i < 200; ++i)
    {
        network->process(features.data());
        // Resets happen at i = 0, 50, 100 and 150, so both calls are covered inside the counted
        // region.
        if (i % 50 == 0)
            network->reset();
    }
    EXPECT_EQ(scope.allocations(), 0);
}
} // namespace
