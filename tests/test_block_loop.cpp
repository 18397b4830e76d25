/*
 * Tests of the plug-in processor's block loop. The local run helper builds a fresh
 * Orvalis2AudioProcessor, sets its bus layout, prepares it with the largest block size, optionally
 * switches every module off, then applies settings; in that order, so settings can turn a module
 * back on. It then feeds the signal in place in host blocks whose sizes cycle through a list. The
 * tests compare outputs of different block sizes against a reference. They also check the
 * delay-only path, the latency per sample rate and its change notifications, the
 * speech-probability smoother, silencing of non-finite input, what a bypassed block publishes and
 * consumes, and that processing never allocates.
 */
#include "AllocationCounter.h"
#include "plugin/PluginProcessor.h"
#include "plugin/SpeechProbability.h"
#include "test_example_audio.h"
#include "test_processor_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using processor_support::set;

// With every module off the chain only delays: what remains is the block
// loop and the analysis/resynthesis that always runs.
void switchModulesOff(Orvalis2AudioProcessor& processor)
{
    // Each enable flag goes to 0 through the parameter tree; the bypass parameter is left as it
    // is.
    for (const auto* id : { "noise_reduction_enabled", "compression_enabled", "eq_enabled", "limiter_enabled" })
        set(processor, id, 0.0f);
}

// Gaussian noise with standard deviation 0.1 from a seeded generator, so equal seeds give
// bit-identical signals and two runs can be compared exactly.
std::vector<std::vector<float>> noise(int channels, int length, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> gauss(0.0f, 0.1f);
    std::vector<std::vector<float>> signal(static_cast<size_t>(channels),
                                           std::vector<float>(static_cast<size_t>(length)));
    for (auto& channel : signal)
        for (auto& sample : channel)
            sample = gauss(random);
    return signal;
}

void useLayout(Orvalis2AudioProcessor& processor, int channels)
{
    // One channel selects mono, any other count stereo, on both input and output.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    // An ASSERT inside a void helper returns only from this helper on failure; the caller goes on
    // running.
    ASSERT_TRUE(processor.setBusesLayout({ { set }, { set } }));
}

// Runs the signal through a fresh processor in blocks whose sizes cycle
// through blockSizes; returns the output.
using Settings = std::vector<std::pair<const char*, float>>;

std::vector<std::vector<float>> run(const std::vector<std::vector<float>>& input, std::vector<int> blockSizes,
                                    double sampleRate = 48000.0, bool modulesOff = true, const Settings& settings = {})
{
    Orvalis2AudioProcessor processor;
    const int channels = static_cast<int>(input.size());
    useLayout(processor, channels);
    // The host maximum is the largest size in the cycle, e.g. {1, 63, 64, 65, 200, 7} prepares
    // with 200, so no block exceeds what prepareToPlay announced.
    const int maxBlock = *std::max_element(blockSizes.begin(), blockSizes.end());
    processor.prepareToPlay(sampleRate, maxBlock);
    // Switching off comes after prepareToPlay and before the settings loop, so the settings can
    // turn a module back on.
    if (modulesOff)
        switchModulesOff(processor);
    for (const auto& [id, value] : settings)
        set(processor, id, value);

    auto output = input;
    juce::MidiBuffer midi;
    const int length = static_cast<int>(input[0].size());
    size_t which = 0;
    for (int start = 0; start < length;)
    {
        // Sizes cycle with which modulo the list length, and the last block is cut to what
        // remains. E.g. 12000 samples with {4096} go as 4096, 4096, 3808.
        const int n = std::min(blockSizes[which++ % blockSizes.size()], length - start);
        std::vector<float*> pointers;
        for (auto& channel : output)
            pointers.push_back(channel.data() + start);
        // The buffer refers to the output's own memory at the block's offset, so processBlock
        // writes the result straight into output.
        juce::AudioBuffer<float> block(pointers.data(), channels, n);
        processor.processBlock(block, midi);
        start += n;
    }
    return output;
}
} // namespace

// Before prepareToPlay the chunk length is 0. Afterwards it is the host maximum capped at 64, e.g.
// 32 gives 32 and 512 gives 64.
TEST(BlockLoop, ChunkLengthIsTheHostMaximumCappedAt64)
{
    const std::pair<int, int> cases[] = { { 1, 1 }, { 32, 32 }, { 64, 64 }, { 512, 64 }, { 4096, 64 } };
    for (const auto& [maximum, chunk] : cases)
    {
        Orvalis2AudioProcessor processor;
        EXPECT_EQ(processor.getChunkLength(), 0);
        processor.prepareToPlay(48000.0, maximum);
        EXPECT_EQ(processor.getChunkLength(), chunk) << maximum;
    }
}

TEST(BlockLoop, AnyBlockSizeGivesTheSameOutputDelayedByTheLatency)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE(channels);
        const auto input = noise(channels, 12000, 7);
        // Blocks of 64 serve as the reference; every other cycle must reproduce it bit for bit,
        // since EXPECT_EQ compares the vectors exactly.
        const auto reference = run(input, { 64 });
        for (const auto& sizes :
             std::vector<std::vector<int>> { { 1 }, { 32 }, { 1000 }, { 4096 }, { 1, 63, 64, 65, 200, 7 } })
            EXPECT_EQ(run(input, sizes), reference) << "first block size " << sizes[0];

        // With modules off the first 1024 output samples must be exactly zero, and from 2048 on
        // the output is the input delayed by 2048 samples. Samples 1024 to 2047 are not checked.
        for (size_t c = 0; c < input.size(); ++c)
        {
            for (size_t t = 0; t < 1024; ++t)
                ASSERT_EQ(reference[c][t], 0.0f);
            for (size_t t = 2048; t < input[c].size(); ++t)
                ASSERT_NEAR(reference[c][t], input[c][t - 2048], 1.0e-5f) << t;
        }
    }
}

// Largest absolute sample difference over all channels; b is indexed with a's shape.
float largestDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b)
{
    float largest = 0.0f;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t t = 0; t < a[c].size(); ++t)
            largest = std::max(largest, std::abs(a[c][t] - b[c][t]));
    return largest;
}

// The whole chain on speech, at the defaults and with every estimator
// running: chunks lie on a fixed grid of the stream, so neither the host's
// block sizes nor its maximum block size (below 64 the chunk buffer is
// shorter) moves a speech gate, an estimate or a loudness reading. At
// 44.1 kHz the compressor's pushes fall inside chunks.
TEST(BlockLoop, ChainOutputDoesNotDependOnTheHostBlockSizes)
{
    const auto recording = example_audio::read();
    ASSERT_GT(recording.samples.getNumSamples(), 0);
    // At most two seconds of the recording, and only its first channel, so the run is mono.
    const int length = std::min(recording.samples.getNumSamples(), static_cast<int>(2.0 * recording.sampleRate));
    const std::vector<std::vector<float>> input { { recording.samples.getReadPointer(0),
                                                    recording.samples.getReadPointer(0) + length } };
    // Turning all three static switches off lets the compressor, loudness and EQ estimators run.
    const Settings automatic { { "compressor_static", 0.0f }, { "loudness_static", 0.0f }, { "eq_static", 0.0f } };
    const std::vector<std::vector<int>> blockSizes { { 1 },    { 3 },     { 32 },
                                                     { 64 },   { 100 },   { 1000 },
                                                     { 4099 }, { 65536 }, { 1, 63, 64, 65, 200, 7 } };
    for (const double rate : { recording.sampleRate, 44100.0 })
    {
        for (const auto& settings : { Settings {}, automatic })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << (settings.empty() ? "defaults" : "automatic"));
            // The reference runs with every module on (modulesOff is false) in blocks of 512. The
            // other runs must stay within 1e-5 of it rather than match exactly.
            const auto reference = run(input, { 512 }, rate, false, settings);
            for (const auto& sizes : blockSizes)
                EXPECT_LE(largestDifference(run(input, sizes, rate, false, settings), reference), 1.0e-5f)
                    << "first block size " << sizes[0];
        }
    }
}

TEST(BlockLoop, LatencyFollowsTheSampleRateWithOneNotificationPerChange)
{
    struct Counter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
        // Only notifications flagged as latency changes are counted.
        void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
        {
            latencyChanges += details.latencyChanged ? 1 : 0;
        }
        int latencyChanges = 0;
    } counter;

    Orvalis2AudioProcessor processor;
    processor.addListener(&counter);
    // Latency per rate, e.g. 44100 and 48000 Hz both give 2048 samples, and 176400 and 192000 Hz
    // both give 8192.
    const std::pair<double, int> rates[] = {
        { 44100, 2048 },  { 48000, 2048 }, { 24000, 1024 }, { 88200, 4096 }, { 96000, 4096 }, { 192000, 8192 },
        { 176400, 8192 }, { 16000, 1024 }, { 22050, 1024 }, { 32000, 1024 }, { 64000, 2048 },
    };
    int expectedChanges = 0;
    int previous = 0;
    for (const auto& [rate, latency] : rates)
    {
        processor.prepareToPlay(rate, 512);
        EXPECT_EQ(processor.getLatencySamples(), latency) << rate;
        // A notification is expected only when the latency differs from the previous rate's. Over
        // this table that happens six times, at 44100, 24000, 88200, 192000, 16000 and 64000 Hz.
        expectedChanges += latency != previous ? 1 : 0;
        previous = latency;
        // Re-preparing at the same rate with another block size must not add a notification.
        processor.prepareToPlay(rate, 256); // same rate again: no notification
    }
    EXPECT_EQ(counter.latencyChanges, expectedChanges);
    processor.removeListener(&counter);
}

TEST(BlockLoop, EveryRateReconstructsItsInput)
{
    for (const auto& [rate, latency] :
         { std::pair { 24000.0, 1024 }, { 44100.0, 2048 }, { 96000.0, 4096 }, { 192000.0, 8192 } })
    {
        // Three latencies of stereo noise. Only channel 1 is compared, from the latency on,
        // against the input shifted by that latency.
        const auto input = noise(2, latency * 3, 3);
        const auto output = run(input, { 512 }, rate);
        for (size_t t = static_cast<size_t>(latency); t < input[0].size(); ++t)
            ASSERT_NEAR(output[1][t], input[1][t - static_cast<size_t>(latency)], 1.0e-5f) << rate << " at " << t;
    }
}

TEST(BlockLoop, SpeechProbabilityRisesFastAndFallsSlowly)
{
    float rising = 0.0f;
    float falling = 1.0f;
    for (int k = 1; k <= 20; ++k)
    {
        // Rising keeps 0.6 of the gap to 1 per step and falling keeps 0.8 of the value. E.g. after
        // one step rising is 0.4 and falling 0.8; after two they are 0.64 and 0.64.
        rising = smoothSpeechProbability(rising, 1.0f);
        falling = smoothSpeechProbability(falling, 0.0f);
        EXPECT_NEAR(rising, 1.0 - std::pow(0.6, k), 1.0e-6) << k;
        EXPECT_NEAR(falling, std::pow(0.8, k), 1.0e-6) << k;
    }
    EXPECT_FLOAT_EQ(smoothSpeechProbability(0.5f, 0.5f), 0.5f); // equal counts as falling
}

TEST(BlockLoop, NonFiniteInputIsSilenced)
{
    auto input = noise(2, 8192, 11);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };
    // NaN lands on channel 0 at sample 1000, +inf on channel 1 at 1500, and -inf on channel 0 at
    // 2000.
    for (size_t i = 0; i < 3; ++i)
        input[i % 2][1000 + 500 * i] = bad[i];

    // With the modules at their defaults every output sample must be finite.
    const auto output = run(input, { 256 }, 48000.0, false);
    for (const auto& channel : output)
        for (float sample : channel)
            ASSERT_TRUE(std::isfinite(sample));

    const auto passthrough = run(input, { 256 });
    // With modules off, the samples where the NaN and +inf come out after the 2048-sample delay
    // are near zero. The -inf position is not checked.
    EXPECT_NEAR(passthrough[0][1000 + 2048], 0.0f, 1.0e-5f);
    EXPECT_NEAR(passthrough[1][1500 + 2048], 0.0f, 1.0e-5f);
}

TEST(BlockLoop, BypassPublishesTheLoudnessFloorAndResetRequestsAreConsumed)
{
    Orvalis2AudioProcessor processor;
    processor.prepareToPlay(48000.0, 64);
    set(processor, "bypass", 1.0f);
    set(processor, "noise_reduction_enabled", 0.0f);
    auto& context = processor.getUIContext();
    context.requestReset();
    context.limiterContext.newLoudnessAvailable = false;

    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);

    // A bypassed block still publishes -80 as the short-term loudness and raises the new-loudness
    // flag.
    EXPECT_FLOAT_EQ(context.limiterContext.outputShortTermLoudness.load(), -80.0f);
    EXPECT_TRUE(context.limiterContext.newLoudnessAvailable.load());
    // Every module's reset request is cleared by the bypassed block.
    EXPECT_FALSE(context.noiseReductionContext.resetRequested.load());
    EXPECT_FALSE(context.compressorContext.resetRequested.load());
    EXPECT_FALSE(context.autoEQContext.resetRequested.load());
    EXPECT_FALSE(context.limiterContext.resetRequested.load());
    // The display side is the editor's to clear.
    EXPECT_TRUE(context.noiseReductionContext.displayResetRequested.load());
}

TEST(BlockLoop, ProcessingNeverAllocates)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        Orvalis2AudioProcessor processor;
        processor.prepareToPlay(rate, 512);
        const auto input = noise(2, 512, 5);
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;

        // Allocations are counted only inside this scope, after preparation and buffer setup. That
        // includes the reset requested at block 100.
        AllocationCounter::Scope scope;
        for (int block = 0; block < 200; ++block)
        {
            // Sizes run as 1 + 97k modulo 512, e.g. 1, 98, 195 …, and never exceed the prepared
            // 512.
            const int n = 1 + (block * 97) % 512;
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, input[static_cast<size_t>(c)].data(), n);
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
            processor.processBlock(view, midi);
            if (block == 100)
                processor.getUIContext().requestReset();
        }
        EXPECT_EQ(scope.allocations(), 0) << rate;
    }
}
