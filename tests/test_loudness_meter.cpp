/*
 * Tests the short-term loudness meter by building synthetic planar signals (sines, level steps,
 * speech-like noise bursts, exponential sweeps) and feeding them in blocks through LUFSProcessor.
 * Its getShortTermLufs readings are compared with libebur128 in short-term mode, with levels
 * computed by hand, with readings from other block cuttings, and with a twin meter given clean
 * input. readings maps each block's end sample to the value read there, so a test can look up the
 * reading at a given time. Other tests check the bin and ring sizes chosen per rate, that
 * processing allocates nothing, and whether the K-weighting coefficients come from the 48 kHz
 * table or are recomputed.
 */
#include <gtest/gtest.h>

#include <ebur128.h>

#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "engine/loudness/Ebu128LoudnessMeter.h"
#include "engine/loudness/LUFSProcessor.h"
#include "engine/loudness/SecondOrderIIRFilter.h"

namespace
{
using Channels = std::vector<std::vector<float>>;

// Every channel gets the same sine starting at phase zero, with amplitude 10^(dB/20): -20 dB gives
// 0.1 and 0 dB gives 1.0. The length truncates seconds × rate, so 3.5 s at 48 kHz is 168000
// samples.
Channels sine(int numChannels, double sampleRate, double seconds, double frequency, double amplitudeDb)
{
    const auto length = static_cast<size_t>(seconds * sampleRate);
    const double amplitude = std::pow(10.0, amplitudeDb / 20.0);
    Channels signal(static_cast<size_t>(numChannels), std::vector<float>(length));
    for (size_t i = 0; i < length; ++i)
        for (auto& channel : signal)
            channel[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * frequency * i / sampleRate));
    return signal;
}

// Noise bursts of syllable length with pauses, independent per channel.
Channels speechLikeNoise(int numChannels, double sampleRate, double seconds)
{
    // The fixed seed gives identical samples on every call. One generator is drawn channel after
    // channel within each sample, which is what makes the channels differ.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    const auto length = static_cast<size_t>(seconds * sampleRate);
    Channels signal(static_cast<size_t>(numChannels), std::vector<float>(length));
    for (size_t i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        // A half-wave rectified 3.7 Hz sine forms the bursts, and the last 0.5 s of each 2.3 s
        // period is damped to 0.05. For example, at t = 2.0 s fmod gives 2.0, which is at least
        // 1.8, so the factor is 0.05.
        const double envelope
            = std::max(0.0, std::sin(2.0 * std::numbers::pi * 3.7 * t)) * (std::fmod(t, 2.3) < 1.8 ? 1.0 : 0.05);
        for (auto& channel : signal)
            channel[i] = static_cast<float>(envelope) * noise(random);
    }
    return signal;
}

// Exponential sweep over the audible band, through both weighting stages.
Channels sweep(int numChannels, double sampleRate, double seconds)
{
    const double low = 20.0;
    // At 44.1 kHz, 0.45 × rate is 19845 Hz and wins over 20 kHz. From 48 kHz up, 20 kHz is the
    // top.
    const double high = std::min(20000.0, 0.45 * sampleRate);
    const double rate = std::log(high / low) / seconds;
    const auto length = static_cast<size_t>(seconds * sampleRate);
    Channels signal(static_cast<size_t>(numChannels), std::vector<float>(length));
    for (size_t i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        // This is the integral of the instantaneous frequency low·e^(rate·t), so the sweep starts
        // at 20 Hz and reaches high exactly at t = seconds. Channel c adds c radians of phase.
        const double phase = 2.0 * std::numbers::pi * low * (std::exp(rate * t) - 1.0) / rate;
        for (size_t c = 0; c < signal.size(); ++c)
            signal[c][i] = static_cast<float>(0.25 * std::sin(phase + static_cast<double>(c)));
    }
    return signal;
}

// A 1 kHz sine whose level alternates between levelsDb every segment.
Channels levelSteps(int numChannels, double sampleRate, double segmentSeconds, std::vector<double> levelsDb,
                    int numSegments)
{
    // The channels start empty and each segment is appended, giving numSegments × segment length
    // samples.
    Channels signal(static_cast<size_t>(numChannels));
    for (int segment = 0; segment < numSegments; ++segment)
    {
        // Levels cycle: { -14, -41, -26 } with 4 segments gives -14, -41, -26, -14, and each
        // segment restarts at phase zero.
        const auto part = sine(numChannels, sampleRate, segmentSeconds, 1000.0,
                               levelsDb[static_cast<size_t>(segment) % levelsDb.size()]);
        for (size_t c = 0; c < signal.size(); ++c)
            signal[c].insert(signal[c].end(), part[c].begin(), part[c].end());
    }
    return signal;
}

// Wraps the channels from start without copying and processes them in place, so signal must be
// writable and start + length must not pass its end.
void feed(LUFSProcessor& meter, Channels& signal, size_t start, size_t length)
{
    std::vector<float*> pointers;
    for (auto& channel : signal)
        pointers.push_back(channel.data() + start);
    juce::dsp::AudioBlock<float> block(pointers.data(), pointers.size(), length);
    meter.process(juce::dsp::ProcessContextReplacing<float>(block));
}

// The bin layout the meter picks depends on the rate and block size given here; see
// BinsTileTheWindowForEveryRate.
LUFSProcessor preparedMeter(double sampleRate, int numChannels, int blockSize = 64)
{
    LUFSProcessor meter;
    meter.prepare({ sampleRate, static_cast<juce::uint32>(blockSize), static_cast<juce::uint32>(numChannels) });
    return meter;
}

// Feeds the whole signal in blocks and returns the loudness read after each
// block, by the sample position where the block ends.
std::map<size_t, float> readings(LUFSProcessor& meter, Channels signal, const std::vector<size_t>& blockLengths)
{
    // The signal arrives as a copy, so in-place processing leaves the caller's channels untouched.
    std::map<size_t, float> values;
    size_t start = 0;
    for (size_t b = 0; start < signal[0].size(); ++b)
    {
        // Block lengths repeat cyclically and the last one is cut to what remains. For example,
        // 100 samples with { 64 } are read at 64 and 100.
        const size_t length = std::min(blockLengths[b % blockLengths.size()], signal[0].size() - start);
        feed(meter, signal, start, length);
        start += length;
        values[start] = meter.getShortTermLufs();
    }
    return values;
}

// Wraps libebur128 in short-term mode; the state is created in the constructor and destroyed in
// the destructor.
class ReferenceMeter
{
public:
    ReferenceMeter(int numChannels, double sampleRate)
        : state(
            ebur128_init(static_cast<unsigned>(numChannels), static_cast<unsigned long>(sampleRate), EBUR128_MODE_S))
    {
    }
    ~ReferenceMeter() { ebur128_destroy(&state); }

    void add(const Channels& signal, size_t start, size_t length)
    {
        // libebur128 takes interleaved frames, so frame i fills entries i·channels onward in a
        // buffer reused across calls.
        interleaved.resize(length * signal.size());
        for (size_t i = 0; i < length; ++i)
            for (size_t c = 0; c < signal.size(); ++c)
                interleaved[i * signal.size() + c] = signal[c][start + i];
        ebur128_add_frames_float(state, interleaved.data(), length);
    }

    double shortTermLufs() const
    {
        double value = 0.0;
        ebur128_loudness_shortterm(state, &value);
        return value;
    }

private:
    ebur128_state* state;
    std::vector<float> interleaved;
};

enum class Signal
{
    speechLike,
    sweep,
    levelSteps
};

// Each case holds a rate, a channel count, a test signal and the largest deviation allowed from
// the reference, in LU.
struct ReferenceCase
{
    double sampleRate;
    int numChannels;
    Signal signal;
    double toleranceLu;
};

Channels makeSignal(const ReferenceCase& c)
{
    // The sweep and speech-like signals last 5 s; the level steps are four 1.3 s segments, 5.2 s
    // in all.
    constexpr double seconds = 5.0;
    switch (c.signal)
    {
        case Signal::speechLike: return speechLikeNoise(c.numChannels, c.sampleRate, seconds);
        case Signal::sweep: return sweep(c.numChannels, c.sampleRate, seconds);
        case Signal::levelSteps: return levelSteps(c.numChannels, c.sampleRate, 1.3, { -14.0, -41.0, -26.0 }, 4);
    }
    return {};
}

class LoudnessAgainstReference : public testing::TestWithParam<ReferenceCase>
{};

// Fed blocks of two bins, so that every block ends on a bin boundary, where
// the meter's window is exactly the last 3 s, as is the reference's.
TEST_P(LoudnessAgainstReference, ShortTermAgreesAtBinBoundaries)
{
    const auto& c = GetParam();
    auto signal = makeSignal(c);
    auto meter = preparedMeter(c.sampleRate, c.numChannels);
    ReferenceMeter reference(c.numChannels, c.sampleRate);
    // A block is two bins long, so at 48 kHz, where a bin is 32 samples, blocks are 64.
    const auto blockLength = static_cast<size_t>(2 * meter.getMeter().getBinLength());
    // At 48 kHz the spacing is 2400 samples, so with blocks of 64 a comparison follows every 38
    // blocks (2432 samples).
    const auto comparisonSpacing = static_cast<size_t>(0.05 * c.sampleRate);

    double worst = 0.0;
    int comparisons = 0;
    size_t sinceComparison = 0;
    for (size_t start = 0; start + blockLength <= signal[0].size(); start += blockLength)
    {
        feed(meter, signal, start, blockLength);
        reference.add(signal, start, blockLength);
        sinceComparison += blockLength;
        if (sinceComparison < comparisonSpacing)
            continue;
        sinceComparison = 0;
        const double expected = reference.shortTermLufs();
        // Readings below -70 LUFS are left out, so only audible stretches are compared.
        if (expected < -70.0)
            continue;
        worst = std::max(worst, std::abs(meter.getShortTermLufs() - expected));
        ++comparisons;
    }
    // Requiring more than 50 comparisons catches a run in which nearly all comparisons were
    // skipped.
    EXPECT_GT(comparisons, 50);
    EXPECT_LE(worst, c.toleranceLu);
    RecordProperty("worstDeviationLU", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(RatesAndSignals, LoudnessAgainstReference,
                         testing::Values(ReferenceCase { 48000.0, 2, Signal::speechLike, 0.01 },
                                         ReferenceCase { 48000.0, 2, Signal::sweep, 0.01 },
                                         ReferenceCase { 48000.0, 1, Signal::levelSteps, 0.01 },
                                         ReferenceCase { 44100.0, 2, Signal::speechLike, 0.05 },
                                         ReferenceCase { 44100.0, 2, Signal::sweep, 0.05 },
                                         ReferenceCase { 96000.0, 2, Signal::sweep, 0.05 },
                                         ReferenceCase { 96000.0, 1, Signal::levelSteps, 0.05 },
                                         ReferenceCase { 192000.0, 2, Signal::sweep, 0.05 },
                                         ReferenceCase { 192000.0, 2, Signal::speechLike, 0.05 }));

TEST(LoudnessMeter, FullScaleSineOnOneChannelReadsMinus3Point01)
{
    Ebu128LoudnessMeter meter;
    // The last argument, 1500, equals the bins per second that BinsTileTheWindowForEveryRate
    // expects at 48 kHz with blocks of 64.
    meter.prepareToPlay(48000.0, 2, 64, 1500);
    auto signal = sine(2, 48000.0, 3.5, 997.0, 0.0);
    // Only the first channel carries the full-scale 997 Hz sine, and 3.5 s fills the 3 s window
    // before the reading.
    std::fill(signal[1].begin(), signal[1].end(), 0.0f);

    // Trailing samples that don't fill a block of 64 are dropped.
    for (size_t start = 0; start + 64 <= signal[0].size(); start += 64)
    {
        std::array<float*, 2> pointers { signal[0].data() + start, signal[1].data() + start };
        juce::dsp::AudioBlock<float> block(pointers.data(), 2, 64);
        meter.processBlock(juce::dsp::ProcessContextReplacing<float>(block));
    }
    EXPECT_NEAR(meter.getShortTermLufs(), -3.01, 0.01);
}

// A stereo 1 kHz sine reads its level in dBFS; the window covers exactly the
// last 3 s, so steps of 3 s read each level at the end of its segment and the
// mean power of both halfway through.
TEST(LoudnessMeter, StereoSineLevelStepsOfThreeSeconds)
{
    for (const double sampleRate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE(sampleRate);
        auto meter = preparedMeter(sampleRate, 2);
        const auto values = readings(meter, levelSteps(2, sampleRate, 3.0, { -23.0, -33.0 }, 3), { 64 });
        // upper_bound finds the first end position past the time, so prev gives the last reading
        // at or before it.
        const auto valueAt = [&](double seconds) {
            return std::prev(values.upper_bound(static_cast<size_t>(seconds * sampleRate)))->second;
        };
        // Half the window at each level gives 0.5 × (10^-2.3 + 10^-3.3) ≈ 0.002757, about -25.6
        // dB.
        const double mixedPower = 10.0 * std::log10(0.5 * (std::pow(10.0, -2.3) + std::pow(10.0, -3.3)));

        EXPECT_NEAR(valueAt(3.0), -23.0, 0.1);
        EXPECT_NEAR(valueAt(4.5), mixedPower, 0.1);
        EXPECT_NEAR(valueAt(6.0), -33.0, 0.1);
        EXPECT_NEAR(valueAt(7.5), mixedPower, 0.1);
        EXPECT_NEAR(valueAt(9.0), -23.0, 0.1);
    }
}

TEST(LoudnessMeter, SilenceReadsTheFloor)
{
    auto meter = preparedMeter(48000.0, 2);
    // Every reading must equal the floor exactly, including those taken before the window has
    // filled.
    Channels silence(2, std::vector<float>(48000 * 4, 0.0f));
    for (const auto& [position, value] : readings(meter, silence, { 64 }))
        ASSERT_EQ(value, Ebu128LoudnessMeter::minimalReturnValue) << position;
}

// The bins advance by exactly the samples given, however the signal is cut
// into blocks: at every common position the readings are identical.
TEST(LoudnessMeter, ReadingsDoNotDependOnTheBlockLengths)
{
    const auto signal = speechLikeNoise(2, 44100.0, 4.0);
    auto bySample = preparedMeter(44100.0, 2);
    // Single-sample blocks give a reading at every position, so each end position of the other
    // cuttings exists for at().
    const auto reference = readings(bySample, signal, { 1 });

    // Uniform blocks of 64 and a repeating irregular pattern are both held to exact float
    // equality.
    for (const std::vector<size_t>& lengths : { std::vector<size_t> { 64 }, { 17, 64, 3, 30, 1, 59 } })
    {
        auto meter = preparedMeter(44100.0, 2);
        for (const auto& [position, value] : readings(meter, signal, lengths))
            ASSERT_EQ(value, reference.at(position)) << "at sample " << position;
    }
}

// A block longer than prepared is measured over its first prepared samples.
TEST(LoudnessMeter, LongerBlocksAreMeasuredUpToThePreparedLength)
{
    auto signal = sine(1, 48000.0, 4.0, 440.0, -20.0);
    // Both meters are prepared for 32 samples. longBlocks receives blocks of 64, while meter
    // receives only the first 32 samples of each.
    auto meter = preparedMeter(48000.0, 1, 32);
    auto longBlocks = preparedMeter(48000.0, 1, 32);
    Channels firstHalves(1);
    for (size_t start = 0; start + 64 <= signal[0].size(); start += 64)
    {
        feed(longBlocks, signal, start, 64);
        firstHalves[0].insert(firstHalves[0].end(), signal[0].begin() + static_cast<long>(start),
                              signal[0].begin() + static_cast<long>(start + 32));
    }
    readings(meter, firstHalves, { 32 });
    EXPECT_EQ(longBlocks.getShortTermLufs(), meter.getShortTermLufs());
}

TEST(LoudnessMeter, NonFiniteSamplesDoNotLatchIntoTheFilters)
{
    const auto signal = sine(2, 48000.0, 3.5, 1000.0, -20.0);
    auto clean = preparedMeter(48000.0, 2);
    auto disturbed = preparedMeter(48000.0, 2);
    Channels zeros(2, std::vector<float>(64, 0.0f));
    // Both channels start with NaN, +inf, -inf and the largest float. After that, channel 0 is
    // zero and channel 1 holds the largest float.
    Channels bad(2, { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max() });
    bad[0].resize(64, 0.0f);
    bad[1].resize(64, std::numeric_limits<float>::max());
    // The clean twin gets 64 zeros, so both meters advance by the same number of samples.
    feed(clean, zeros, 0, 64);
    feed(disturbed, bad, 0, 64);
    EXPECT_TRUE(std::isfinite(disturbed.getShortTermLufs()));

    // 3.5 s of sine pushes the 64-sample burst out of the 3 s window.
    readings(clean, signal, { 64 });
    readings(disturbed, signal, { 64 });
    // Once the burst has left the window, only the filters could remember it.
    EXPECT_NEAR(disturbed.getShortTermLufs(), clean.getShortTermLufs(), 1e-3);
}

TEST(LoudnessMeter, ProcessingDoesNotAllocate)
{
    auto meter = preparedMeter(48000.0, 2);
    const auto signal = speechLikeNoise(2, 48000.0, 0.5);
    // The buffer, block and context are made before the counting scope, so only copying and
    // processing are counted.
    juce::AudioBuffer<float> chunk(2, 64);
    juce::dsp::AudioBlock<float> block(chunk);
    const juce::dsp::ProcessContextReplacing<float> context(block);

    AllocationCounter::Scope scope;
    for (size_t start = 0; start + 64 <= signal[0].size(); start += 64)
    {
        for (int c = 0; c < 2; ++c)
            chunk.copyFrom(c, 0, signal[static_cast<size_t>(c)].data() + start, 64);
        meter.process(context);
    }
    EXPECT_EQ(scope.allocations(), 0);
}

struct BinCase
{
    double sampleRate;
    int blockSize;
    int binsPerSecond;
    int binLength;
};

// The bin length follows the rate at which the block loop reads the meter
// (twice per block of the prepared size).
TEST(LoudnessMeter, BinsTileTheWindowForEveryRate)
{
    // Where the rate divides evenly, binsPerSecond × binLength equals it: 1470 × 30 = 44100, and
    // 3000 × 16 = 48000 with blocks of 32. At 44101 and 11025 Hz the meter falls to 10 bins per
    // second.
    for (const auto& c :
         { BinCase { 48000.0, 64, 1500, 32 }, BinCase { 44100.0, 64, 1470, 30 }, BinCase { 96000.0, 64, 3000, 32 },
           BinCase { 22050.0, 64, 1050, 21 }, BinCase { 88200.0, 64, 2940, 30 }, BinCase { 192000.0, 64, 6000, 32 },
           BinCase { 44101.0, 64, 10, 4410 }, BinCase { 11025.0, 64, 10, 1102 }, BinCase { 48000.0, 32, 3000, 16 } })
    {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, blocks of " << c.blockSize);
        const auto meter = preparedMeter(c.sampleRate, 2, c.blockSize);
        // The ring holds three seconds of bins.
        EXPECT_EQ(meter.getMeter().getRingLength(), 3 * c.binsPerSecond);
        EXPECT_EQ(meter.getMeter().getBinLength(), c.binLength);
    }
    // A default-constructed meter has 60 slots (3 × 20) and bins of 2205 samples (44100 / 20).
    const Ebu128LoudnessMeter constructed;
    EXPECT_EQ(constructed.getRingLength(), 60);
    EXPECT_EQ(constructed.getBinLength(), 2205);
}

TEST(KWeightingFilter, KeepsTheTabulatedCoefficientsAt48kAndRecomputesElsewhere)
{
    const auto& shelf48k = Ebu128LoudnessMeter::shelfCoefficients48k;
    const auto& highPass48k = Ebu128LoudnessMeter::highPassCoefficients48k;
    // Both filters start from the 48 kHz tables, and prepareToPlay decides whether to keep or
    // recompute them.
    SecondOrderIIRFilter shelf(shelf48k[0], shelf48k[1], shelf48k[2], shelf48k[3], shelf48k[4]);
    SecondOrderIIRFilter highPass(highPass48k[0], highPass48k[1], highPass48k[2], highPass48k[3], highPass48k[4]);

    shelf.prepareToPlay(44100.0, 2);
    highPass.prepareToPlay(44100.0, 2);
    const SecondOrderIIRFilter::Coefficients shelf44k { 1.5308412300503478, -2.650979995154729, 1.1690790799215869,
                                                        -1.6636551132560202, 0.7125954280732254 };
    const SecondOrderIIRFilter::Coefficients highPass44k { 0.9995600645425144, -1.999120129085029, 0.9995600645425144,
                                                           -1.9891696736297957, 0.9891990357870394 };
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_DOUBLE_EQ(shelf.getCoefficients()[i], shelf44k[i]) << i;
        EXPECT_DOUBLE_EQ(highPass.getCoefficients()[i], highPass44k[i]) << i;
    }

    shelf.prepareToPlay(48000.0, 2);
    highPass.prepareToPlay(48000.0, 2);
    // At exactly 48 kHz the tables come back bit for bit.
    EXPECT_EQ(shelf.getCoefficients(), shelf48k);
    EXPECT_EQ(highPass.getCoefficients(), highPass48k);

    // The recomputation reproduces the table closely, not bit for bit.
    shelf.prepareToPlay(48000.0001, 2);
    // A rate a hair off 48 kHz takes the recomputation path.
    EXPECT_NE(shelf.getCoefficients(), shelf48k);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(shelf.getCoefficients()[i], shelf48k[i], 1e-8) << i;
}
} // namespace
