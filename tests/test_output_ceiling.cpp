// While the loudness boost is on, no output sample exceeds full scale: a
// ceiling after the limiter catches what its averaged, 0.5 ms attack lets
// through, without latency and without touching audio below full scale.

#include "engine/loudness/PeakCeiling.h"
#include "plugin/PluginProcessor.h"
#include "test_example_audio.h"
#include "test_processor_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
// Every signal and buffer length here assumes 48 kHz.
constexpr double rate = 48000.0;

// Feeds the ceiling 64-sample views of the buffer, across all channels, with a shorter final view
// when needed. For example, 48,000 samples gives exactly 750 views. The ceiling writes in place,
// and its gain carries from one view to the next.
void process(PeakCeiling& ceiling, juce::AudioBuffer<float>& buffer)
{
    for (int start = 0; start < buffer.getNumSamples(); start += 64)
    {
        juce::dsp::AudioBlock<float> block(buffer.getArrayOfWritePointers(),
                                           static_cast<size_t>(buffer.getNumChannels()), static_cast<size_t>(start),
                                           static_cast<size_t>(std::min(64, buffer.getNumSamples() - start)));
        ceiling.process(block);
    }
}

// Largest absolute sample over every channel, from start to the end; a later start skips the early
// audio.
float peakOf(const juce::AudioBuffer<float>& buffer, int start = 0)
{
    float peak = 0.0f;
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        for (int i = start; i < buffer.getNumSamples(); ++i)
            peak = std::max(peak, std::abs(buffer.getSample(channel, i)));
    return peak;
}

// halfPeriod = 48000/100/2 = 240 samples. Sample i is +amplitude when i/240 is even, and both
// channels are identical.
juce::AudioBuffer<float> square(float amplitude, double frequency, double seconds)
{
    juce::AudioBuffer<float> signal(2, static_cast<int>(rate * seconds));
    const auto halfPeriod = static_cast<int>(rate / frequency / 2.0);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample(channel, i, (i / halfPeriod) % 2 == 0 ? amplitude : -amplitude);
    return signal;
}

using processor_support::set;

// The whole plug-in at default settings (unless changed) over the signal in
// host blocks of 512; returns the output.
juce::AudioBuffer<float> runPlugin(Orvalis2AudioProcessor& processor, juce::AudioBuffer<float> signal)
{
    // 512 is the largest block size the host promises to the plug-in.
    processor.prepareToPlay(rate, 512);
    juce::MidiBuffer midi;
    for (int start = 0; start < signal.getNumSamples(); start += 512)
    {
        // The block refers to signal's own memory, so processBlock leaves the output in signal;
        // 96,000 samples end with a 256-sample block.
        juce::AudioBuffer<float> block(signal.getArrayOfWritePointers(), 2, start,
                                       std::min(512, signal.getNumSamples() - start));
        processor.processBlock(block, midi);
    }
    // signal was taken by value, so the caller's input stays unchanged.
    return signal;
}
} // namespace

TEST(PeakCeiling, AudioWithinFullScalePassesUntouched)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    juce::AudioBuffer<float> signal(2, 48000);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample(channel, i, uniform(random));
    // Exactly 1.0 must pass too, so the ceiling acts only above full scale.
    signal.setSample(0, 100, 1.0f); // exactly at full scale
    juce::AudioBuffer<float> output(signal);

    PeakCeiling ceiling;
    ceiling.prepare(rate);
    process(ceiling, output);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            ASSERT_EQ(output.getSample(channel, i), signal.getSample(channel, i)) << i;
}

TEST(PeakCeiling, OvershootsAreHeldAtFullScaleThenTheGainRecovers)
{
    // A quiet tone with a burst 12 dB over full scale in one channel only.
    juce::AudioBuffer<float> signal(2, static_cast<int>(rate));
    for (int i = 0; i < signal.getNumSamples(); ++i)
    {
        const auto tone
            = 0.25f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate));
        // Samples 4800 to 5279 of channel 0 (10 ms) reach 16×0.25 = 4.0, which is 12 dB over full
        // scale.
        signal.setSample(0, i, i >= 4800 && i < 5280 ? 16.0f * tone : tone);
        signal.setSample(1, i, 0.5f * tone);
    }
    juce::AudioBuffer<float> output(signal);
    PeakCeiling ceiling;
    ceiling.prepare(rate);
    process(ceiling, output);

    EXPECT_LE(peakOf(output), PeakCeiling::ceiling);
    EXPECT_FLOAT_EQ(peakOf(output), 1.0f) << "the burst's peak reaches full scale, no lower";
    // Both channels take the same gain, so the stereo image holds.
    for (int i = 4800; i < 4800 + 4800; ++i)
        if (std::abs(signal.getSample(1, i)) > 1.0e-3f)
        {
            // Near-zero samples of channel 1 are skipped to avoid dividing by almost nothing. The
            // ratio is 32 inside the burst and 2 elsewhere.
            const float ratio = signal.getSample(0, i) / signal.getSample(1, i);
            ASSERT_NEAR(output.getSample(0, i) / output.getSample(1, i), ratio, 1.0e-4f * std::abs(ratio)) << i;
        }
    // Some release times later the audio passes untouched again.
    for (int i = 40000; i < signal.getNumSamples(); ++i)
        ASSERT_EQ(output.getSample(0, i), signal.getSample(0, i)) << i;
    EXPECT_EQ(ceiling.getGain(), 1.0f);
}

TEST(PeakCeiling, SamplesThatAreNoNumbersBecomeSilence)
{
    juce::AudioBuffer<float> signal(2, 64);
    signal.clear();
    signal.setSample(0, 3, std::numeric_limits<float>::infinity());
    signal.setSample(1, 3, 0.5f);
    signal.setSample(0, 7, std::numeric_limits<float>::quiet_NaN());
    signal.setSample(1, 9, -std::numeric_limits<float>::max());
    PeakCeiling ceiling;
    // No prepare is called before processing this buffer.
    process(ceiling, signal);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(std::isfinite(signal.getSample(channel, i)) && std::abs(signal.getSample(channel, i)) <= 1.0f)
                << channel << ", " << i;
    EXPECT_EQ(signal.getSample(0, 3), 0.0f);
    // The infinite sample becomes silence without pulling down the other channel's 0.5 at the same
    // instant.
    EXPECT_EQ(signal.getSample(1, 3), 0.5f);
}

TEST(OutputCeiling, NoSampleOverFullScaleWhileTheLoudnessBoostIsOn)
{
    const struct
    {
        const char* what;
        juce::AudioBuffer<float> input;
        float boost; // loudness_gain in static mode, dB
    } squares[] = {
        { "full-scale 100 Hz square", square(1.0f, 100.0, 2.0), 0.0f },
        { "+18 dBFS 100 Hz square", square(juce::Decibels::decibelsToGain(18.0f), 100.0, 2.0), 0.0f },
        { "-6 dBFS 100 Hz square boosted by 30 dB", square(0.5f, 100.0, 2.0), 30.0f },
    };
    for (const auto& c : squares)
    {
        // A fresh processor for each case, so no limiter or loudness state carries over.
        Orvalis2AudioProcessor processor;
        set(processor, "loudness_gain", c.boost);
        const auto output = runPlugin(processor, c.input);
        // The expected latency is 2048 samples whatever the boost, which shows the ceiling adds no
        // latency.
        EXPECT_EQ(processor.getLatencySamples(), 2048) << c.what;
        EXPECT_LE(peakOf(output), 1.0f) << c.what;
        // +18 dB is about 7.94 in amplitude, and the third case reaches +24 dBFS after its boost.
        EXPECT_GT(peakOf(output), 0.5f) << c.what << ": the limiter was reached";
    }
}

TEST(OutputCeiling, QuietSpeechBoostedByTheLoudnessTargetStaysWithinFullScale)
{
    // The example, 20 dB quieter, three times over; the automatic boost
    // climbs towards the -12 LUFS target and drives the limiter.
    const auto example = example_audio::read();
    ASSERT_GT(example.samples.getNumSamples(), 0);
    ASSERT_EQ(example.sampleRate, rate);
    const int length = example.samples.getNumSamples();
    juce::AudioBuffer<float> input(2, 3 * length);
    input.clear();
    for (int copy = 0; copy < 3; ++copy)
        for (int channel = 0; channel < 2; ++channel)
            input.addFrom(channel, copy * length, example.samples, 0, 0, length, 0.1f);

    Orvalis2AudioProcessor processor;
    set(processor, "loudness_static", 0.0f);
    set(processor, "loudness_lufs", -12.0f);
    const auto output = runPlugin(processor, input);
    EXPECT_GT(processor.getUIContext().limiterContext.currentGainDb.load(), 20.0f) << "the boost climbed";
    EXPECT_LE(peakOf(output), 1.0f);
    // Only the last copy is checked, when the boost has had two copies to climb; −4 dB is about
    // 0.63.
    EXPECT_GT(peakOf(output, 2 * length), juce::Decibels::decibelsToGain(-4.0f)) << "the limiter was reached";
}
