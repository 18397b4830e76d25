/*
 * Checks SignalMeasures in four ways: integrated loudness against the libebur128 reference meter,
 * the noise floor as the mean power of the quietest tenth of 50 ms frames, and the sample peak. It
 * also checks which measures are absent for silence or for signals that are too short. Every
 * signal goes through measure, which feeds it in blocks of 512 samples, so 50 ms frames and 400 ms
 * loudness blocks span several calls to add.
 */
#include "SignalMeasures.h"
#include "test_example_audio.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int blockSize = 512;

SignalMeasures measure(const juce::AudioBuffer<float>& signal, double sampleRate)
{
    SignalMeasures measures(sampleRate, signal.getNumChannels(), blockSize);
    // The last block takes the remainder, e.g. 48000 samples give 93 full blocks and one of 384.
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        measures.add(signal, start, std::min(blockSize, signal.getNumSamples() - start));
    return measures;
}

double referenceIntegratedLoudness(const juce::AudioBuffer<float>& signal, double sampleRate)
{
    const auto channels = static_cast<unsigned>(signal.getNumChannels());
    auto* state = ebur128_init(channels, static_cast<unsigned long>(sampleRate), EBUR128_MODE_I);
    // ebur128_add_frames_float takes interleaved frames, so channel c of frame i goes to index i *
    // channels + c.
    std::vector<float> interleaved(static_cast<size_t>(signal.getNumSamples()) * channels);
    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (unsigned c = 0; c < channels; ++c)
            interleaved[static_cast<size_t>(i) * channels + c] = signal.getSample(static_cast<int>(c), i);
    ebur128_add_frames_float(state, interleaved.data(), static_cast<size_t>(signal.getNumSamples()));
    double loudness = 0.0;
    // The gated integrated loudness in LUFS over everything added; integratedLoudness is held to
    // this value.
    ebur128_loudness_global(state, &loudness);
    ebur128_destroy(&state);
    return loudness;
}

// Stereo tone bursts at three levels with silences between, so both gates
// drop blocks.
juce::AudioBuffer<float> burstsAndSilence(double sampleRate)
{
    // 8 s in all. Bursts of 1.5 s start at 0, 2.5 and 5 s, at 0.5, 0.05 and 0.0005 on the left and
    // half of that on the right, with silence everywhere else.
    juce::AudioBuffer<float> signal(2, static_cast<int>(sampleRate * 8.0));
    signal.clear();
    const float levels[] = { 0.5f, 0.05f, 0.0005f };
    for (int burst = 0; burst < 3; ++burst)
        for (int i = 0; i < static_cast<int>(sampleRate * 1.5); ++i)
        {
            const auto position = static_cast<int>(sampleRate * 2.5) * burst + i;
            // The phase follows the absolute position, which gives a 1 kHz sine.
            const auto phase = 2.0 * juce::MathConstants<double>::pi * 1000.0 * position / sampleRate;
            signal.setSample(0, position, levels[burst] * static_cast<float>(std::sin(phase)));
            signal.setSample(1, position, 0.5f * levels[burst] * static_cast<float>(std::sin(phase)));
        }
    return signal;
}

// Concatenates stretches of a constant value, each repeated count times, identical on every
// channel.
juce::AudioBuffer<float> constant(const std::vector<std::pair<float, int>>& stretches, int numChannels)
{
    int length = 0;
    for (const auto& stretch : stretches)
        length += stretch.second;
    juce::AudioBuffer<float> signal(numChannels, length);
    int position = 0;
    for (const auto& [value, count] : stretches)
    {
        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::fill(signal.getWritePointer(channel, position), value, count);
        position += count;
    }
    return signal;
}
} // namespace

TEST(RenderMeasures, IntegratedLoudnessAgreesWithAReferenceMeter)
{
    const auto example = example_audio::read();
    ASSERT_GT(example.samples.getNumSamples(), 0);
    const struct
    {
        const char* what;
        juce::AudioBuffer<float> signal;
        double sampleRate;
    } cases[] = {
        { "the bundled example", example.samples, example.sampleRate },
        { "stereo bursts at 44.1 kHz", burstsAndSilence(44100.0), 44100.0 },
    };
    for (const auto& c : cases)
    {
        const auto loudness = measure(c.signal, c.sampleRate).integratedLoudness();
        ASSERT_TRUE(loudness) << c.what;
        // Agreement must be within 0.05 LU of the reference.
        EXPECT_NEAR(*loudness, referenceIntegratedLoudness(c.signal, c.sampleRate), 0.05) << c.what;
    }
}

TEST(RenderMeasures, NoiseFloorIsTheQuietestTenthOfFrames)
{
    constexpr double rate = 48000.0;
    // Frames are 2400 samples. The first two cases have 200 frames, so the quietest tenth is 20
    // frames: 0.001 gives -60 dB and 0.01 gives -40 dB. The peak of 0.5, sign ignored, gives
    // -6.0206 dB.
    constexpr int frame = 2400; // 50 ms
    const struct
    {
        const char* what;
        juce::AudioBuffer<float> signal;
        double noiseFloor;
        double peak;
    } cases[] = {
        // 20 quiet frames of 200: exactly the quietest tenth.
        { "quiet tenth, then loud", constant({ { 0.001f, 20 * frame }, { -0.5f, 180 * frame } }, 1), -60.0, -6.0206 },
        { "stereo, loud first", constant({ { 0.5f, 180 * frame }, { 0.01f, 20 * frame } }, 2), -40.0, -6.0206 },
        // Half the quietest tenth silent, half at -40 dB: mean power 3 dB under -40.
        { "partly silent", constant({ { 0.0f, 10 * frame }, { 0.01f, 190 * frame } }, 1), -43.0103, -40.0 },
    };
    for (const auto& c : cases)
    {
        const auto measures = measure(c.signal, rate);
        // The noise floor may be absent, so it must be present here before it is dereferenced.
        ASSERT_TRUE(measures.noiseFloorDecibels()) << c.what;
        EXPECT_NEAR(*measures.noiseFloorDecibels(), c.noiseFloor, 0.01) << c.what;
        EXPECT_NEAR(measures.peakDecibels(), c.peak, 0.01) << c.what;
    }
}

TEST(RenderMeasures, SilenceAndShortSignalsHaveNoLevels)
{
    const auto silence = measure(constant({ { 0.0f, 48000 } }, 2), 48000.0);
    // Silence gives a peak and a noise floor of minus infinity, but no integrated loudness.
    EXPECT_EQ(silence.peakDecibels(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(silence.noiseFloorDecibels(), -std::numeric_limits<double>::infinity());
    EXPECT_FALSE(silence.integratedLoudness()) << "below the absolute gate";

    // 100 ms is two full 50 ms frames: enough for a noise floor, but not for a 400 ms loudness
    // block. 100 samples fill no frame at all.
    const auto short100ms = measure(constant({ { 0.5f, 4800 } }, 1), 48000.0);
    EXPECT_FALSE(short100ms.integratedLoudness()) << "shorter than one 400 ms block";
    EXPECT_TRUE(short100ms.noiseFloorDecibels());
    EXPECT_FALSE(measure(constant({ { 0.5f, 100 } }, 1), 48000.0).noiseFloorDecibels()) << "no complete frame";
}
