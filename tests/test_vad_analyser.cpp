/*
 * Checks the voice-activity analyser against reference fixtures, its silence gate and its
 * threshold, and checks that the processor picks an FFT size from the sample rate and analyses
 * audio without allocating or changing it. Tests drive SignalAnalyzer one sample at a time through
 * the Analyser helper, which writes into the analyser's sampleFrame and pushes it. After each hop
 * of 512 pushes they read melFeatures, speechProbability and the silentFrames counter. Every test
 * calls prepare with a frame size and channel count before its first push.
 */
#include "vad/SignalAnalyzer.h"
#include "vad/VADProcessor.h"

#include "AllocationCounter.h"
#include "test_vad_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Wraps an analyser built from the test model weights. The scalar push copies one value into every
// channel of sampleFrame, while the vector push replaces the frame with the given per-channel
// values.
struct Analyser
{
    VAD::SignalAnalyzer analyser { vad_test::testModelTexts() };

    void push(float sample)
    {
        auto& frame = analyser.analyzer.sampleFrame;
        std::fill(frame.begin(), frame.end(), sample);
        analyser.analyzer.pushSingleSample(frame.data());
    }

    void push(const std::vector<float>& channels)
    {
        analyser.analyzer.sampleFrame = channels;
        analyser.analyzer.pushSingleSample(analyser.analyzer.sampleFrame.data());
    }
};

// A frame of 1024 samples completes every 512 pushes and is analysed at the push after it.
constexpr int hop = 512;

TEST(VadSignalAnalyzer, MatchesThePythonReferenceOnAFixture)
{
    const auto input = vad_test::readFixture("vad_reference_input.f32");
    const auto features = vad_test::readFixture("vad_reference_features.f32");
    const auto probabilities = vad_test::readFixture("vad_reference_probabilities.f32");
    // One leading push plus 512 per reference frame. For example, 10 probabilities need 5121 input
    // samples.
    ASSERT_EQ(input.size(), probabilities.size() * hop + 1);

    Analyser a;
    a.analyser.prepare(1024, 1);
    // The leading sample aligns the hops, so each reference frame is analysed right after its own
    // 512 pushes.
    a.push(input[0]);
    for (size_t frame = 0; frame < probabilities.size(); ++frame)
    {
        for (size_t i = frame * hop + 1; i <= (frame + 1) * hop; ++i)
            a.push(input[i]);
        // The features fixture stores 48 mel bands per frame, frame after frame, so band b of
        // frame n sits at 48 * n + b.
        for (size_t b = 0; b < 48; ++b)
            ASSERT_NEAR(a.analyser.melFeatures[b], features[48 * frame + b], 1e-5f)
                << "frame " << frame << " band " << b;
        EXPECT_NEAR(a.analyser.speechProbability, probabilities[frame], 2e-5f) << "frame " << frame;
    }
}

// From construction the counter stands at 10: frames 1 .. 89 of digital silence
// run the network, frame 90 closes the gate, and the first frame with signal
// opens it again with the network started afresh.
TEST(VadSignalAnalyzer, SilenceGateFromConstruction)
{
    Analyser a;
    a.analyser.prepare(1024, 2);
    // A separate network fed all-zero features, step for step, gives the probability the
    // analyser's network must produce while silence still runs it.
    VAD::TCN reference(vad_test::testModelTexts());
    const std::vector<float> zeros(48, 0.0f);

    a.push(0.0f);
    for (int frame = 1; frame <= 95; ++frame)
    {
        for (int i = 0; i < hop; ++i)
            a.push(0.0f);
        // The counter starts at 10, so after frame n it reads 10 + n and saturates at 100. Frame
        // 90 reaches 100, and from then on the probability is forced to zero.
        EXPECT_EQ(a.analyser.silentFrames, std::min(10 + frame, 100)) << "frame " << frame;
        if (frame < 90)
        {
            reference.process(zeros.data());
            EXPECT_EQ(a.analyser.speechProbability, reference.probability) << "frame " << frame;
        }
        else
        {
            EXPECT_EQ(a.analyser.speechProbability, 0.0f) << "frame " << frame;
        }
    }

    // A frame with signal: the counter restarts and the network runs from its reset state.
    for (int i = 0; i < hop; ++i)
        a.push(0.1f * std::sin(0.05f * static_cast<float>(i)));
    EXPECT_EQ(a.analyser.silentFrames, 0);
    // The reference is reset before it takes the analyser's own features, which checks that
    // reopening the gate restarted the network.
    reference.reset();
    reference.process(a.analyser.melFeatures.data());
    EXPECT_EQ(a.analyser.speechProbability, reference.probability);
    EXPECT_GT(a.analyser.speechProbability, 0.0f);

    // After a frame with signal the gate needs the full 100 silent frames; the
    // frame after it still holds half of the signal.
    for (int frame = 1; frame <= 101; ++frame)
    {
        for (int i = 0; i < hop; ++i)
            a.push(0.0f);
        // The signal's frame leaves the counter at 0, and the next frame still holds signal, so
        // frames 2 to 101 count 1 to 100. Only frame 101 forces zero.
        EXPECT_EQ(a.analyser.speechProbability == 0.0f, frame >= 101) << "frame " << frame << " after the signal";
    }
}

// Silence test at its threshold: a frame whose mean magnitudes sum to 1e-12 or
// more counts as signal, as does one with a non-finite magnitude.
TEST(VadSignalAnalyzer, SilenceThresholdAndNonFiniteInput)
{
    // A constant offset of 1e-16 stays below the 1e-12 sum and counts as silent, while 1e-9
    // exceeds it. NaN must count as signal yet still leave every feature and the probability
    // finite.
    const struct
    {
        const char* name;
        float sample;
        bool silent;
    } cases[] = {
        { "zero", 0.0f, true },
        { "tiny offset", 1e-16f, true },
        { "small offset", 1e-9f, false },
        { "NaN", std::nanf(""), false },
    };
    for (const auto& c : cases)
    {
        Analyser a;
        a.analyser.prepare(1024, 1);
        for (int i = 0; i < 3 * hop + 1; ++i)
            a.push(c.sample);
        // 3 * 512 + 1 pushes analyse three frames, so the silent cases read 10 + 3 = 13.
        EXPECT_EQ(a.analyser.silentFrames, c.silent ? 13 : 0) << c.name;
        for (float feature : a.analyser.melFeatures)
            EXPECT_TRUE(std::isfinite(feature)) << c.name;
        EXPECT_TRUE(std::isfinite(a.analyser.speechProbability)) << c.name;
    }
}

TEST(VadSignalAnalyzer, MonoAndIdenticalStereoGiveTheSameFeatures)
{
    Analyser mono;
    Analyser stereo;
    mono.analyser.prepare(1024, 1);
    stereo.analyser.prepare(1024, 2);
    for (int i = 0; i < 20 * hop + 1; ++i)
    {
        const float sample = 0.3f * std::sin(0.021f * static_cast<float>(i)) * std::sin(0.0007f * static_cast<float>(i))
                             + 0.01f * std::sin(1.3f * static_cast<float>(i * i % 977));
        mono.push(sample);
        stereo.push({ sample, sample });
        // The comparison uses exact equality, so two identical channels must combine into exactly
        // the mono result.
        if (i % hop == 0 && i > 0)
        {
            EXPECT_EQ(mono.analyser.melFeatures, stereo.analyser.melFeatures) << "frame " << i / hop;
            EXPECT_EQ(mono.analyser.speechProbability, stereo.analyser.speechProbability) << "frame " << i / hop;
        }
    }
}

// A second prepare builds a fresh network but keeps the probability and the counter.
TEST(VadSignalAnalyzer, SecondPrepareKeepsProbabilityAndCounter)
{
    Analyser a;
    Analyser fresh;
    a.analyser.prepare(1024, 1);
    fresh.analyser.prepare(1024, 1);
    auto signal = [](int i) { return 0.2f * std::sin(0.03f * static_cast<float>(i)); };
    for (int i = 0; i < 30 * hop + 1; ++i)
        a.push(signal(i));
    for (int i = 0; i < 4 * hop; ++i)
        a.push(0.0f);
    const float probability = a.analyser.speechProbability;
    // Thirty hops of signal, then four of silence. The first silent hop still has signal in its
    // window, hence 3 rather than 4.
    ASSERT_EQ(a.analyser.silentFrames, 3) << "the first of the four frames still holds signal";

    a.analyser.prepare(1024, 1);
    EXPECT_EQ(a.analyser.speechProbability, probability);
    EXPECT_EQ(a.analyser.silentFrames, 3);

    // Giving the untouched analyser the same counter makes the two differ only in network history.
    // Identical probabilities after twelve more frames show the second prepare left no old network
    // state behind.
    fresh.analyser.silentFrames = 3;
    for (int i = 0; i < 12 * hop + 1; ++i)
    {
        a.push(signal(i));
        fresh.push(signal(i));
    }
    EXPECT_EQ(a.analyser.speechProbability, fresh.analyser.speechProbability);
}

TEST(VadProcessor, PreparesByExactSampleRateAndPushesEverySample)
{
    const struct
    {
        double rate;
        int fftSize;
    } cases[] = { { 24000, 512 },  { 44100, 1024 },  { 48000, 1024 },  { 88200, 2048 },
                  { 96000, 2048 }, { 192000, 4096 }, { 176400, 4096 }, { 32000, 512 } };
    for (const auto& c : cases)
    {
        VADProcessor processor;
        processor.prepare({ c.rate, 64, 2 });
        EXPECT_EQ(processor.numChannels, 2);
        EXPECT_EQ(processor.signalAnalyzer.analyzer.fftSize, c.fftSize) << c.rate << " Hz";
        // The number of bins is the real-FFT count fftSize / 2 + 1, for example 513 for 1024.
        EXPECT_EQ(processor.signalAnalyzer.timesteps->timesteps[0][1].numBins, c.fftSize / 2 + 1) << c.rate << " Hz";
    }

    VADProcessor processor;
    processor.prepare({ 48000, 64, 2 });
    juce::AudioBuffer<float> buffer(2, 700);
    for (int i = 0; i < 700; ++i)
    {
        buffer.setSample(0, i, 0.25f * std::sin(0.1f * static_cast<float>(i)));
        buffer.setSample(1, i, -0.5f);
    }
    const juce::AudioBuffer<float> original(buffer);
    juce::dsp::AudioBlock<float> block(buffer);
    // Counts heap allocations made while process runs. The audio path must make none.
    AllocationCounter::Scope scope;
    processor.process(juce::dsp::ProcessContextReplacing<float>(block));
    EXPECT_EQ(scope.allocations(), 0);
    EXPECT_EQ(processor.signalAnalyzer.silentFrames, 0) << "one frame analysed";
    EXPECT_EQ(processor.signalAnalyzer.analyzer.writePosition, 700) << "512 kept after the frame, 188 pushed since";
    // The processor only listens: both channels must come out sample for sample as they went in.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 700; ++i)
            ASSERT_EQ(buffer.getSample(c, i), original.getSample(c, i));
}
} // namespace
