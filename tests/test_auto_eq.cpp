/*
 * Unit tests for the automatic equaliser, from the filter designs up to the whole plug-in's block
 * loop. The coefficient tests compare designBandCoefficients with the framework's IIR makers,
 * check how stored band gains become factors, and check that every design stays stable. The
 * ParametricEQ tests cover automatic mode against static mode, the write-back of applied values
 * inside gestures, the make-up ramp and how bands are published to the editor through slots. The
 * analyser and processor tests drive a Module from the support header through prepare and run with
 * seeded noise, and some of them count heap allocations around processing.
 */
#include "AllocationCounter.h"
#include "plugin/PluginProcessor.h"
#include "test_auto_eq_support.h"
#include "test_example_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using eq_test::magnitude;
using eq_test::Module;
using Channels = std::vector<std::vector<float>>;

// Inputs that the code under test must map to unity or survive without producing non-finite
// output.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Seeded mt19937, so every run produces the same samples; level is the standard deviation. Tests
// pass other seeds (2, 3) when they need a second signal that differs from the first.
Channels noise(int channels, int length, unsigned seed = 1, float level = 0.1f)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, level);
    Channels signal(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(length)));
    for (auto& channel : signal)
        for (auto& sample : channel)
            sample = gauss(random);
    return signal;
}

// Decibels to a linear factor: dB(-6) is about 0.501, dB(6) about 1.995 and dB(-15) about 0.178.
float dB(float decibels)
{
    return std::pow(10.0f, decibels / 20.0f);
}

// Samples until the analyser has analysed `frames` frames of fftSize.
int samplesForFrames(int frames, int fftSize)
{
    // For 3 frames of 4096 this gives 12289 samples. The allocation test subtracts that one extra
    // sample again to end exactly on a frame boundary (5 × 4096 = 20480).
    return frames * fftSize + 1;
}

// Block size 64 matches the blocks the tests feed. A speech probability of 1 keeps the analyser's
// gate open, since the gate test shows that exactly 0.5 keeps it closed.
void prepare(Module& module, double sampleRate = 48000.0, int channels = 2)
{
    module.processor->prepare({ sampleRate, 64, static_cast<juce::uint32>(channels) });
    module.context.speechProbability = 1.0f;
}

// Band 1, 2, 3 values and the make-up target of the zero model: every band
// parameter 0.5, every band output 0.5.
struct ZeroModelEstimate
{
    float scale;
    float freq1() const { return 200.0f * scale; }
    float freq2() const { return 1650.0f * scale; }
    float freq3() const { return 5500.0f * scale; }
    // -7.5 dB is a factor of about 0.422; the make-up target of +7.5 dB is about 2.371.
    static float gain() { return dB(-7.5f); }
    static constexpr float q1 = 0.75f, q2 = 4.25f, q3 = 0.75f, totalDb = 7.5f;
};

// The frequency tolerance is relative (1e-5 of the expected value); gain and quality use fixed
// tolerances. The make-up is compared as a linear gain.
void expectBandsOfZeroModel(const ParametricEQ& eq, float scale)
{
    const ZeroModelEstimate e { scale };
    const std::array<std::array<float, 3>, 3> expected {
        { { e.freq1(), e.gain(), e.q1 }, { e.freq2(), e.gain(), e.q2 }, { e.freq3(), e.gain(), e.q3 } }
    };
    for (int k = 1; k <= 3; ++k)
    {
        const auto& band = eq.getBand(k);
        const auto& want = expected[static_cast<size_t>(k - 1)];
        EXPECT_NEAR(band.frequency, want[0], want[0] * 1e-5f) << "band " << k;
        EXPECT_NEAR(band.gain, want[1], 1e-6f) << "band " << k;
        EXPECT_NEAR(band.quality, want[2], 1e-6f) << "band " << k;
    }
    EXPECT_NEAR(eq.getMakeupGain().getGainLinear(), dB(ZeroModelEstimate::totalDb), 1e-5f);
}

// A band's published values and coefficients, as the editor reads them.
PublishedBand published(AutoEQUIContext& context, int band)
{
    PublishedBand values;
    // The band's changed flag is raised first so readBand has something to take; the test fails if
    // readBand returns false.
    context.bandCoefficientsChanged[static_cast<size_t>(band)] = true;
    EXPECT_TRUE(context.readBand(band, values));
    return values;
}
} // namespace

// ---------------------------------------------------------------- coefficients

TEST(EqCoefficients, MatchTheFrameworkMakersWithinTheirRanges)
{
    using Maker = juce::dsp::IIR::Coefficients<float>;
    struct Case
    {
        int type;
        float frequency, quality, gain;
        double rate;
    };
    // All four band types, at rates from 24 kHz to 192 kHz, with gains below and above unity.
    const Case cases[] = {
        { FilterBand::highPass, 50.0f, 0.707f, 1.0f, 48000.0 },
        { FilterBand::highPass, 50.0f, 0.707f, 1.0f, 24000.0 },
        { FilterBand::lowShelf, 150.0f, 0.7f, 0.5f, 48000.0 },
        { FilterBand::lowShelf, 300.0f, 1.0f, 1.7f, 44100.0 },
        { FilterBand::peak, 800.0f, 0.7f, 0.2f, 48000.0 },
        { FilterBand::peak, 3000.0f, 8.0f, 1.5f, 96000.0 },
        { FilterBand::highShelf, 6000.0f, 0.7f, 0.3f, 48000.0 },
        { FilterBand::highShelf, 8000.0f, 0.5f, 1.0f, 192000.0 },
    };
    for (const auto& c : cases)
    {
        // A band with an empty name, built with the case's type, frequency, quality and gain, and
        // enabled.
        const FilterBand band { "", {}, c.type, c.frequency, c.quality, c.gain, true };
        Maker::Ptr reference;
        switch (c.type)
        {
            case FilterBand::highPass: reference = Maker::makeHighPass(c.rate, c.frequency, c.quality); break;
            case FilterBand::lowShelf: reference = Maker::makeLowShelf(c.rate, c.frequency, c.quality, c.gain); break;
            case FilterBand::peak: reference = Maker::makePeakFilter(c.rate, c.frequency, c.quality, c.gain); break;
            // Only highShelf reaches the default branch among these cases.
            default: reference = Maker::makeHighShelf(c.rate, c.frequency, c.quality, c.gain); break;
        }
        const auto ours = designBandCoefficients(band, c.rate);
        // The tolerance is 2e-4 times the larger of 1 and the coefficient, so 3.6e-4 for a
        // coefficient of 1.8 and 2e-4 for any coefficient below 1.
        for (size_t i = 0; i < ours.size(); ++i)
            EXPECT_NEAR(ours[i], reference->coefficients[static_cast<int>(i)], 2e-4 * std::max(1.0, std::abs(ours[i])))
                << "type " << c.type << " at " << c.frequency << " Hz, coefficient " << i;
    }
}

TEST(EqCoefficients, GainFactorIsLimitedToTheDisplayRangeAndNonFiniteIsUnity)
{
    // Stored values at or below 0.01 clamp to dB(-15) ≈ 0.178, values above the range clamp to
    // dB(5) ≈ 1.778, and any non-finite value gives exactly 1.
    const std::pair<float, float> cases[] = {
        { 0.0f, dB(-15.0f) }, { -2.0f, dB(-15.0f) }, { 0.01f, dB(-15.0f) }, { 0.5f, 0.5f },      { 1.0f, 1.0f },
        { 100.0f, dB(5.0f) }, { notANumber, 1.0f },  { infinity, 1.0f },    { -infinity, 1.0f },
    };
    for (const auto& [stored, used] : cases)
        EXPECT_NEAR(bandGainFactorForCoefficients(stored), used, 1e-6f) << stored;
}

// Unlike the coefficient mapping, 0 means unity here and negative values are read as decibels. The
// cases show 0.18 and above taken as factors and clamped at the top.
TEST(EqCoefficients, AStoredBandGainBelowTheLowestFactorIsDecibelsFromThereUpAFactor)
{
    const struct
    {
        float stored, factor;
    } cases[] = {
        { 0.0f, 1.0f },         // a fresh instance's default
        { 1e-7f, 1.0f },        // a hair above it
        { -6.0f, dB(-6.0f) },   // about 0.5
        { -15.0f, dB(-15.0f) }, // the floor
        { -20.0f, dB(-15.0f) }, // below the range: limited to the floor
        { 0.18f, 0.18f },       // the smallest factor the write-back stores at its step
        { 0.63f, 0.63f },       { 1.778f, 1.778f }, { 3.0f, dB(5.0f) }, // above the range: limited to the top
        { notANumber, 1.0f },   { infinity, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(bandGainFromStoredValue(c.stored), c.factor, 1e-6f) << c.stored;
}

// 4 types × 3 rates × 6 frequencies × 5 qualities × 4 gains gives 1440 designs, including
// negative, zero, out-of-band and NaN values.
TEST(EqCoefficients, EveryDesignIsStableWhateverItsValues)
{
    for (const int type : { FilterBand::highPass, FilterBand::lowShelf, FilterBand::peak, FilterBand::highShelf })
        for (const double rate : { 8000.0, 24000.0, 48000.0 })
            for (const float frequency : { -5.0f, 0.0f, 1.0f, 8000.0f, 30000.0f, notANumber })
                for (const float quality : { -1.0f, 0.0f, 0.5f, 8.0f, notANumber })
                    for (const float gain : { -1.0f, 0.0f, 1.0f, notANumber })
                    {
                        const auto c = designBandCoefficients({ "", {}, type, frequency, quality, gain, true }, rate);
                        // finiteness is checked first, so a NaN coefficient fails the expectation
                        // even though NaN comparisons are false.
                        bool finite = true;
                        for (double v : c)
                            finite = finite && std::isfinite(v);
                        // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
                        EXPECT_TRUE(finite && std::abs(c[4]) < 1.0 && std::abs(c[3]) < 1.0 + c[4])
                            << type << " " << rate << " " << frequency << " " << quality << " " << gain;
                    }
}

// ---------------------------------------------------------------- equaliser

TEST(ParametricEQ, DefaultsGiveUnityBandsAndThe50HzHighPass)
{
    // Before prepare, the equaliser already works at 48000 Hz.
    Module module;
    const auto& eq = module.eq();
    EXPECT_EQ(eq.getSampleRate(), 48000.0f);
    EXPECT_EQ(eq.getBand(0).type, FilterBand::highPass);
    for (int k = 1; k <= 3; ++k)
    {
        EXPECT_FLOAT_EQ(eq.getBand(k).gain, 1.0f);
        for (const double f : { 20.0, 150.0, 800.0, 6000.0, 20000.0 })
            EXPECT_NEAR(magnitude(eq.getCoefficients(k), f, 48000.0), 1.0, 1e-4) << "band " << k << " at " << f;
    }
    const auto& lowCut = eq.getCoefficients(0);
    // A high-pass filter is -3 dB at its cutoff, a factor of sqrt(0.5) ≈ 0.707.
    EXPECT_NEAR(magnitude(lowCut, 50.0, 48000.0), std::sqrt(0.5), 2e-3);
    EXPECT_LT(magnitude(lowCut, 10.0, 48000.0), 0.05);
    EXPECT_NEAR(magnitude(lowCut, 1000.0, 48000.0), 1.0, 1e-2);

    // The editor reads the same bands and coefficients.
    for (int k = 0; k < 4; ++k)
    {
        // Bands 0 to 3, the high-pass included, are all readable by the editor.
        const auto values = published(module.context, k);
        EXPECT_EQ(values.coefficients, eq.getCoefficients(k));
        EXPECT_EQ(values.frequency, eq.getBand(k).frequency);
    }
    EXPECT_EQ(module.context.bandDescriptions.size(), 4u);
    EXPECT_EQ(module.context.bandDescriptions[2].name, "Mid");

    // Preparing at a new rate redesigns the coefficients for that rate.
    prepare(module, 44100.0);
    EXPECT_EQ(eq.getCoefficients(2), designBandCoefficients(eq.getBand(2), 44100.0));
}

TEST(ParametricEQ, AutomaticModeDropsBandEditsStaticModeTakesAFactor)
{
    Module module;
    prepare(module);
    Channels silence(2, std::vector<float>(64));

    // In automatic mode a hand edit is dropped: band 2 stays at its 800 Hz default.
    module.host.set("eq_band2_freq", 2000.0f);
    module.run(silence);
    EXPECT_FLOAT_EQ(module.eq().getBand(2).frequency, 800.0f);

    module.host.set("eq_static", 1.0f);
    module.host.set("eq_band1_gain", 0.5f);
    module.host.set("eq_band2_freq", 2000.0f);
    module.run(silence);
    const auto& eq = module.eq();
    // In static mode the stored 0.5 is used directly as the gain factor, so the coefficients give
    // about 0.5 at 10 Hz.
    EXPECT_FLOAT_EQ(eq.getBand(1).gain, 0.5f); // a factor, about -6 dB
    EXPECT_FLOAT_EQ(eq.getBand(2).frequency, 2000.0f);
    EXPECT_NEAR(magnitude(eq.getCoefficients(1), 10.0, 48000.0), 0.5, 1e-3);
    EXPECT_FLOAT_EQ(published(module.context, 1).gain, 0.5f);
    // The parameter keeps what was stored.
    EXPECT_FLOAT_EQ(module.host.tree.getRawParameterValue("eq_band1_gain")->load(), 0.5f);
}

namespace
{
// Records gesture starts and ends and value changes of the equaliser's
// parameters, in order.
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    std::vector<std::string> events;

    // Events are recorded as strings like "value 3", "begin 3" or "end 3", keyed by parameter
    // index.
    void parameterValueChanged(int index, float) override { events.push_back("value " + std::to_string(index)); }
    void parameterGestureChanged(int index, bool starting) override
    {
        events.push_back((starting ? "begin " : "end ") + std::to_string(index));
    }
};
} // namespace

// The band is set outside the parameter ranges (91.9 Hz, and a gain off the step) so that the
// write-back has to clamp and snap.
TEST(ParametricEQ, StaticModeWritesTheAppliedValuesBackInsideGestures)
{
    ParameterTreeHost host;
    AutoEQUIContext context;
    context.valueTreeState = &host.tree;
    ParametricEQ eq(context);
    eq.setBand(1, 91.9f, 0.6309f, 0.7f);
    eq.setMakeupDecibels(0.0f);

    ParameterLog log;
    const std::array<const char*, 10> ids { "eq_band1_freq",    "eq_band1_quality", "eq_band1_gain", "eq_band2_freq",
                                            "eq_band2_quality", "eq_band2_gain",    "eq_band3_freq", "eq_band3_quality",
                                            "eq_band3_gain",    "eq_makeup" };
    for (const auto* id : ids)
        host.tree.getParameter(id)->addListener(&log);

    host.set("eq_static", 1.0f);
    // With ten parameters there are at least ten begins and ten ends. The first ten events must
    // all be begins and the last ten all ends, so every value change falls inside open gestures.
    ASSERT_GE(log.events.size(), 20u);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        EXPECT_EQ(log.events[i].rfind("begin", 0), 0u) << i;
        EXPECT_EQ(log.events[log.events.size() - 10 + i].rfind("end", 0), 0u) << i;
    }
    const auto raw = [&](const char* id) { return host.tree.getRawParameterValue(id)->load(); };
    EXPECT_FLOAT_EQ(raw("eq_band1_freq"), 100.0f); // the range's lower end
    EXPECT_FLOAT_EQ(raw("eq_band1_gain"), 0.63f);  // snapped to the step
    EXPECT_FLOAT_EQ(raw("eq_band2_gain"), 1.0f);   // the factor, unchanged
    EXPECT_FLOAT_EQ(raw("eq_makeup"), 0.0f);       // factor 1 is 0 dB

    // The write-back posted the clamped values; installing them brings the band itself to 100 Hz
    // and 0.63.
    eq.installPostedValues();
    EXPECT_FLOAT_EQ(eq.getBand(1).frequency, 100.0f);
    EXPECT_FLOAT_EQ(eq.getBand(1).gain, 0.63f);

    // Already on, or on during a restore: nothing is written back.
    log.events.clear();
    // Setting static to 1 while it is already on, then switching it off, then back on during a
    // restore, must produce no listener events at all.
    host.set("eq_static", 1.0f);
    host.set("eq_static", 0.0f);
    context.isRestoringState = true;
    host.set("eq_static", 1.0f);
    context.isRestoringState = false;
    EXPECT_TRUE(log.events.empty());
    for (const auto* id : ids)
        host.tree.getParameter(id)->removeListener(&log);
}

// A ramp of a fifth of a second at 48000 Hz is 9600 samples, so the first 4800-sample run ends
// halfway.
TEST(ParametricEQ, MakeupRampsOverAFifthOfASecondAndAnEqualTargetKeepsTheRamp)
{
    Module module;
    prepare(module);
    module.host.set("eq_static", 1.0f);
    module.host.set("eq_makeup", 6.0f);
    const auto& gain = module.eq().getMakeupGain();
    Channels signal(2, std::vector<float>(4800));

    module.run(signal); // 4800 of the 9600 steps
    EXPECT_TRUE(gain.isSmoothing());
    module.host.set("eq_makeup", 0.0f);
    // Returning to the same target before the next block must not restart the ramp. The second
    // 4800 samples therefore complete it at exactly dB(6).
    module.host.set("eq_makeup", 6.0f); // the same target again before the next block
    module.run(signal);
    EXPECT_FALSE(gain.isSmoothing());
    EXPECT_NEAR(gain.getGainLinear(), dB(6.0f), 1e-6f);
}

TEST(ParametricEQ, GainsOfZeroNegativeOrNaNKeepTheOutputFinite)
{
    // Such values are read as decibels (0 and -3) or as unity (not finite).
    const std::pair<float, float> cases[]
        = { { 0.0f, 1.0f }, { -3.0f, dB(-3.0f) }, { notANumber, 1.0f }, { infinity, 1.0f } };
    // parameterChanged is called directly with raw values that the parameter range would never
    // deliver.
    for (const auto& [stored, factor] : cases)
    {
        ParameterTreeHost host;
        AutoEQUIContext context;
        context.valueTreeState = &host.tree;
        ParametricEQ eq(context);
        eq.prepareToPlay(48000.0, 64, 2);
        host.set("eq_static", 1.0f);
        for (const auto* id : { "eq_band1_gain", "eq_band2_gain", "eq_band3_gain" })
            eq.parameterChanged(id, stored);
        eq.installPostedValues();
        EXPECT_FLOAT_EQ(eq.getBand(2).gain, factor) << stored;

        auto signal = noise(2, 48000);
        // 750 blocks of 64 samples cover one second of noise.
        for (int start = 0; start < 48000; start += 64)
        {
            float* pointers[] = { signal[0].data() + start, signal[1].data() + start };
            juce::dsp::AudioBlock<float> block(pointers, 2, 64);
            eq.process(juce::dsp::ProcessContextReplacing<float>(block));
        }
        float peak = 0.0f;
        for (const auto& channel : signal)
            for (float v : channel)
                peak = std::isfinite(v) ? std::max(peak, std::abs(v)) : infinity;
        EXPECT_LT(peak, 2.0f) << stored;
    }
}

// A slot the editor holds must not be overwritten, so publication waits until it is released.
TEST(ParametricEQ, ABandTheEditorIsStillReadingIsPublishedAtTheNextBlock)
{
    Module module;
    prepare(module);
    module.host.set("eq_static", 1.0f);
    auto& context = module.context;
    Channels silence(2, std::vector<float>(64));

    // The editor announced the slot the next write of band 1 would use.
    context.readerSlot[1] = context.writeBufferIndex[1].load();
    module.host.set("eq_band1_freq", 250.0f);
    module.run(silence);
    EXPECT_FLOAT_EQ(module.eq().getBand(1).frequency, 250.0f); // filtering already uses it
    const int heldSlot = context.readerSlot[1].load();
    // The held slot still has the old frequency, and the read index does not point at it.
    EXPECT_NE(context.coefficientBuffers[static_cast<size_t>(heldSlot)][1].frequency, 250.0f);
    EXPECT_NE(context.readBufferIndex[1].load(), heldSlot);

    // Releasing the slot lets the next block publish 250 Hz.
    context.readerSlot[1] = -1;
    module.run(silence);
    EXPECT_FLOAT_EQ(published(context, 1).frequency, 250.0f);
}

// ---------------------------------------------------------------- analyser

TEST(EqAnalyser, GateOfStaticModeAndOfSpeechProbabilityExactlyOneHalf)
{
    // Both static mode with speech at 1, and automatic mode with speech at exactly 0.5, must keep
    // the analyser from counting frames.
    for (const bool staticMode : { true, false })
    {
        ParameterTreeHost host;
        AutoEQUIContext context;
        context.valueTreeState = &host.tree;
        const auto texts = eq_test::zeroModelTexts();
        // The first 32 texts go into the first span and the rest into the second, the same split
        // the processor test uses.
        AutoEQ::SignalAnalyzer analyser(context, texts.first(32), texts.subspan(32));
        analyser.prepare(2, 4096, 48000.0f);
        host.set("eq_static", staticMode ? 1.0f : 0.0f);
        context.speechProbability = staticMode ? 1.0f : 0.5f;

        const auto signal = noise(2, samplesForFrames(4, 4096));
        for (size_t i = 0; i < signal[0].size(); ++i)
        {
            // Samples are pushed one frame at a time through the analyser's own sampleFrame.
            analyser.analyzer.sampleFrame = { signal[0][i], signal[1][i] };
            analyser.analyzer.pushSingleSample(analyser.analyzer.sampleFrame.data());
        }
        EXPECT_EQ(analyser.timesteps->writeIndex, 0) << staticMode;
        EXPECT_EQ(analyser.warmUpCount, 0) << staticMode;
        EXPECT_FALSE(analyser.newValues) << staticMode;
    }
}

TEST(EqAnalyser, ThirdFrameWithSignalGivesTheFirstEstimateSilenceDoesNotCount)
{
    Module module;
    prepare(module);
    auto& analyser = module.analyser();

    // Two frames of silence are analysed, moving writeIndex to 2, but do not add to warmUpCount.
    Channels silence(2, std::vector<float>(static_cast<size_t>(samplesForFrames(2, 4096))));
    module.run(silence);
    EXPECT_EQ(analyser.timesteps->writeIndex, 2); // analysed, not counted
    EXPECT_EQ(analyser.warmUpCount, 0);

    auto signal = noise(2, 2 * 4096);
    module.run(signal);
    EXPECT_EQ(analyser.warmUpCount, 2);
    // Two frames with signal are counted, but no estimate is applied yet, so band 1 keeps its 150
    // Hz default.
    EXPECT_FLOAT_EQ(module.eq().getBand(1).frequency, 150.0f); // nothing applied yet

    signal = noise(2, 4096, 2);
    module.run(signal);
    EXPECT_EQ(analyser.warmUpCount, 3);
    expectBandsOfZeroModel(module.eq(), 1.0f);
    EXPECT_TRUE(module.context.bandValuesChanged.load());
    // Estimates never reach the parameters.
    EXPECT_FLOAT_EQ(module.host.tree.getRawParameterValue("eq_band1_gain")->load(), 0.0f);
    EXPECT_FLOAT_EQ(module.host.tree.getRawParameterValue("eq_band1_freq")->load(), 150.0f);
}

TEST(EqAnalyser, OutputMappingHelpers)
{
    std::array<float, EQGRU::bands> outputs {};
    outputs.fill(1.0f);
    // From these cases, all outputs at 1 give a total of 0 dB and all at 0 give 15 dB. Setting
    // outputs from index 80 upward leaves the total unchanged.
    EXPECT_FLOAT_EQ(AutoEQ::SignalAnalyzer::totalGainOf(outputs), 0.0f);
    outputs.fill(0.0f);
    EXPECT_FLOAT_EQ(AutoEQ::SignalAnalyzer::totalGainOf(outputs), 15.0f);
    std::fill(outputs.begin() + 80, outputs.end(), 1.0f); // only the 80 lowest count
    EXPECT_FLOAT_EQ(AutoEQ::SignalAnalyzer::totalGainOf(outputs), 15.0f);

    EXPECT_FLOAT_EQ(AutoEQ::SignalAnalyzer::logFeature(1.0f), 1.0f);
    // At exp(-13.5), at 0 and at NaN the feature is exactly 0.
    EXPECT_EQ(AutoEQ::SignalAnalyzer::logFeature(std::exp(-13.5f)), 0.0f);
    EXPECT_EQ(AutoEQ::SignalAnalyzer::logFeature(0.0f), 0.0f);
    EXPECT_EQ(AutoEQ::SignalAnalyzer::logFeature(notANumber), 0.0f);
}

// ---------------------------------------------------------------- processor

TEST(AutoEQProcessor, TransformSizeAndFrequencyScaleFollowTheNearestSupportedRate)
{
    struct Case
    {
        double rate;
        int fftSize;
        float scale;
    };
    // The scale is the rate divided by the supported rate nearest to it. 44100/48000 = 0.91875;
    // 32000 maps to the 24000 family with 2048 bins, giving 32000/24000 = 4/3; 176400/192000 =
    // 0.91875.
    const Case cases[] = {
        { 24000.0, 2048, 1.0f },        { 44100.0, 4096, 0.91875f },   { 48000.0, 4096, 1.0f },
        { 88200.0, 8192, 0.91875f },    { 96000.0, 8192, 1.0f },       { 192000.0, 16384, 1.0f },
        { 32000.0, 2048, 4.0f / 3.0f }, { 176400.0, 16384, 0.91875f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(AutoEQProcessor::fftSizeFor(c.rate), c.fftSize) << c.rate;
        EXPECT_NEAR(AutoEQ::SignalAnalyzer::frequencyScaleFor(static_cast<float>(c.rate), c.fftSize), c.scale, 1e-6f)
            << c.rate;
    }
    // At 44100 Hz the scale is exact, with no tolerance.
    EXPECT_EQ(AutoEQ::SignalAnalyzer::frequencyScaleFor(44100.0f, 4096), 0.91875f);
}

TEST(AutoEQProcessor, EstimatesAtAnyRateUseTheScaledFrequencies)
{
    // 44100 Hz runs with 4096-sample frames and 32000 Hz with 2048, each for three frames.
    for (const double rate : { 44100.0, 32000.0 })
    {
        Module module;
        prepare(module, rate);
        const int fftSize = AutoEQProcessor::fftSizeFor(rate);
        auto signal = noise(2, samplesForFrames(3, fftSize));
        module.run(signal);
        expectBandsOfZeroModel(module.eq(),
                               AutoEQ::SignalAnalyzer::frequencyScaleFor(static_cast<float>(rate), fftSize));
    }
}

TEST(AutoEQProcessor, SwitchTable)
{
    // fed means the analyser's write position moved; filtered means the output differs from the
    // input.
    struct Row
    {
        float enabled, staticMode, bypass;
        bool fed, filtered;
    };
    // Automatic mode both feeds and filters. Bypass still feeds but leaves the audio. Static mode
    // filters without feeding. Disabled does neither.
    const Row rows[] = {
        { 1, 0, 0, true, true },   { 1, 0, 1, true, false },  { 1, 1, 0, false, true },
        { 1, 1, 1, false, false }, { 0, 0, 0, false, false },
    };
    for (const auto& row : rows)
    {
        // Switched before preparing: no crossfade runs.
        Module module;
        module.host.set("eq_enabled", row.enabled);
        module.host.set("eq_static", row.staticMode);
        module.host.set("bypass", row.bypass);
        prepare(module);
        const auto input = noise(2, 64);
        auto output = input;
        module.run(output);
        const auto name = ::testing::Message() << row.enabled << row.staticMode << row.bypass;
        EXPECT_EQ(module.analyser().analyzer.writePosition != 0, row.fed) << name;
        EXPECT_EQ(output != input, row.filtered) << name;
    }
}

TEST(AutoEQProcessor, ResetRequestIsCarriedOutWhileOffOrStatic)
{
    for (const char* id : { "eq_enabled", "eq_static" })
    {
        Module module;
        prepare(module);
        auto signal = noise(2, samplesForFrames(3, 4096));
        module.run(signal);
        ASSERT_EQ(module.analyser().warmUpCount, 3);

        // Turns the equaliser off, or switches it to static, depending on which id the loop is on.
        module.host.set(id, std::string(id) == "eq_enabled" ? 0.0f : 1.0f);
        module.context.resetRequested = true;
        Channels block(2, std::vector<float>(64));
        // A single 64-sample block is enough to carry out the pending reset.
        module.run(block);
        EXPECT_FALSE(module.context.resetRequested.load()) << id;
        EXPECT_EQ(module.analyser().warmUpCount, 0) << id;
        // The bands keep the last estimate.
        EXPECT_NEAR(module.eq().getBand(2).frequency, 1650.0f, 0.1f) << id;
    }
}

TEST(AutoEQProcessor, BypassLeavesTheAudioButEstimatesStillArrive)
{
    Module module;
    module.host.set("bypass", 1.0f);
    prepare(module);
    const auto input = noise(2, samplesForFrames(3, 4096));
    auto output = input;
    module.run(output);
    // The output is bit-identical to the input under bypass, yet the zero-model estimate still
    // reached the bands.
    EXPECT_EQ(output, input);
    expectBandsOfZeroModel(module.eq(), 1.0f);
    EXPECT_TRUE(module.eq().getMakeupGain().isSmoothing()); // the ramp waits while nothing is filtered

    module.host.set("bypass", 0.0f);
    // A new seed gives a block that differs from anything fed before, so a changed output shows
    // filtering has resumed.
    output = noise(2, 64, 3);
    const auto before = output;
    module.run(output);
    EXPECT_NE(output, before);
}

TEST(AutoEQProcessor, MakeupEstimateIsLimitedTo12dB)
{
    // An output bias of -10 drives every band output towards 0: a total near 15 dB.
    auto tensors = std::vector<std::vector<float>>();
    // Every tensor is zero-filled at the model's text sizes, except the one entry set below.
    for (size_t n : eq_test::modelTextSizes())
        tensors.emplace_back(n, 0.0f);
    tensors[19][0] = -10.0f;
    const nr_test::WeightTexts texts(tensors);
    const auto views = texts.views();
    // The views are split into the first 32 and the rest, as SignalAnalyzer expects.
    const std::span<const std::string_view> all(views);

    Module module;
    module.processor = std::make_unique<AutoEQProcessor>(module.context, all.first(32), all.subspan(32));
    prepare(module);
    auto signal = noise(2, samplesForFrames(3, 4096));
    module.run(signal);
    EXPECT_GT(module.analyser().totalGain, 14.0f);
    // The estimate exceeds 14 dB, but the applied make-up stops at dB(12) ≈ 3.98.
    EXPECT_NEAR(module.eq().getMakeupGain().getGainLinear(), dB(12.0f), 1e-5f);
}

TEST(AutoEQProcessor, EmptyBlockFeedsAndFiltersNothing)
{
    Module module;
    prepare(module);
    float left = 1.0f, right = 1.0f;
    float* channels[] = { &left, &right };
    // A zero-length block over real samples: nothing may be fed, flagged or written.
    juce::dsp::AudioBlock<float> block(channels, 2, 0);
    module.processor->process(juce::dsp::ProcessContextReplacing<float>(block));
    EXPECT_EQ(module.analyser().analyzer.writePosition, 0);
    EXPECT_FALSE(module.analyser().newValues);
    EXPECT_EQ(left, 1.0f);
}

TEST(AutoEQProcessor, ProcessingAllocatesNothingWhileEstimatesArriveAndEditsAreInstalled)
{
    Module module;
    prepare(module);
    const auto signal = noise(2, samplesForFrames(6, 4096));
    std::int64_t allocations = 0;

    // Each slice is copied into stack arrays, so the block can be written without touching the
    // shared noise. Only the process call sits inside the counting scope.
    const auto runCounted = [&](int from, int to) {
        for (int start = from; start < to; start += 64)
        {
            float* pointers[]
                = { const_cast<float*>(signal[0].data()) + start, const_cast<float*>(signal[1].data()) + start };
            std::array<float, 64> left {}, right {};
            std::copy_n(pointers[0], 64, left.begin());
            std::copy_n(pointers[1], 64, right.begin());
            float* copies[] = { left.data(), right.data() };
            juce::dsp::AudioBlock<float> block(copies, 2, static_cast<size_t>(std::min(64, to - start)));
            AllocationCounter::Scope scope;
            module.processor->process(juce::dsp::ProcessContextReplacing<float>(block));
            allocations += scope.allocations();
        }
    };
    // Ends exactly at 5 × 4096 = 20480 samples, 320 full blocks. Band 1 at 200 Hz shows the
    // zero-model estimate at scale 1.
    runCounted(0, samplesForFrames(5, 4096) - 1);
    EXPECT_NEAR(module.eq().getBand(1).frequency, 200.0f, 1e-3f); // estimates arrived
    module.context.resetRequested = true;

    // The reset request, the switch to static and the hand edits are all carried out within the
    // next frame's blocks, which are still counted.
    module.host.set("eq_static", 1.0f);
    module.host.set("eq_band2_freq", 1000.0f);
    module.host.set("eq_makeup", 3.0f);
    runCounted(samplesForFrames(5, 4096) - 1, samplesForFrames(6, 4096) - 1);
    EXPECT_FLOAT_EQ(module.eq().getBand(2).frequency, 1000.0f);
    EXPECT_EQ(allocations, 0);
}

// The whole block loop on the example recording (a voice between stretches of
// noise): the voice-activity gate opens, so the equaliser's estimates arrive
// through processBlock, which still allocates nothing.
TEST(AutoEQProcessor, BlockLoopAllocatesNothingWhileEstimatesArrive)
{
    auto example = example_audio::read();
    ASSERT_GT(example.samples.getNumSamples(), 0);
    auto& signal = example.samples;
    const int length = signal.getNumSamples();

    Orvalis2AudioProcessor processor;
    // A mono layout, so the view below with one channel matches the processor's buses.
    ASSERT_TRUE(processor.setBusesLayout({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    processor.prepareToPlay(example.sampleRate, 512);
    auto& context = processor.getUIContext().autoEQContext;
    juce::MidiBuffer midi;

    // The scope covers the whole loop, the buffer views included.
    AllocationCounter::Scope scope;
    float highestSpeechProbability = 0.0f;
    for (int start = 0; start < length; start += 512)
    {
        // Each view refers to a 512-sample stretch of the example itself, so processing happens in
        // place; the last block may be shorter.
        juce::AudioBuffer<float> view(signal.getArrayOfWritePointers(), 1, start, std::min(512, length - start));
        processor.processBlock(view, midi);
        highestSpeechProbability = std::max(highestSpeechProbability, context.speechProbability.load());
    }
    EXPECT_EQ(scope.allocations(), 0);
    // A speech probability above 0.5 shows the gate opened; band 1 leaving its 150 Hz default
    // shows an estimate arrived.
    EXPECT_GT(highestSpeechProbability, 0.5f);
    EXPECT_NE(processor.getAutoEQProcessor().getParametricEQ().getBand(1).frequency, 150.0f);
}
