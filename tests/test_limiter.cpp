/*
 * Tests a loudness-boost module and its limiting stage through a LimiterRig, which builds a
 * LimiterProcessor from a LimiterUIContext bound to its own parameter tree. The tests run audio in
 * chunks of at most 64 samples and steer the module through the context: speechProbability and
 * outputShortTermLoudness feed the automatic loop, resetRequested and isRestoringState mark resets
 * and restores, and currentGainDb is read back beside the limiter's boost target. Parameters are
 * set in plain units and converted to the normalised scale the tree stores. The cases cover update
 * timing and clamps, the static ramp, resets, restores, bypass, the limiter envelope, a second
 * editing thread and allocation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "engine/loudness/LimiterProcessor.h"
#include "engine/loudness/LUFSProcessor.h"
#include "plugin/Parameters.h"
#include "tests/ParameterTreeHost.h"

namespace
{
// A loudness-boost module over its own parameter tree.
struct LimiterRig
{
    ParameterTreeHost host;
    LimiterUIContext context;
    std::unique_ptr<LimiterProcessor> processor;

    LimiterRig()
    {
        // The tree pointer is set first, so it is already in place when the processor is built
        // from the context.
        context.valueTreeState = &host.tree;
        processor = std::make_unique<LimiterProcessor>(context);
    }

    // The maximum block of 64 samples and 2 channels match the chunks that process hands over.
    void prepare(double sampleRate) { processor->prepare({ sampleRate, 64, 2 }); }

    void set(const char* id, float value)
    {
        auto* parameter = host.tree.getParameter(id);
        // convertTo0to1 maps a plain value such as 6 dB onto the normalised scale;
        // setValueNotifyingHost also informs the tree's listeners.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    // Returns the value in plain units, such as dB.
    float parameter(const char* id) { return host.tree.getRawParameterValue(id)->load(); }

    const Limiter& limiter() const { return processor->getLimiter(); }

    void process(juce::AudioBuffer<float>& buffer)
    {
        // A 4095-sample buffer becomes 63 chunks of 64 and a final one of 63.
        for (int start = 0; start < buffer.getNumSamples(); start += 64)
            process(buffer, start, std::min(64, buffer.getNumSamples() - start));
    }

    void process(juce::AudioBuffer<float>& buffer, int start, int n)
    {
        // Wraps a range of the buffer without copying, so the processor writes its result in
        // place.
        juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(),
                                           static_cast<size_t>(buffer.getNumChannels()), static_cast<size_t>(start),
                                           static_cast<size_t>(n));
        processor->process(juce::dsp::ProcessContextReplacing<float>(block));
    }

    juce::AudioBuffer<float> process(float amplitude, int numSamples)
    {
        juce::AudioBuffer<float> buffer(2, numSamples);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill(buffer.getWritePointer(c), amplitude, numSamples);
        process(buffer);
        return buffer;
    }
};

// Converts dB to linear amplitude: 6 dB gives about 1.995, and -30 dB about 0.0316.
float gainOf(float db)
{
    return std::pow(10.0f, db / 20.0f);
}

struct LoopCase
{
    float startBoostDb;
    float measuredLoudness;
    float expectedBoostDb;
};

// One update moves the boost 2 % of the way to the desired boost, which is
// held within 10 dB of the present boost and within +-30 dB.
TEST(LoudnessBoostLoop, UpdateArithmeticAndClamps)
{
    // At -80 LUFS the desired boost would be far above +10 dB, so it is held at +10, and one
    // update moves 2 % of that, 0.2 dB. From -29.9 dB the desired boost is held at -30, and 2 % of
    // the remaining -0.1 dB gives -29.902.
    for (const auto& c : { LoopCase { 0.0f, -24.0f, 0.06f }, LoopCase { 0.0f, -80.0f, 0.2f },
                           LoopCase { 0.0f, 20.0f, -0.2f }, LoopCase { -29.9f, 0.0f, -29.902f },
                           LoopCase { -30.0f, 10.0f, -30.0f }, LoopCase { 29.9f, -80.0f, 29.902f } })
    {
        SCOPED_TRACE(testing::Message() << "boost " << c.startBoostDb << " dB, loudness " << c.measuredLoudness);
        LimiterRig rig;
        rig.set("loudness_gain", c.startBoostDb);
        // A value of 0 selects the automatic mode, in which the loop steers the boost.
        rig.set("loudness_static", 0.0f);
        rig.prepare(48000.0);
        rig.context.speechProbability = 1.0f;
        rig.context.outputShortTermLoudness = c.measuredLoudness;

        // One sample short of the 4096-sample interval; the single sample after it completes the
        // interval.
        rig.process(0.0f, 4095);
        EXPECT_FLOAT_EQ(rig.context.currentGainDb.load(), c.startBoostDb) << "no update before 4096 samples";
        rig.process(0.0f, 1);
        EXPECT_NEAR(rig.context.currentGainDb.load(), c.expectedBoostDb, 1e-4);
        EXPECT_NEAR(rig.limiter().getBoostTargetDb(), c.expectedBoostDb, 1e-4);
    }
}

struct GateCase
{
    float speechProbability;
    bool updates;
};

TEST(LoudnessBoostLoop, UpdatesOnlyAboveTheSpeechGateAndAMissedUpdateWaitsAFullInterval)
{
    // The largest float below 0.8, so the gate must pass 0.8 itself and nothing less.
    const float justBelow = std::nextafter(0.8f, 0.0f);
    for (const auto& c : { GateCase { 0.8f, true }, GateCase { justBelow, false } })
    {
        SCOPED_TRACE(c.speechProbability);
        LimiterRig rig;
        rig.set("loudness_static", 0.0f);
        rig.prepare(48000.0);
        rig.context.outputShortTermLoudness = -24.0f;
        rig.context.speechProbability = c.speechProbability;
        rig.process(0.0f, 4096);
        EXPECT_EQ(rig.context.currentGainDb.load() != 0.0f, c.updates);

        // In both cases, the next update comes exactly 4096 samples after the previous one was
        // due, whether it was applied or skipped.
        rig.context.speechProbability = 1.0f;
        rig.process(0.0f, 4095);
        const float beforeDue = rig.context.currentGainDb.load();
        rig.process(0.0f, 1);
        EXPECT_NE(rig.context.currentGainDb.load(), beforeDue);
    }
}

TEST(LoudnessBoostLoop, LowerRateAfterRepreparationStillUpdates)
{
    LimiterRig rig;
    rig.set("loudness_static", 0.0f);
    rig.prepare(96000.0);
    rig.context.speechProbability = 1.0f;
    rig.context.outputShortTermLoudness = -24.0f;
    // At 96 kHz, 5000 samples are not yet an interval.
    rig.process(0.0f, 5000);
    EXPECT_EQ(rig.context.currentGainDb.load(), 0.0f);

    // The count kept from 96 kHz is already past the 48 kHz interval, so one more sample must
    // trigger the update rather than wait for an exact match.
    rig.prepare(48000.0);
    rig.process(0.0f, 1);
    EXPECT_NEAR(rig.context.currentGainDb.load(), 0.06f, 1e-4) << "counter past the new interval";
}

TEST(LoudnessBoostLoop, NonFiniteLoudnessDoesNotLatchIntoTheMeasurement)
{
    LimiterRig clean, disturbed;
    for (auto* rig : { &clean, &disturbed })
    {
        rig->set("loudness_static", 0.0f);
        rig->prepare(48000.0);
        rig->context.speechProbability = 1.0f;
    }
    clean.context.outputShortTermLoudness = -18.0f;
    disturbed.context.outputShortTermLoudness = std::numeric_limits<float>::quiet_NaN();
    for (auto* rig : { &clean, &disturbed })
        rig->process(0.0f, 4096);
    for (auto* rig : { &clean, &disturbed })
    {
        rig->context.outputShortTermLoudness = -24.0f;
        rig->process(0.0f, 4096);
    }
    EXPECT_TRUE(std::isfinite(disturbed.context.currentGainDb.load()));
    // The NaN interval must leave the rig bit-equal to one that measured -18 LUFS, so the NaN
    // reaches neither the boost nor the stored measurement.
    EXPECT_EQ(disturbed.context.currentGainDb.load(), clean.context.currentGainDb.load());
}

// Noise bursts of syllable length with pauses.
juce::AudioBuffer<float> speechLike(double sampleRate, double seconds)
{
    // Fixed seed, so the signal, and the gain derived from it, repeat on every run.
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 1.0f);
    juce::AudioBuffer<float> buffer(2, static_cast<int>(seconds * sampleRate));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const double t = i / sampleRate;
        // A half-wave rectified 3.7 Hz sine gives bursts of about 135 ms. In each 2.3 s cycle, the
        // last 0.5 s is scaled down to 0.05 as a pause.
        const double envelope
            = std::max(0.0, std::sin(2.0 * std::numbers::pi * 3.7 * t)) * (std::fmod(t, 2.3) < 1.8 ? 1.0 : 0.05);
        for (int c = 0; c < 2; ++c)
            buffer.setSample(c, i, static_cast<float>(envelope) * noise(random));
    }
    return buffer;
}

float measureShortTermLoudness(const juce::AudioBuffer<float>& signal, double sampleRate)
{
    LUFSProcessor meter;
    meter.prepare({ sampleRate, 64, 2 });
    // The meter processes in place, so it works on a copy. Samples after the last whole chunk of
    // 64 are not fed.
    auto copy = signal;
    juce::dsp::AudioBlock<float> block(copy);
    for (size_t start = 0; start + 64 <= block.getNumSamples(); start += 64)
    {
        auto chunk = block.getSubBlock(start, 64);
        meter.process(juce::dsp::ProcessContextReplacing<float>(chunk));
    }
    return meter.getShortTermLufs();
}

// The closed loop of the block loop: the boost regulates on the output
// loudness measured after it.
TEST(LoudnessBoostLoop, SpeechAt30LufsConvergesToTheTarget)
{
    constexpr double sampleRate = 48000.0;
    auto signal = speechLike(sampleRate, 45.0);
    // Refers to the first six seconds of the signal without copying them.
    const auto firstSeconds = juce::AudioBuffer<float>(signal.getArrayOfWritePointers(), 2, 0, 6 * 48000);
    // Scales the whole signal so that its first six seconds measure -30 LUFS: a reading of -25,
    // for example, gives a gain of -5 dB.
    signal.applyGain(gainOf(-30.0f - measureShortTermLoudness(firstSeconds, sampleRate)));

    LimiterRig rig;
    rig.set("loudness_static", 0.0f);
    rig.prepare(sampleRate);
    LUFSProcessor meter;
    meter.prepare({ sampleRate, 64, 2 });
    rig.context.speechProbability = 1.0f;
    juce::dsp::AudioBlock<float> block(signal);
    // Each chunk is boosted, then metered, and the reading is handed to the loop before the next
    // chunk, so the boost acts on its own result.
    for (size_t start = 0; start + 64 <= block.getNumSamples(); start += 64)
    {
        auto chunk = block.getSubBlock(start, 64);
        const juce::dsp::ProcessContextReplacing<float> context(chunk);
        rig.processor->process(context);
        meter.process(context);
        rig.context.outputShortTermLoudness = meter.getShortTermLufs();
    }
    EXPECT_NEAR(meter.getShortTermLufs(), -18.0f, 1.0f);
    // -30 LUFS plus a 12 dB boost gives the -18 LUFS expected at the output.
    EXPECT_NEAR(rig.context.currentGainDb.load(), 12.0f, 1.5f);
}

struct RampCase
{
    bool prepared;
    int samplesToTarget;
};

TEST(LoudnessBoostStatic, GainEditsRampLinearlyOnceOverAQuarterSecond)
{
    // Before preparation an edit applies at once; once prepared, it ramps over 12000 samples, a
    // quarter second at 48 kHz.
    for (const auto& c : { RampCase { false, 1 }, RampCase { true, 12000 } })
    {
        SCOPED_TRACE(c.prepared ? "prepared" : "before preparation");
        LimiterRig rig;
        if (c.prepared)
            rig.prepare(48000.0);
        rig.set("loudness_gain", 6.0f);
        // The reported gain shows the target at once, even while the ramp runs.
        EXPECT_FLOAT_EQ(rig.context.currentGainDb.load(), 6.0f);

        // Far below the limiting stage: the output shows the boost alone.
        constexpr float input = 0.01f;
        const auto output = rig.process(input, 20000);
        const float target = gainOf(6.0f);
        for (const int i : { 0, 5999, 11998 })
        {
            // Sample i has completed i + 1 steps. At i = 5999 that is half the ramp: 1 + (1.9953 -
            // 1) * 0.5, about 1.4976.
            const float expected = i + 1 >= c.samplesToTarget
                                       ? target
                                       : 1.0f + (target - 1.0f) * static_cast<float>(i + 1) / c.samplesToTarget;
            // The ramp adds its step in single precision: 12000 roundings.
            EXPECT_NEAR(output.getSample(1, i) / input, expected, 1e-3) << i;
        }
        EXPECT_NEAR(output.getSample(0, 19999) / input, target, 1e-5);
    }
}

// A target set again leaves the ramp in progress alone.
TEST(LoudnessBoostStatic, SameTargetDoesNotRestartTheRamp)
{
    // Sets the same target again halfway through a 12000-sample ramp: a repeated automatic reset
    // toward 0 dB, or a reload toward -6 dB. If the ramp restarted, sample 5999 of the last
    // stretch would still be halfway, not at the target, and sample 2999 would not be more than
    // 0.05 away from it.
    for (const bool byReset : { true, false })
    {
        SCOPED_TRACE(byReset ? "reset in automatic mode" : "parameters reloaded");
        LimiterRig rig;
        rig.prepare(48000.0);
        if (byReset)
        {
            rig.set("loudness_gain", 6.0f);
            rig.process(0.01f, 12000);
            rig.set("loudness_static", 0.0f);
            rig.context.resetRequested = true;
        }
        else
        {
            rig.set("loudness_gain", -6.0f);
        }

        rig.process(0.01f, 6000);
        if (byReset)
            rig.context.resetRequested = true;
        else
        {
            rig.context.isRestoringState = true;
            rig.processor->reloadParameters();
            rig.context.isRestoringState = false;
        }
        const auto output = rig.process(0.01f, 6000);
        EXPECT_NEAR(output.getSample(0, 5999) / 0.01f, rig.limiter().getBoostTarget(), 1e-5);
        EXPECT_GT(std::abs(output.getSample(0, 2999) / 0.01f - rig.limiter().getBoostTarget()), 0.05f);
    }
}

// Records the gestures of a parameter.
class GestureEvents : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged(int, float) override {}
    // Counts gesture starts and ends alike.
    void parameterGestureChanged(int, bool) override { ++gestures; }

    int gestures = 0;
};

TEST(LoudnessBoostStatic, SwitchingStaticOnWritesTheTargetWithoutAGesture)
{
    LimiterRig rig;
    rig.prepare(48000.0);
    rig.set("loudness_gain", 6.0f);
    rig.process(0.01f, 12000);
    rig.set("loudness_static", 0.0f);
    rig.context.resetRequested = true;
    rig.process(0.01f, 3000);
    // 3000 samples into the reset ramp, the target is already 1.0, that is 0 dB.
    ASSERT_EQ(rig.limiter().getBoostTarget(), 1.0f) << "ramping to 0 dB";

    // Automatic mode ignores edits of the gain.
    rig.set("loudness_gain", 3.0f);
    EXPECT_EQ(rig.limiter().getBoostTarget(), 1.0f);

    GestureEvents events;
    auto* gain = rig.host.tree.getParameter("loudness_gain");
    gain->addListener(&events);
    // Switching to static mode writes the target, 0 dB, into loudness_gain rather than the partly
    // ramped value, and it does so without a gesture.
    rig.set("loudness_static", 1.0f);
    gain->removeListener(&events);
    EXPECT_EQ(events.gestures, 0);
    EXPECT_FLOAT_EQ(rig.parameter("loudness_gain"), 0.0f) << "the target, not the value reached";
    EXPECT_FLOAT_EQ(rig.context.currentGainDb.load(), 0.0f);
}

TEST(LoudnessBoostStatic, RestoreIsAcceptedInAutomaticModeWithoutWriteBack)
{
    LimiterRig rig;
    rig.set("loudness_static", 0.0f);
    // During a restore, automatic mode takes the stored gain as its boost target.
    rig.context.isRestoringState = true;
    rig.set("loudness_gain", -4.0f);
    EXPECT_NEAR(rig.limiter().getBoostTargetDb(), -4.0f, 1e-5);
    EXPECT_FLOAT_EQ(rig.context.currentGainDb.load(), -4.0f);

    rig.prepare(48000.0);
    rig.context.isRestoringState = false;
    rig.context.speechProbability = 1.0f;
    rig.context.outputShortTermLoudness = -24.0f;
    rig.process(0.0f, 4096);
    // One interval with speech present moves the boost away from the restored value.
    ASSERT_NE(rig.context.currentGainDb.load(), -4.0f);

    // Switching to static mode during a restore must not write the current boost back into the
    // parameter.
    rig.context.isRestoringState = true;
    rig.set("loudness_static", 1.0f);
    rig.context.isRestoringState = false;
    EXPECT_FLOAT_EQ(rig.parameter("loudness_gain"), -4.0f) << "no write-back during a restore";
}

TEST(LoudnessBoostStatic, ResetReturnsTheMeasurementToTheTargetAndInAutomaticModeTheBoostToZero)
{
    for (const bool staticMode : { false, true })
    {
        SCOPED_TRACE(staticMode ? "static" : "automatic");
        LimiterRig rig;
        rig.prepare(48000.0);
        rig.set("loudness_gain", 6.0f);
        rig.set("loudness_lufs", -24.0f);
        rig.set("loudness_static", staticMode ? 1.0f : 0.0f);
        rig.context.resetRequested = true;
        rig.process(0.0f, 64);
        // The processor clears the request once it has acted on it.
        EXPECT_FALSE(rig.context.resetRequested.load());
        EXPECT_NEAR(rig.limiter().getBoostTargetDb(), staticMode ? 6.0f : 0.0f, 1e-5);
        EXPECT_FLOAT_EQ(rig.context.currentGainDb.load(), staticMode ? 6.0f : 0.0f);

        // The measurement restarts from the target: a first update with the
        // target measured leaves the boost where it is.
        rig.set("loudness_static", 0.0f);
        rig.context.speechProbability = 1.0f;
        rig.context.outputShortTermLoudness = -24.0f;
        // The 64 samples processed with the reset count toward the interval, so 4032 more reach
        // the first update. With the target measured, the boost stays where it is.
        rig.process(0.0f, 4096 - 64);
        EXPECT_NEAR(rig.context.currentGainDb.load(), staticMode ? 6.0f : 0.0f, 1e-5);
    }
}

struct SwitchCase
{
    const char* id;
    float value;
};

TEST(LoudnessBoostStatic, BypassOrDisabledPassesAudioAndHoldsTheLoop)
{
    for (const auto& c : { SwitchCase { "bypass", 1.0f }, SwitchCase { "limiter_enabled", 0.0f } })
    {
        LimiterRig rig;
        rig.set("loudness_gain", 6.0f);
        rig.set("loudness_static", 0.0f);
        // Prepared switched off: no crossfade runs.
        rig.set(c.id, c.value);
        rig.prepare(48000.0);
        rig.context.speechProbability = 1.0f;
        rig.context.outputShortTermLoudness = -24.0f;
        // An amplitude of 2.0 is over full scale, yet it must pass bit-exact. Over 8192 samples,
        // two intervals, the boost holds at 6 dB.
        const auto output = rig.process(2.0f, 8192);
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ(output.getSample(0, i), 2.0f) << c.id;
        EXPECT_FLOAT_EQ(rig.context.currentGainDb.load(), 6.0f) << c.id;
    }
}

struct LimitingCase
{
    double sampleRate;
};

// A steady 0 dB frame is 4 dB over the threshold: the reduction approaches
// 3.996 dB with the 0.5 ms attack and falls back with the 30 ms release.
TEST(LimitingStage, ReductionAndTimingAtAllRates)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE(sampleRate);
        LimiterRig rig;
        rig.prepare(sampleRate);
        const float fullReduction = 4.0f - 0.004f;
        // About one attack time constant: 24 samples at 48 kHz, 22 at 44.1 kHz. After it, the
        // reduction should be 1 - e^-1, about 63 % of full.
        const int attackSamples = static_cast<int>(std::lround(0.0005 * sampleRate));
        // Forty time constants leave the reduction fully settled.
        const auto loud = rig.process(1.0f, attackSamples * 40);
        EXPECT_NEAR(-20.0f * std::log10(loud.getSample(0, attackSamples - 1)), fullReduction * (1.0f - std::exp(-1.0f)),
                    0.02f * fullReduction);
        EXPECT_NEAR(-20.0f * std::log10(loud.getSample(1, loud.getNumSamples() - 1)), fullReduction, 1e-3);

        const int releaseSamples = static_cast<int>(std::lround(0.030 * sampleRate));
        // The 0.01 input sits far below the threshold, so output over input shows the gain alone.
        // After one 30 ms release, 1440 samples at 48 kHz, e^-1 of the reduction remains, about
        // 1.47 dB.
        const auto quiet = rig.process(0.01f, releaseSamples);
        EXPECT_NEAR(-20.0f * std::log10(quiet.getSample(0, releaseSamples - 1) / 0.01f),
                    fullReduction * std::exp(-1.0f), 0.005f * fullReduction);
    }
}

TEST(LimitingStage, HugeSamplesLeaveTheStateFinite)
{
    LimiterRig rig;
    rig.set("loudness_gain", 30.0f);
    rig.prepare(48000.0);
    // The largest float, with a 30 dB boost, must not leave a non-finite value in the state.
    rig.process(std::numeric_limits<float>::max(), 256);
    const auto output = rig.process(0.01f, 48000);
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_TRUE(std::isfinite(output.getSample(0, i))) << i;
    // One second later, 0.01 comes out boosted by 30 dB, about 0.316.
    EXPECT_NEAR(output.getSample(0, 47999), 0.01f * gainOf(30.0f), 1e-4);
}

// Edits and static switches on another thread while the audio thread ramps
// and steers the boost (meaningful above all in a thread-sanitizer build).
TEST(LoudnessBoost, EditsOnAnotherThreadWhileProcessing)
{
    LimiterRig rig;
    rig.prepare(48000.0);
    rig.context.speechProbability = 1.0f;
    rig.context.outputShortTermLoudness = -40.0f;
    std::atomic<bool> editing { true };
    std::thread editor([&] {
        // 300 rounds that switch static mode off and on and sweep the gain from -30 to 29 dB.
        for (int i = 0; i < 300; ++i)
        {
            rig.set("loudness_static", static_cast<float>(i % 2));
            rig.set("loudness_gain", static_cast<float>(i % 60 - 30));
        }
        editing = false;
    });
    juce::AudioBuffer<float> buffer(2, 64);
    // The audio thread processes silence until the editor finishes.
    while (editing.load())
    {
        buffer.clear();
        rig.process(buffer);
    }
    editor.join();

    // Whatever the interleaving, the boost target stays within its ±30 dB range.
    const float boost = rig.limiter().getBoostTargetDb();
    EXPECT_GE(boost, -30.0f);
    EXPECT_LE(boost, 30.0f);
}

TEST(LoudnessBoost, ProcessingDoesNotAllocate)
{
    LimiterRig rig;
    rig.set("loudness_static", 0.0f);
    rig.prepare(48000.0);
    rig.context.speechProbability = 1.0f;
    rig.context.outputShortTermLoudness = -30.0f;
    rig.context.resetRequested = true;
    // The buffer is made before the scope opens. Its 48000 samples cover a pending reset and
    // eleven 4096-sample updates in automatic mode.
    juce::AudioBuffer<float> buffer(2, 48000);
    buffer.clear();
    AllocationCounter::Scope scope;
    rig.process(buffer);
    EXPECT_EQ(scope.allocations(), 0);
}
} // namespace
