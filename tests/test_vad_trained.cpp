#include "vad/TCN.h"
#include "vad/TCNWeightTexts.h"

#include "test_vad_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
// Analysis frames per second at 48 kHz, and 64-sample chunks per 512-sample hop.
constexpr size_t second = 94;
constexpr int chunksPerFrame = 8;

// The block loop's smoothing (rising 0.6 old + 0.4 new, falling 0.8 old + 0.2 new),
// once per chunk, of a probability that holds for a whole hop.
std::vector<float> smoothedGate(const std::vector<float>& probabilities)
{
    std::vector<float> gate;
    float value = 0.0f;
    for (float p : probabilities)
    {
        for (int chunk = 0; chunk < chunksPerFrame; ++chunk)
            value = p > value ? 0.6f * value + 0.4f * p : 0.8f * value + 0.2f * p;
        gate.push_back(value);
    }
    return gate;
}

// (first, end) of the runs of non-speech frames at least minFrames long.
std::vector<std::pair<size_t, size_t>> pauses(const std::vector<float>& labels, size_t minFrames)
{
    std::vector<std::pair<size_t, size_t>> runs;
    size_t start = 0;
    for (size_t j = 0; j <= labels.size(); ++j)
    {
        const bool speech = j == labels.size() || labels[j] > 0.5f;
        if (speech)
        {
            if (j - start >= minFrames)
                runs.emplace_back(start, j);
            start = j + 1;
        }
    }
    return runs;
}

bool embedsTheTestModel()
{
    const auto embedded = VAD::tcnWeightTexts();
    const auto test = vad_test::testModelTexts();
    return std::equal(embedded.begin(), embedded.end(), test.begin(), test.end());
}
} // namespace

// The embedded network on a held-out talker and noise (made by
// training/fixtures/vad_gate.py): noise alone, an utterance, noise alone, an
// utterance, noise alone, at 10 dB SNR. The smoothed gate must open for the
// speech and stay shut through every stretch of noise alone once a third of
// a second has passed.
TEST(VadTrainedModel, GateOpensForSpeechAndStaysShutInNoise)
{
    if (embedsTheTestModel())
        GTEST_SKIP() << "the build embeds the untrained test model";

    const auto features = vad_test::readFixture("vad_gate_features.f32");
    const auto labels = vad_test::readFixture("vad_gate_labels.f32");
    ASSERT_EQ(features.size(), labels.size() * 48);

    VAD::TCN network { VAD::tcnWeightTexts() };
    network.reset();
    std::vector<float> probabilities;
    for (size_t frame = 0; frame < labels.size(); ++frame)
    {
        network.process(features.data() + 48 * frame);
        probabilities.push_back(network.probability);
    }
    const auto gate = smoothedGate(probabilities);

    const auto noiseOnly = pauses(labels, second);
    ASSERT_EQ(noiseOnly.size(), 3u);
    for (const auto& [first, end] : noiseOnly)
        for (size_t j = first + second / 3; j < end; ++j)
            ASSERT_LE(gate[j], 0.5f) << "frame " << j << " in the noise from frame " << first;

    size_t speechFrames = 0, gated = 0;
    for (size_t j = 0; j < labels.size(); ++j)
        if (labels[j] > 0.5f)
        {
            ++speechFrames;
            gated += gate[j] > 0.5f ? 1u : 0u;
        }
    EXPECT_GE(static_cast<double>(gated), 0.8 * static_cast<double>(speechFrames));
}
