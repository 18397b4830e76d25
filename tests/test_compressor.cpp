/*
 * Tests of the compressor module: its static curve, frame level, level histogram, automatic
 * estimator and its static and automatic modes. CompressorRig points a UI context at its own
 * parameter tree, builds a CompressorProcessor over that context and prepares it. Buffers go
 * through in chunks of at most 64 samples. Tests steer it through tree parameters and through
 * fields written straight on the context (speechProbability, reset and restore flags). They then
 * read back the compressor's curve and the levels and estimates the context publishes. Closed-form
 * helpers (decibels, amplitudeOf, detectorAfter) give the expected numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "engine/dynamics/CompressorProcessor.h"
#include "plugin/Parameters.h"
#include "tests/ParameterTreeHost.h"

namespace
{
// A compressor module over its own parameter tree, prepared at 48 kHz.
struct CompressorRig
{
    ParameterTreeHost host;
    CompressorUIContext context;
    std::unique_ptr<CompressorProcessor> processor;

    explicit CompressorRig(double sampleRate = 48000.0)
    {
        // The tree pointer must be in the context before the processor is built from it.
        context.valueTreeState = &host.tree;
        processor = std::make_unique<CompressorProcessor>(context);
        prepare(sampleRate);
    }

    // ProcessSpec of the given rate, a 64-sample maximum block and two channels. Tests call it
    // again to re-prepare at another rate.
    void prepare(double sampleRate) { processor->prepare({ sampleRate, 64, 2 }); }

    void set(const char* id, float value)
    {
        auto* parameter = host.tree.getParameter(id);
        // The plain value is mapped through the parameter's range and sent as a host edit, so the
        // processor hears it as it would a real one.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    // The tree's stored value in plain units, read without the processor.
    float parameter(const char* id) { return host.tree.getRawParameterValue(id)->load(); }

    const Compressor& compressor() const { return processor->getCompressor(); }

    // Runs the buffer through the module in chunks of at most 64 samples, as
    // the block loop does.
    void process(juce::AudioBuffer<float>& buffer)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += 64)
        {
            const int n = std::min(64, buffer.getNumSamples() - start);
            // The block views samples start to start + n of every channel, so the buffer is
            // processed in place.
            juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(),
                                               static_cast<size_t>(buffer.getNumChannels()), static_cast<size_t>(start),
                                               static_cast<size_t>(n));
            processor->process(juce::dsp::ProcessContextReplacing<float>(block));
        }
    }

    void processEmptyBlock()
    {
        juce::AudioBuffer<float> buffer(2, 1);
        // A zero-length block; used to run the module's per-block handling, such as a pending
        // reset, without any audio.
        juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(), 2, 0, 0);
        processor->process(juce::dsp::ProcessContextReplacing<float>(block));
    }

    juce::AudioBuffer<float> process(float amplitude, int numSamples)
    {
        auto buffer = constant(amplitude, numSamples);
        process(buffer);
        return buffer;
    }

    static juce::AudioBuffer<float> constant(float amplitude, int numSamples)
    {
        juce::AudioBuffer<float> buffer(2, numSamples);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), amplitude, numSamples);
        return buffer;
    }
};

float decibels(float amplitude)
{
    // The 1e-8 offset keeps silence finite: an amplitude of 0 gives -160 dB.
    return static_cast<float>(20.0 * std::log10(static_cast<double>(amplitude) + 1e-8));
}

float amplitudeOf(float levelDb)
{
    return std::pow(10.0f, levelDb / 20.0f);
}

// Detector level after n samples of a steady level, starting from -80 dB.
float detectorAfter(int n, float levelDb, double sampleRate = 48000.0)
{
    // One-pole detector with a 30 ms time constant: at 48 kHz it is 1440 samples. E.g. 128 samples
    // towards -20 dB leave -20 - 60·exp(-128/1440) ≈ -74.9 dB.
    const double alpha = std::exp(-1.0 / (0.03 * sampleRate));
    return static_cast<float>(levelDb + (-80.0 - levelDb) * std::pow(alpha, n));
}

struct CurveCase
{
    float x, threshold, knee, ratio, expected;
};

TEST(GainComputer, SoftKneeCurveAroundTheKneeEdges)
{
    // Worked by hand: inside the knee y = x + (1/R - 1)(x - T + W/2)^2 / (2W).
    for (const auto& c :
         { CurveCase { -30.0f, -20.0f, 10.0f, 4.0f, -30.0f }, CurveCase { -25.0f, -20.0f, 10.0f, 4.0f, -25.0f },
           CurveCase { -20.0f, -20.0f, 10.0f, 4.0f, -20.9375f }, CurveCase { -17.5f, -20.0f, 10.0f, 4.0f, -19.609375f },
           CurveCase { -15.0f, -20.0f, 10.0f, 4.0f, -18.75f }, CurveCase { -10.0f, -20.0f, 10.0f, 4.0f, -17.5f },
           CurveCase { -5.0f, -4.0f, 2.0f, 1000.0f, -5.0f }, CurveCase { -4.0f, -4.0f, 2.0f, 1000.0f, -4.24975f },
           CurveCase { -3.0f, -4.0f, 2.0f, 1000.0f, -3.999f }, CurveCase { 0.0f, -4.0f, 2.0f, 1000.0f, -3.996f },
           CurveCase { 12.0f, -15.0f, 32.0f, 1.0f, 12.0f } })
        EXPECT_NEAR(GainComputer::staticCurve(c.x, c.threshold, c.knee, c.ratio), c.expected, 1e-5)
            << "x " << c.x << ", T " << c.threshold << ", W " << c.knee << ", R " << c.ratio;
}

TEST(GainComputer, FrameLevelIsFlooredAndAlwaysFinite)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // The cases show the level is the mean absolute value over channels: {1, 0} reads like 0.5. It
    // is floored at -90 dB, e.g. 1e-6 (−120 dB) reads -90, and a NaN channel also yields -90.
    const std::vector<std::pair<std::array<float, 2>, float>> cases {
        { { 0.5f, -0.5f }, decibels(0.5f) }, { { 1.0f, 0.0f }, decibels(0.5f) }, { { 0.0f, 0.0f }, -90.0f },
        { { 1e-6f, 1e-6f }, -90.0f },        { { nan, 0.5f }, -90.0f },
    };
    for (auto [frame, expected] : cases)
    {
        std::array<float*, 2> channels { &frame[0], &frame[1] };
        EXPECT_NEAR(GainComputer::frameLevelDb(juce::dsp::AudioBlock<float>(channels.data(), 2, 1), 0), expected, 1e-4);
    }
    // Infinity and the largest float must still give a finite level.
    std::array<float, 2> huge { inf, std::numeric_limits<float>::max() };
    std::array<float*, 2> channels { &huge[0], &huge[1] };
    EXPECT_TRUE(std::isfinite(GainComputer::frameLevelDb(juce::dsp::AudioBlock<float>(channels.data(), 2, 1), 0)));
}

TEST(Compressor, ConstructionFollowsTheParameterDefaults)
{
    CompressorRig rig;
    // The compressor starts from the tree's defaults: threshold -15, knee 32, ratio 1, no make-up,
    // automatic mode.
    EXPECT_FLOAT_EQ(rig.compressor().getThreshold(), -15.0f);
    EXPECT_FLOAT_EQ(rig.compressor().getKnee(), 32.0f);
    EXPECT_FLOAT_EQ(rig.compressor().getRatio(), 1.0f);
    EXPECT_FLOAT_EQ(rig.compressor().getMakeupGainDb(), 0.0f);
    EXPECT_FALSE(rig.compressor().isStaticMode());

    // Ratio 1 is the identity.
    const auto output = rig.process(0.7f, 1000);
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_FLOAT_EQ(output.getSample(0, i), 0.7f) << i;
}

struct MakeupCase
{
    float threshold, ratio, expectedDb;
};

TEST(Compressor, MakeupGainRestoresHalfTheReductionAtMinus12)
{
    // The expected values equal half of (1 - 1/R)(-12 - T) dB, with the knee left out. E.g. T -30,
    // R 3 gives (2/3)·18/2 = 6, and T -6, R 2 gives -1.5, since the threshold lies above -12.
    for (const auto& c : { MakeupCase { -15.0f, 1.0f, 0.0f }, MakeupCase { -30.0f, 3.0f, 6.0f },
                           MakeupCase { -6.0f, 2.0f, -1.5f }, MakeupCase { -80.0f, 6.0f, 28.333334f } })
    {
        CompressorRig rig;
        rig.set("compressor_static", 1.0f);
        rig.set("compressor_threshold", c.threshold);
        rig.set("compressor_ratio", c.ratio);
        EXPECT_NEAR(rig.compressor().getMakeupGainDb(), c.expectedDb, 1e-4);
    }

    // Far below the knee only the make-up gain acts; the output display level
    // is taken before it, so it equals the input's.
    CompressorRig rig;
    rig.set("compressor_static", 1.0f);
    rig.set("compressor_threshold", -30.0f);
    rig.set("compressor_ratio", 3.0f);
    rig.set("compressor_knee", 2.0f);
    // 0.9 is above the 0.75 display gate, so the levels are published; static mode keeps the
    // estimator still.
    rig.context.speechProbability = 0.9f;
    // -60 dB lies far below the knee at -31 dB, so only the 6 dB make-up acts: -54 dB out.
    const auto output = rig.process(amplitudeOf(-60.0f), 48000);
    EXPECT_NEAR(decibels(output.getSample(1, 47999)), -54.0f, 1e-3);
    EXPECT_NEAR(rig.context.inputLevelDb.load(), rig.context.outputLevelDb.load(), 1e-4);
    EXPECT_NEAR(rig.context.inputLevelDb.load(), -60.0f, 0.05);
}

struct TimingCase
{
    double sampleRate;
    float attackMs, releaseMs;
};

// The gain reduction reaches 1 - 1/e of a step after the attack time and
// falls to 1/e after the release time.
TEST(Compressor, GainReductionFollowsAttackAndReleaseTimes)
{
    for (const auto& c : { TimingCase { 48000.0, 20.0f, 100.0f }, TimingCase { 44100.0, 10.0f, 250.0f },
                           TimingCase { 96000.0, 1.0f, 30.0f } })
    {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz");
        CompressorRig rig(c.sampleRate);
        rig.set("compressor_static", 1.0f);
        rig.set("compressor_threshold", -40.0f);
        rig.set("compressor_knee", 2.0f);
        rig.set("compressor_ratio", 6.0f);
        rig.set("compressor_attack", c.attackMs);
        rig.set("compressor_release", c.releaseMs);
        // The make-up gain follows the reduction's smoother: let it settle.
        rig.process(0.0f, static_cast<int>(20 * c.releaseMs * 0.001 * c.sampleRate));
        const float makeup = amplitudeOf(rig.compressor().getMakeupGainDb());
        // -10 dB is 30 dB over the threshold and above the 2 dB knee, so the reduction is 30 -
        // 30/6 = 25 dB.
        const float fullReduction = 30.0f - 30.0f / 6.0f;
        const auto reductionAt = [&](const juce::AudioBuffer<float>& output, int i, float input) {
            // Reduction in dB left after taking out the make-up gain.
            return -decibels(output.getSample(0, i) / (input * makeup));
        };

        // E.g. 20 ms at 48 kHz is 960 samples. Sample 959 must show 25·(1 - 1/e) ≈ 15.8 dB within
        // 0.125 dB, and the last of twelve attack times the full 25 dB within 0.025 dB.
        const int attackSamples = static_cast<int>(std::lround(c.attackMs * 0.001 * c.sampleRate));
        const auto loud = rig.process(amplitudeOf(-10.0f), 12 * attackSamples);
        EXPECT_NEAR(reductionAt(loud, attackSamples - 1, amplitudeOf(-10.0f)), fullReduction * (1.0f - std::exp(-1.0f)),
                    0.005f * fullReduction);
        EXPECT_NEAR(reductionAt(loud, loud.getNumSamples() - 1, amplitudeOf(-10.0f)), fullReduction,
                    0.001f * fullReduction);

        const int releaseSamples = static_cast<int>(std::lround(c.releaseMs * 0.001 * c.sampleRate));
        const auto quiet = rig.process(amplitudeOf(-70.0f), releaseSamples);
        // One release time into -70 dB the reduction must have fallen to 25/e ≈ 9.2 dB.
        EXPECT_NEAR(reductionAt(quiet, releaseSamples - 1, amplitudeOf(-70.0f)), fullReduction * std::exp(-1.0f),
                    0.005f * fullReduction);
    }
}

struct CurveMove
{
    const char* id;
    float from, to;
};

// Level in dB of every 50 ms window of channel 0.
std::vector<float> windowLevels(const juce::AudioBuffer<float>& buffer)
{
    // 2400 samples are 50 ms at 48 kHz; a trailing partial window is dropped.
    constexpr int window = 2400;
    std::vector<float> levels;
    for (int start = 0; start + window <= buffer.getNumSamples(); start += window)
        levels.push_back(decibels(buffer.getRMSLevel(0, start, window)));
    return levels;
}

// Moving the threshold or the ratio on steady noise: the make-up gain moves
// with the smoothed reduction, so the output glides to its new level instead
// of jumping past it (a make-up gain taken at once overshot by 26 dB).
TEST(Compressor, CurveMovesGlideToTheirSettledLevel)
{
    const CurveMove moves[] = { { "compressor_threshold", 0.0f, -80.0f },
                                { "compressor_threshold", -80.0f, 0.0f },
                                { "compressor_threshold", -10.0f, -50.0f },
                                { "compressor_ratio", 1.0f, 6.0f },
                                { "compressor_ratio", 6.0f, 1.0f } };
    std::mt19937 random(17);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    for (const auto& move : moves)
    {
        SCOPED_TRACE(testing::Message() << move.id << " " << move.from << " -> " << move.to);
        CompressorRig rig;
        rig.set("compressor_static", 1.0f);
        // Ratio moves run at threshold -40 so the ratio has something to act on. Threshold moves
        // start at 0 and are overwritten by move.from just below.
        rig.set("compressor_threshold", std::string_view(move.id) == "compressor_ratio" ? -40.0f : 0.0f);
        rig.set("compressor_ratio", 6.0f);
        rig.set("compressor_attack", 500.0f);
        rig.set(move.id, move.from);

        // Identical noise on both channels, processed in place and returned, drawing from one
        // generator that runs on across calls.
        const auto noise = [&](int numSamples) {
            juce::AudioBuffer<float> buffer(2, numSamples);
            for (int i = 0; i < numSamples; ++i)
            {
                const float sample = gauss(random);
                buffer.setSample(0, i, sample);
                buffer.setSample(1, i, sample);
            }
            rig.process(buffer);
            return buffer;
        };
        // Five seconds settle the detector and smoothers, one second measures the level before,
        // and eight seconds follow the move.
        noise(5 * 48000);
        const auto before = windowLevels(noise(48000));
        rig.set(move.id, move.to);
        const auto after = windowLevels(noise(8 * 48000));

        const auto settledFrom
            = std::accumulate(before.begin(), before.end(), 0.0f) / static_cast<float>(before.size());
        // The settled level is the mean of the last 40 windows, i.e. the final two seconds.
        const auto settled = std::accumulate(after.end() - 40, after.end(), 0.0f) / 40.0f;
        const float peak = *std::max_element(after.begin(), after.end());
        // No window after the move may exceed the louder of the before and after levels by more
        // than 1 dB.
        EXPECT_LE(peak, std::max(settled, settledFrom) + 1.0f) << "settles at " << settled;
    }
}

TEST(LevelStatistics, ModeIsTheLoudestOfEqualBins)
{
    LevelStatistics statistics;
    for (int i = 0; i < 7; ++i)
    {
        statistics.push(-30.0f);
        statistics.push(-20.0f);
    }
    // Seven pushes each at -30 and -20 tie, and the louder bin, 20, wins. One more push at -30.2
    // rounds into bin 30 and gives it eight.
    EXPECT_EQ(statistics.modeBin(), 20);
    statistics.push(-30.2f);
    EXPECT_EQ(statistics.modeBin(), 30);
}

TEST(LevelStatistics, TopBinNeedsMoreThanFiveCounts)
{
    LevelStatistics statistics;
    for (int i = 0; i < 5; ++i)
        statistics.push(-12.0f);
    // topBin is the loudest bin holding more than five counts, or numBins when none does. Five
    // pushes at -12 are not enough; six at -25 are. One more at -11.6 rounds into bin 12, its
    // sixth count.
    EXPECT_EQ(statistics.topBin(), LevelStatistics::numBins);
    for (int i = 0; i < 6; ++i)
        statistics.push(-25.0f);
    EXPECT_EQ(statistics.topBin(), 25);
    statistics.push(-11.6f);
    EXPECT_EQ(statistics.topBin(), 12);
}

struct BinCase
{
    float level;
    int bin;
};

TEST(LevelStatistics, LevelsCountInTheNearestBinWithinRange)
{
    // A bin is the level's nearest whole dB below 0, clamped to 0 … 79. -20.5 goes to 21 and
    // -20.49 to 20; positive levels go to 0, and -79.5 and -90 go to 79.
    for (const auto& c : { BinCase { -20.5f, 21 }, BinCase { -20.49f, 20 }, BinCase { -0.4f, 0 }, BinCase { 3.0f, 0 },
                           BinCase { -79.4f, 79 }, BinCase { -79.5f, 79 }, BinCase { -90.0f, 79 } })
    {
        LevelStatistics statistics;
        statistics.push(c.level);
        statistics.push(c.level);
        EXPECT_EQ(statistics.modeBin(), c.bin) << c.level;
    }
}

// A bin leaves the histogram 4095 pushes after it entered.
TEST(LevelStatistics, HistogramSlidesOverTheLast4095Pushes)
{
    LevelStatistics statistics;
    for (int i = 0; i < 10; ++i)
        statistics.push(-20.0f);
    // 4099 pushes in all; the window holds pushes 4 … 4098, which include pushes 4 … 9 of the ten
    // at -20, i.e. six counts.
    for (int i = 10; i < 4095 + 4; ++i)
        statistics.push(-50.0f);
    EXPECT_EQ(statistics.topBin(), 20) << "six of the ten pushes at -20 dB are still inside";
    // Now only five -20 counts remain, one too few for topBin.
    statistics.push(-50.0f);
    EXPECT_EQ(statistics.topBin(), 50);
    EXPECT_EQ(statistics.modeBin(), 50);

    // Many turns of the ring later the window still holds the last pushes only.
    for (int i = 0; i < 3 * 4096; ++i)
        statistics.push(i % 3 == 0 ? -60.0f : -40.0f);
    EXPECT_EQ(statistics.modeBin(), 40);
    EXPECT_EQ(statistics.topBin(), 40);
}

TEST(LevelStatistics, MeanCoversTheLast2500Levels)
{
    LevelStatistics statistics;
    for (int i = 0; i < 10; ++i)
        statistics.push(-static_cast<float>(i));
    // Ten pushes 0 … -9 average -4.5.
    EXPECT_FLOAT_EQ(statistics.meanLevel(), -4.5f);

    // Every push from index 10 is at -0.01·i; after 3000 pushes the last 2500 are 500 … 2999,
    // averaging -17.495.
    for (int i = 10; i < 3000; ++i)
        statistics.push(-static_cast<float>(i) * 0.01f);
    // Pushes 500 .. 2999.
    EXPECT_NEAR(statistics.meanLevel(), -0.01f * (500 + 2999) / 2.0f, 1e-4);

    // clear empties the levels, so one push gives a mean equal to itself.
    statistics.clear();
    statistics.push(-33.0f);
    EXPECT_FLOAT_EQ(statistics.meanLevel(), -33.0f);
}

TEST(CompressorEstimator, FirstPushSetsThresholdFromTheDetectorAndRatioTowardsOne)
{
    CompressorRig rig;
    rig.context.speechProbability = 1.0f;
    // Pushes happen every 128 gated samples at 48 kHz; 127 samples leave the default threshold of
    // -15.
    rig.process(amplitudeOf(-20.0f), 127);
    EXPECT_FLOAT_EQ(rig.context.estimatedThreshold.load(), -15.0f) << "no push before 128 samples";

    // Cleared so that the check below shows this push raised the flag.
    rig.context.curveChanged = false;
    rig.process(amplitudeOf(-20.0f), 1);
    // Threshold = detector level minus 7 dB: about -74.9 - 7 ≈ -81.9. A single level has no
    // spread, so the ratio stays 1 and the make-up 0.
    const float expected = detectorAfter(128, -20.0f) - 7.0f;
    EXPECT_NEAR(rig.context.estimatedThreshold.load(), expected, 1e-3);
    EXPECT_NEAR(rig.compressor().getThreshold(), expected, 1e-3);
    EXPECT_FLOAT_EQ(rig.context.estimatedRatio.load(), 1.0f);
    EXPECT_FLOAT_EQ(rig.compressor().getRatio(), 1.0f);
    EXPECT_NEAR(rig.compressor().getMakeupGainDb(), 0.0f, 1e-6);
    EXPECT_TRUE(rig.context.curveChanged.load());
}

// Speech held mostly 20 dB below its loud parts drives the ratio to its top.
TEST(CompressorEstimator, SpreadOfSpeechLevelsRaisesTheRatioAndTheMeanSetsTheThreshold)
{
    CompressorRig rig;
    rig.context.speechProbability = 1.0f;
    // Each second holds 12000 samples at -10 dB and 36000 at -30 dB, so a quarter of it is loud.
    for (int second = 0; second < 15; ++second)
    {
        rig.process(amplitudeOf(-10.0f), 12000);
        rig.process(amplitudeOf(-30.0f), 36000);
    }
    // The 20 dB spread drives the ratio just under its limit of 3, and the compressor takes the
    // same value.
    const float ratio = rig.context.estimatedRatio.load();
    EXPECT_GT(ratio, 2.9f);
    EXPECT_LE(ratio, 3.0f);
    EXPECT_FLOAT_EQ(rig.compressor().getRatio(), ratio);

    // The last 2500 pushes span 6.7 s: about a quarter of them loud.
    const float threshold = rig.context.estimatedThreshold.load();
    // 2500 pushes × 128 samples = 320000 samples ≈ 6.7 s. The mean ≈ 0.25·-10 + 0.75·-30 = -25, so
    // the threshold ≈ -32 within 1 dB.
    EXPECT_NEAR(threshold, 0.25f * -10.0f + 0.75f * -30.0f - 7.0f, 1.0f);
    EXPECT_FLOAT_EQ(rig.compressor().getThreshold(), threshold);
}

struct GateCase
{
    float speechProbability;
    bool estimates;
};

TEST(CompressorEstimator, EstimatesOnlyAboveTheSpeechGateAndHoldsItsCount)
{
    const float justBelow = std::nextafter(0.8f, 0.0f);
    // The gate is open at 0.8 and closed just below it.
    for (const auto& c : { GateCase { 0.8f, true }, GateCase { justBelow, false }, GateCase { 0.0f, false } })
    {
        SCOPED_TRACE(c.speechProbability);
        CompressorRig rig;
        rig.context.speechProbability = 1.0f;
        rig.process(amplitudeOf(-20.0f), 100);
        rig.context.speechProbability = c.speechProbability;
        // 100 open samples plus 28 more reach the 128th only if the gate counts them.
        rig.process(amplitudeOf(-20.0f), 28);
        EXPECT_EQ(rig.context.estimatedThreshold.load() != -15.0f, c.estimates);

        // A closed gate holds the count: 28 more gated samples complete it.
        rig.context.speechProbability = 1.0f;
        // Open case: the push came at 128 and the next is due at 256, so 28 more change nothing.
        // Closed case: the count held at 100 and the 28th sample completes it.
        rig.process(amplitudeOf(-20.0f), 27);
        const float beforeLast = rig.context.estimatedThreshold.load();
        rig.process(amplitudeOf(-20.0f), 1);
        EXPECT_EQ(rig.context.estimatedThreshold.load() != beforeLast, ! c.estimates);
    }
}

struct PublishCase
{
    float speechProbability;
    bool publishesLevels;
};

TEST(CompressorEstimator, DisplayLevelsArePublishedAboveThreeQuartersSpeech)
{
    // Levels are published only strictly above 0.75, and both cases stay below the 0.8 estimation
    // gate.
    for (const auto& c : { PublishCase { 0.76f, true }, PublishCase { 0.75f, false } })
    {
        CompressorRig rig;
        rig.context.speechProbability = c.speechProbability;
        rig.process(0.1f, 64 * 10);
        // An unpublished level keeps its initial -80 dB.
        EXPECT_EQ(rig.context.inputLevelDb.load() > -80.0f, c.publishesLevels) << c.speechProbability;
        EXPECT_EQ(rig.context.outputLevelDb.load() > -80.0f, c.publishesLevels) << c.speechProbability;
        EXPECT_FLOAT_EQ(rig.context.estimatedThreshold.load(), -15.0f) << "no estimation at or below 0.8";
    }
}

TEST(CompressorEstimator, LowerRateAfterRepreparationStillPushes)
{
    CompressorRig rig(96000.0);
    rig.context.speechProbability = 1.0f;
    // At 96 kHz 200 samples bring no push yet.
    rig.process(amplitudeOf(-20.0f), 200);
    EXPECT_FLOAT_EQ(rig.context.estimatedThreshold.load(), -15.0f);

    rig.prepare(48000.0);
    // The count of 200 survives prepare and already exceeds the 48 kHz interval of 128, so the
    // next sample pushes.
    rig.process(amplitudeOf(-20.0f), 1);
    EXPECT_NE(rig.context.estimatedThreshold.load(), -15.0f) << "counter past the new interval";
}

struct SwitchCase
{
    const char* id;
    float value;
};

TEST(CompressorEstimator, BypassOrDisabledPassesAudioAndHoldsTheEstimator)
{
    for (const auto& c : { SwitchCase { "bypass", 1.0f }, SwitchCase { "compression_enabled", 0.0f } })
    {
        CompressorRig rig;
        // Ratio 4 is written in static mode, then automatic mode returns before the switch goes
        // off.
        rig.set("compressor_static", 1.0f);
        rig.set("compressor_ratio", 4.0f);
        rig.set("compressor_static", 0.0f);
        rig.context.speechProbability = 1.0f;
        rig.set(c.id, c.value);
        // Prepared switched off: no crossfade runs.
        rig.prepare(48000.0);
        const auto output = rig.process(0.9f, 1000);
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ(output.getSample(1, i), 0.9f) << c.id;
        // The estimator does not run and the display level stays at -80.
        EXPECT_FLOAT_EQ(rig.context.estimatedThreshold.load(), -15.0f) << c.id;
        EXPECT_FLOAT_EQ(rig.context.inputLevelDb.load(), -80.0f) << c.id;
    }
}

// Records the gestures and value changes of parameters, in order.
class ParameterEvents : public juce::AudioProcessorParameter::Listener
{
public:
    // Each callback is stored as text: "value i", "begin i" or "end i", with i the parameter
    // index.
    void parameterValueChanged(int index, float) override { events.push_back("value " + juce::String(index)); }
    void parameterGestureChanged(int index, bool starting) override
    {
        events.push_back((starting ? "begin " : "end ") + juce::String(index));
    }

    std::vector<juce::String> events;
};

TEST(CompressorModes, AutomaticModeIgnoresEditsAndStaticModeWritesTheEstimateInsideGestures)
{
    CompressorRig rig;
    rig.context.speechProbability = 1.0f;
    // Five pushes at -20 dB give an estimate away from the default.
    rig.process(amplitudeOf(-20.0f), 128 * 5);
    const float estimate = rig.compressor().getThreshold();
    ASSERT_NE(estimate, -15.0f);

    for (const auto& edit : { SwitchCase { "compressor_threshold", -40.0f }, SwitchCase { "compressor_ratio", 4.0f },
                              SwitchCase { "compressor_knee", 10.0f }, SwitchCase { "compressor_attack", 200.0f } })
        rig.set(edit.id, edit.value);
    // In automatic mode edits to threshold, ratio, knee and attack leave the curve as estimated:
    // threshold at the estimate, ratio 1, knee 32.
    EXPECT_EQ(rig.compressor().getThreshold(), estimate);
    EXPECT_EQ(rig.compressor().getRatio(), 1.0f);
    EXPECT_EQ(rig.compressor().getKnee(), 32.0f);

    auto* threshold = rig.host.tree.getParameter("compressor_threshold");
    auto* ratio = rig.host.tree.getParameter("compressor_ratio");
    ParameterEvents events;
    threshold->addListener(&events);
    ratio->addListener(&events);
    // Switching to static writes the estimated threshold and ratio into their parameters.
    rig.set("compressor_static", 1.0f);
    threshold->removeListener(&events);
    ratio->removeListener(&events);

    const juce::String t(threshold->getParameterIndex()), r(ratio->getParameterIndex());
    const std::vector<juce::String> expected { "begin " + t, "begin " + r, "value " + t,
                                               "value " + r, "end " + t,   "end " + r };
    // Both gestures begin, both values change, then both gestures end, in this order.
    EXPECT_EQ(events.events, expected);
    // The estimate comes back snapped to the parameter's 0.1 dB steps.
    const float snapped = std::round(estimate * 10.0f) / 10.0f;
    EXPECT_NEAR(rig.parameter("compressor_threshold"), snapped, 1e-5);
    EXPECT_NEAR(rig.compressor().getThreshold(), snapped, 1e-5);
    EXPECT_TRUE(rig.compressor().isStaticMode());

    // Static mode: edits count, the estimator stands still.
    rig.set("compressor_ratio", 2.5f);
    EXPECT_FLOAT_EQ(rig.compressor().getRatio(), 2.5f);
    // Set by hand; if it is still 0 after five push intervals, the estimator did not run.
    rig.context.estimatedThreshold = 0.0f;
    rig.process(amplitudeOf(-20.0f), 128 * 5);
    EXPECT_FLOAT_EQ(rig.context.estimatedThreshold.load(), 0.0f);
}

TEST(CompressorModes, RestoreIsAcceptedInAutomaticModeWithoutWriteBack)
{
    CompressorRig rig;
    rig.context.isRestoringState = true;
    // With a restore in progress, automatic mode takes the edited values.
    rig.set("compressor_threshold", -33.0f);
    rig.set("compressor_knee", 10.0f);
    rig.context.isRestoringState = false;
    EXPECT_FLOAT_EQ(rig.compressor().getThreshold(), -33.0f);
    EXPECT_FLOAT_EQ(rig.compressor().getKnee(), 10.0f);

    rig.context.speechProbability = 1.0f;
    rig.process(amplitudeOf(-20.0f), 128 * 5);
    const float estimate = rig.compressor().getThreshold();
    ASSERT_NE(estimate, -33.0f);

    rig.context.isRestoringState = true;
    rig.set("compressor_static", 1.0f);
    rig.context.isRestoringState = false;
    EXPECT_TRUE(rig.compressor().isStaticMode());
    // Switching to static during a restore writes nothing back: the parameter keeps -33 while the
    // compressor keeps its estimate.
    EXPECT_FLOAT_EQ(rig.parameter("compressor_threshold"), -33.0f) << "no write-back during a restore";
    EXPECT_FLOAT_EQ(rig.compressor().getThreshold(), estimate);
}

// The tree does not notify restored values equal to the present ones, so the
// restore pushes them again.
TEST(CompressorModes, ReloadDuringRestoreTakesThePresentParameterValues)
{
    CompressorRig rig;
    rig.set("compressor_static", 1.0f);
    rig.set("compressor_threshold", -30.0f);
    rig.set("compressor_ratio", 2.0f);
    rig.set("compressor_static", 0.0f);
    rig.context.speechProbability = 1.0f;
    rig.process(amplitudeOf(-20.0f), 128 * 5);
    ASSERT_NE(rig.compressor().getThreshold(), -30.0f);

    rig.context.isRestoringState = true;
    // Reloading during a restore applies the tree's present values even though the tree sent no
    // notifications: -30, ratio 2, automatic.
    rig.processor->reloadParameters();
    rig.context.isRestoringState = false;
    EXPECT_FLOAT_EQ(rig.compressor().getThreshold(), -30.0f);
    EXPECT_FLOAT_EQ(rig.compressor().getRatio(), 2.0f);
    EXPECT_FALSE(rig.compressor().isStaticMode());
}

TEST(CompressorModes, ResetClearsTheStatisticsAndInAutomaticModeTheCurve)
{
    for (const bool staticMode : { false, true })
    {
        SCOPED_TRACE(staticMode ? "static" : "automatic");
        CompressorRig rig;
        rig.context.speechProbability = 1.0f;
        // One second at -10 dB of speech gives an estimate, then the mode is chosen.
        rig.process(amplitudeOf(-10.0f), 48000);
        rig.set("compressor_static", staticMode ? 1.0f : 0.0f);
        const float thresholdBefore = rig.compressor().getThreshold();
        const float ratioBefore = rig.compressor().getRatio();
        ASSERT_NE(thresholdBefore, -15.0f);

        // A block of no samples performs the reset and nothing else.
        rig.context.resetRequested = true;
        rig.processEmptyBlock();
        // The empty block consumes the reset flag.
        EXPECT_FALSE(rig.context.resetRequested.load());
        // Automatic mode returns the curve to the defaults -15 and ratio 1 with no make-up; static
        // mode keeps the curve.
        EXPECT_FLOAT_EQ(rig.compressor().getThreshold(), staticMode ? thresholdBefore : -15.0f);
        EXPECT_FLOAT_EQ(rig.compressor().getRatio(), staticMode ? ratioBefore : 1.0f);
        if (! staticMode)
        {
            EXPECT_NEAR(rig.compressor().getMakeupGainDb(), 0.0f, 1e-6);
        }

        // The first push afterwards stands on its own level: the detector's
        // settled -10 dB, not the mean of the climb from -80 dB before.
        rig.set("compressor_static", 0.0f);
        rig.process(amplitudeOf(-10.0f), 128);
        // The settled detector reads -10 dB, so the first push gives -10 - 7 = -17.
        EXPECT_NEAR(rig.context.estimatedThreshold.load(), -17.0f, 0.01);
    }
}

TEST(Compressor, HugeSamplesLeaveTheStateFinite)
{
    CompressorRig rig;
    rig.context.speechProbability = 1.0f;
    // Samples at ± the largest float, then a second at 0.1; the estimator, make-up and output must
    // stay finite.
    rig.process(std::numeric_limits<float>::max(), 256);
    rig.process(-std::numeric_limits<float>::max(), 256);
    const auto output = rig.process(0.1f, 48000);
    EXPECT_TRUE(std::isfinite(rig.context.estimatedThreshold.load()));
    EXPECT_TRUE(std::isfinite(rig.compressor().getMakeupGainDb()));
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_TRUE(std::isfinite(output.getSample(0, i))) << i;
}

// Edits and static switches on another thread while the audio thread runs
// the estimator (meaningful above all in a thread-sanitizer build).
TEST(Compressor, EditsOnAnotherThreadWhileProcessing)
{
    CompressorRig rig;
    rig.context.speechProbability = 1.0f;
    std::atomic<bool> editing { true };
    // 300 rounds of static switches and edits to threshold, ratio and attack, racing with the
    // processing loop below.
    std::thread editor([&] {
        for (int i = 0; i < 300; ++i)
        {
            rig.set("compressor_static", static_cast<float>(i % 2));
            rig.set("compressor_threshold", -20.0f - static_cast<float>(i % 30));
            rig.set("compressor_ratio", 1.0f + static_cast<float>(i % 5));
            rig.set("compressor_attack", 1.0f + static_cast<float>(i % 200));
        }
        editing = false;
    });
    auto buffer = CompressorRig::constant(0.3f, 64);
    // The same 64-sample buffer is processed in place again and again until the editor clears the
    // flag.
    while (editing.load())
        rig.process(buffer);
    editor.join();

    EXPECT_TRUE(std::isfinite(rig.compressor().getThreshold()));
    // Whatever order the edits landed in, the ratio stays at least 1 and the state finite.
    EXPECT_GE(rig.compressor().getRatio(), 1.0f);
    EXPECT_TRUE(std::isfinite(buffer.getSample(0, 63)));
}

TEST(Compressor, ProcessingDoesNotAllocate)
{
    CompressorRig rig;
    rig.context.speechProbability = 1.0f;
    auto buffer = CompressorRig::constant(0.3f, 48000);
    // Requested before the scope so that handling the reset is counted along with one second of
    // processing.
    rig.context.resetRequested = true;
    AllocationCounter::Scope scope;
    rig.process(buffer);
    EXPECT_EQ(scope.allocations(), 0);
}
} // namespace
