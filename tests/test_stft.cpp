/*
 * Tests the short-time Fourier transform pipeline. STFTAnalyzer gathers samples one at a time into
 * overlapping frames, scales and windows them, and hands their interleaved spectra to onFrame.
 * CircularSpectralTimestepsBuffer keeps the latest spectra as rows of magnitudes and phases per
 * channel. STFTProcessor chains analysis, an overridable modifySpectrum and resynthesis, and its
 * output equals its input delayed by one fftSize. The helpers feed ramps, noise or constants and
 * split a signal into calls of chosen lengths, so tests can show the result is exact, independent
 * of block size and free of heap allocation once prepared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "engine/stft/CircularSpectralTimestepsBuffer.h"
#include "engine/stft/STFTAnalyzer.h"
#include "engine/stft/STFTProcessor.h"

namespace
{
using Channels = std::vector<std::vector<float>>;

// Test signal: a distinct, exactly representable value per channel and sample.
float rampValue(int channel, int sample)
{
    // Sample t of channel c is t + 1 + c/4, for example 4.5 for channel 2 and sample 3. It is
    // never zero, so it differs from the priming zeros, and exact in float.
    return (float) (sample + 1) + 0.25f * (float) channel;
}

Channels whiteNoise(int numChannels, int numSamples, unsigned seed)
{
    // Seeded, so the same seed always gives the same noise.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    Channels channels((size_t) numChannels, std::vector<float>((size_t) numSamples));

    for (auto& channel : channels)
        for (auto& x : channel)
            x = uniform(rng);

    return channels;
}

void pushConstant(STFTAnalyzer<float>& analyzer, float value, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // Each push reads one value per channel from sampleFrame, so it is refilled before every
        // push.
        std::fill(analyzer.sampleFrame.begin(), analyzer.sampleFrame.end(), value);
        analyzer.pushSingleSample(analyzer.sampleFrame.data());
    }
}

// Runs the whole signal through the processor in calls whose lengths nextLength gives.
Channels process(STFTProcessor<float>& processor, Channels signal, const std::function<int()>& nextLength)
{
    // Channel 0's length is used for every channel.
    const int total = (int) signal[0].size();
    std::vector<float*> pointers(signal.size());

    for (int start = 0; start < total;)
    {
        // Random splits may ask for 0 samples; min keeps the last call from running past the end.
        const int n = std::min(nextLength(), total - start);

        for (size_t c = 0; c < signal.size(); ++c)
            pointers[c] = signal[c].data() + start;

        // Processes the copy in place; the copy is what gets returned.
        processor.processSamples(pointers.data(), n);
        start += n;
    }

    return signal;
}

Channels processInCallsOf(STFTProcessor<float>& processor, const Channels& signal, int callLength)
{
    return process(processor, signal, [=] { return callLength; });
}

// Compares output[t] with input[t - delay], skipping the first delay samples, which have no input
// counterpart.
float maxDelayedError(const Channels& input, const Channels& output, int delay)
{
    float worst = 0.0f;

    for (size_t c = 0; c < input.size(); ++c)
        for (size_t t = (size_t) delay; t < output[c].size(); ++t)
            worst = std::max(worst, std::abs(output[c][t] - input[c][t - (size_t) delay]));

    return worst;
}

// Exposes the processor's state to the tests.
struct InspectableProcessor : STFTProcessor<float>
{
    using STFTProcessor<float>::STFTProcessor;
    using STFTProcessor<float>::analyzer;
    using STFTProcessor<float>::outputBuffer;
    using STFTProcessor<float>::synthesisNormaliser;
};

//==============================================================================
struct FrameTimingCase
{
    int fftSize;
    float overlap;
    int numChannels;
    // Hop is fftSize × (1 − overlap), and overlapSize is the rest; 256 at 0.75 gives 64 and 192.
    int hopSize;
    int overlapSize;
};

class AnalyzerFrameTiming : public testing::TestWithParam<FrameTimingCase>
{};

// Frame m is produced by push (m + 1) * hopSize (pushes counted from 0 after
// prepare) and holds samples (m + 1) * hopSize - fftSize .. (m + 1) * hopSize - 1,
// the ones before sample 0 being the priming zeros.
TEST_P(AnalyzerFrameTiming, FramesArriveEveryHopWithThePrimedHistory)
{
    const auto param = GetParam();
    STFTAnalyzer<float> analyzer;
    std::vector<int> framePushes;
    std::vector<Channels> frameContents;
    int push = 0;

    analyzer.onFrame = [&](STFTAnalyzer<float>::Spectra*) {
        framePushes.push_back(push);
        frameContents.push_back(analyzer.frames);
    };
    analyzer.prepare(param.fftSize, param.overlap, param.numChannels);

    EXPECT_EQ(analyzer.hopSize, param.hopSize);
    EXPECT_EQ(analyzer.overlapSize, param.overlapSize);
    // Prepare leaves overlapSize priming zeros in the frame, so the first frame needs only one hop
    // of pushes.
    EXPECT_EQ(analyzer.writePosition, param.overlapSize);
    EXPECT_TRUE(framePushes.empty());

    const int numFrames = 5;
    // Five hops and a half, so an extra or early frame would show up in the count.
    for (; push < numFrames * param.hopSize + param.hopSize / 2; ++push)
    {
        for (int c = 0; c < param.numChannels; ++c)
            analyzer.sampleFrame[(size_t) c] = rampValue(c, push);

        analyzer.pushSingleSample(analyzer.sampleFrame.data());
    }

    ASSERT_EQ((int) framePushes.size(), numFrames);

    for (int m = 0; m < numFrames; ++m)
    {
        const int end = (m + 1) * param.hopSize;
        EXPECT_EQ(framePushes[(size_t) m], end);

        for (int c = 0; c < param.numChannels; ++c)
        {
            for (int i = 0; i < param.fftSize; ++i)
            {
                const int t = end - param.fftSize + i;
                // Frames hold the samples scaled by inputGain but not yet windowed.
                const float expected = t < 0 ? 0.0f : analyzer.inputGain * rampValue(c, t);
                ASSERT_EQ(frameContents[(size_t) m][(size_t) c][(size_t) i], expected)
                    << "frame " << m << " channel " << c << " index " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, AnalyzerFrameTiming,
                         testing::Values(FrameTimingCase { 2048, 0.5f, 2, 1024, 1024 },
                                         FrameTimingCase { 4096, 0.0f, 1, 4096, 0 },
                                         FrameTimingCase { 512, 0.5f, 1, 256, 256 },
                                         FrameTimingCase { 256, 0.75f, 3, 64, 192 }));

TEST(STFTAnalyzer, FramesAreProducedWithoutCallback)
{
    STFTAnalyzer<float> analyzer;
    analyzer.prepare(512, 0.5f, 1);
    pushConstant(analyzer, 1.0f, 256);
    // 256 pushes fill the 512-sample frame without emitting it.
    EXPECT_EQ(analyzer.writePosition, 512);

    pushConstant(analyzer, 1.0f, 1);
    // The next push emits the frame, keeps its last 256 samples as overlap and then writes the new
    // sample, leaving 257.
    EXPECT_EQ(analyzer.writePosition, 257);
}

TEST(STFTAnalyzer, WindowIsSquareRootPeriodicHannAndGainNormalisesItsSum)
{
    for (int fftSize : { 512, 2048, 8192 })
    {
        SCOPED_TRACE(fftSize);
        STFTAnalyzer<float> analyzer;
        analyzer.prepare(fftSize, 0.5f, 1);
        const auto& w = analyzer.window;

        ASSERT_EQ((int) w.size(), fftSize);
        // The square root of the periodic Hann is sin(πn/N): 0 at n = 0 and 1 at the centre.
        EXPECT_EQ(w[0], 0.0f);
        EXPECT_EQ(w[(size_t) fftSize / 2], 1.0f);

        // Squared, the window is the periodic Hann window, whose copies half a
        // frame apart sum to 1.
        double sum = 0.0;
        for (int n = 0; n < fftSize; ++n)
        {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / fftSize);
            const double squared = (double) w[(size_t) n] * w[(size_t) n];
            ASSERT_NEAR(squared, hann, 1.0e-6) << n;

            const double shifted = w[(size_t) ((n + fftSize / 2) % fftSize)];
            ASSERT_NEAR(squared + shifted * shifted, 1.0, 1.0e-6) << n;
            sum += w[(size_t) n];
        }

        // The sum of sin(πn/N) over a period is cot(π/2N), about 1303.8 for N = 2048. inputGain is
        // 2 divided by it, about 0.001534, the value checked below.
        const double expectedSum = 1.0 / std::tan(std::numbers::pi / (2.0 * fftSize));
        EXPECT_NEAR(sum, expectedSum, expectedSum * 1.0e-5);
        EXPECT_NEAR(analyzer.inputGain, 2.0 / sum, 2.0 / sum * 1.0e-5);
    }

    STFTAnalyzer<float> analyzer;
    analyzer.prepare(2048, 0.5f, 1);
    EXPECT_NEAR(analyzer.inputGain, 0.0015340f, 1.0e-7f);
}

// An overlap of 0 makes frame 1 hold exactly the pushes 0 .. fftSize - 1.
Channels spectraOfOneFrame(int fftSize, int numChannels, const std::function<float(int, int)>& signal)
{
    STFTAnalyzer<float> analyzer;
    Channels captured;
    // Keeps a copy of the spectra; with overlap 0 and these pushes, exactly one frame arrives.
    analyzer.onFrame = [&](STFTAnalyzer<float>::Spectra* spectra) { captured = *spectra; };
    analyzer.prepare(fftSize, 0.0f, numChannels);

    // fftSize + 1 pushes: the last one only triggers the frame, which holds pushes 0 .. fftSize -
    // 1.
    for (int t = 0; t <= fftSize; ++t)
    {
        for (int c = 0; c < numChannels; ++c)
            analyzer.sampleFrame[(size_t) c] = signal(c, t);

        analyzer.pushSingleSample(analyzer.sampleFrame.data());
    }

    return captured;
}

TEST(STFTAnalyzer, ConstantGivesTwiceItsValueInBinZero)
{
    for (float value : { 0.0f, 0.75f, -2.0f })
    {
        SCOPED_TRACE(value);
        const auto spectra = spectraOfOneFrame(1024, 2, [=](int, int) { return value; });

        ASSERT_EQ(spectra.size(), 2u);
        for (const auto& spectrum : spectra)
        {
            ASSERT_EQ(spectrum.size(), 2048u);
            // Bin k sits at 2k (real) and 2k + 1 (imaginary). A constant c gives bin 0 = inputGain
            // × c × window sum = 2c, because inputGain is 2 divided by that sum.
            EXPECT_NEAR(spectrum[0], 2.0f * value, 1.0e-5f);
            EXPECT_NEAR(spectrum[1], 0.0f, 1.0e-6f);

            if (value == 0.0f)
            {
                for (float x : spectrum)
                    ASSERT_EQ(x, 0.0f);
            }
        }
    }
}

TEST(STFTAnalyzer, SinusoidOnABinCentreGivesItsAmplitude)
{
    const int fftSize = 2048;
    const int bin = 100;
    const float amplitude = 0.5f;
    const auto spectra = spectraOfOneFrame(fftSize, 1, [=](int, int t) {
        return amplitude * (float) std::cos(2.0 * std::numbers::pi * bin * t / fftSize);
    });

    const std::complex<float> peak(spectra[0][2 * bin], spectra[0][2 * bin + 1]);
    // A bin-centred cosine of amplitude A gives A/2 × window sum in its bin; times inputGain this
    // is A, here 0.5.
    EXPECT_NEAR(std::abs(peak), amplitude, 1.0e-4f);
}

TEST(STFTAnalyzer, SpectrumIsTheInterleavedDFTOfTheScaledWindowedFrame)
{
    const int fftSize = 256;
    const auto noise = whiteNoise(2, fftSize, 7);
    const auto spectra = spectraOfOneFrame(
        fftSize, 2, [&](int c, int t) { return t < fftSize ? noise[(size_t) c][(size_t) t] : 0.0f; });

    STFTAnalyzer<float> reference;
    reference.prepare(fftSize, 0.0f, 1);

    for (int c = 0; c < 2; ++c)
    {
        // Bins above fftSize/2 are checked too: the full complex spectrum of fftSize bins is
        // stored, not just the non-negative half.
        for (int k : { 0, 1, 37, fftSize / 2, fftSize - 37 })
        {
            std::complex<double> expected;
            for (int n = 0; n < fftSize; ++n)
                expected += (double) reference.inputGain * reference.window[(size_t) n] * noise[(size_t) c][(size_t) n]
                            * std::polar(1.0, -2.0 * std::numbers::pi * k * n / fftSize);

            EXPECT_NEAR(spectra[(size_t) c][2 * (size_t) k], expected.real(), 1.0e-5)
                << "channel " << c << " bin " << k;
            EXPECT_NEAR(spectra[(size_t) c][2 * (size_t) k + 1], expected.imag(), 1.0e-5)
                << "channel " << c << " bin " << k;
        }
    }
}

TEST(STFTAnalyzer, RePrepareResizesAndPrimesAgain)
{
    STFTAnalyzer<float> analyzer;
    std::vector<int> framePushes;
    int push = 0;
    analyzer.onFrame = [&](STFTAnalyzer<float>::Spectra*) { framePushes.push_back(push); };

    analyzer.prepare(2048, 0.5f, 2);
    pushConstant(analyzer, 3.0f, 1500);
    ASSERT_EQ(framePushes.size(), 1u);

    // Set before re-preparing, to show prepare keeps the sample values when the channel count
    // stays the same.
    analyzer.sampleFrame = { 5.0f, 6.0f };
    analyzer.prepare(512, 0.5f, 2);
    framePushes.clear();

    EXPECT_EQ(analyzer.sampleFrame, (std::vector<float> { 5.0f, 6.0f }));
    for (const auto& frame : analyzer.frames)
        EXPECT_EQ(frame.size(), 512u);
    for (const auto& spectrum : analyzer.spectra)
        EXPECT_EQ(spectrum.size(), 1024u);
    EXPECT_EQ(analyzer.writePosition, 256);
    // The gain is recomputed for the new size: 2 / cot(π/1024).
    EXPECT_NEAR(analyzer.inputGain * (1.0f / std::tan((float) std::numbers::pi / 1024.0f)), 2.0f, 1.0e-4f);

    Channels firstFrame;
    analyzer.onFrame = [&](STFTAnalyzer<float>::Spectra*) {
        framePushes.push_back(push);
        if (firstFrame.empty())
            firstFrame = analyzer.frames;
    };
    for (push = 0; push < 1000; ++push)
        pushConstant(analyzer, 1.0f, 1);

    // Priming starts over: with hop 256, frames come at pushes 256, 512 and 768 of the 1000.
    EXPECT_EQ(framePushes, (std::vector<int> { 256, 512, 768 }));
    for (const auto& frame : firstFrame)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(frame[(size_t) i], i < 256 ? 0.0f : analyzer.inputGain) << i;

    // At overlap 0 there is nothing to prime, so writing starts at 0; one channel shrinks frames
    // and sampleFrame to one.
    analyzer.prepare(512, 0.0f, 1);
    EXPECT_EQ(analyzer.frames.size(), 1u);
    EXPECT_EQ(analyzer.sampleFrame.size(), 1u);
    EXPECT_EQ(analyzer.writePosition, 0);
}

//==============================================================================
// Writes frame w (counting from 1) as a spectrum whose bin 0 is (w, 0) and bin 1
// is (3w, 4w), so magnitudes identify the frame and the phases are known.
void writeNumberedFrame(CircularSpectralTimestepsBuffer<float>& ring, int frameNumber, int numChannels)
{
    // Eight floats give four interleaved bins. Bin 1 has magnitude 5w and phase atan2(4, 3), and
    // bin 2 stays zero.
    Channels spectra((size_t) numChannels, std::vector<float>(8, 0.0f));
    for (auto& s : spectra)
    {
        s[0] = (float) frameNumber;
        s[2] = 3.0f * (float) frameNumber;
        s[3] = 4.0f * (float) frameNumber;
    }
    ring.pushSpectra(spectra);
}

TEST(CircularSpectralTimestepsBuffer, RowsCycleAndHoldTheLatestFramesNewestFirst)
{
    for (int rows : { 1, 3, 10 })
    {
        SCOPED_TRACE(rows);
        const int numChannels = 2;
        CircularSpectralTimestepsBuffer<float> ring(rows, numChannels);
        ring.setNumBins(3);
        EXPECT_EQ(ring.writeIndex, 0);

        // Twice around the ring plus one, so every row is overwritten at least twice.
        for (int written = 1; written <= 2 * rows + 1; ++written)
        {
            writeNumberedFrame(ring, written, numChannels);
            // Frame 1 ends up in row 1, so each push advances writeIndex and writes there;
            // writeIndex names the newest row.
            EXPECT_EQ(ring.writeIndex, written % rows);

            for (int age = 0; age < rows; ++age)
            {
                // rowIndex(age) is writeIndex − age wrapped, with age 0 the newest. Rows not yet
                // written read as zeros (frame ≤ 0).
                const int row = ring.rowIndex(age);
                ASSERT_TRUE(row >= 0 && row < rows);
                const int frame = written - age;

                for (const auto& step : ring.timesteps[(size_t) row])
                {
                    EXPECT_FLOAT_EQ(step.magnitudes[0], (float) std::max(frame, 0));
                    EXPECT_FLOAT_EQ(step.magnitudes[1], 5.0f * (float) std::max(frame, 0));
                    EXPECT_FLOAT_EQ(step.phases[1], frame > 0 ? std::atan2(4.0f, 3.0f) : 0.0f);
                    EXPECT_EQ(step.magnitudes[2], 0.0f);
                }
            }
        }
    }

    CircularSpectralTimestepsBuffer<float> ring(10, 1);
    for (int written = 0; written < 10; ++written)
        writeNumberedFrame(ring, written + 1, 1);
    EXPECT_EQ(ring.writeIndex, 0);
    // After ten pushes onto ten rows, writeIndex is back at 0 and the oldest frame, age 9, is in
    // row 1.
    EXPECT_EQ(ring.rowIndex(9), 1);
}

TEST(CircularSpectralTimestepsBuffer, SetNumBinsKeepsValuesAndZeroesNewBins)
{
    CircularSpectralTimestepsBuffer<float> ring(2, 3);
    for (const auto& row : ring.timesteps)
        for (const auto& step : row)
            EXPECT_EQ(step.numBins, 0);

    ring.setNumBins(2);
    writeNumberedFrame(ring, 7, 3);
    // Growing from 2 to 4 bins keeps bins 0 and 1 and zeroes the new ones.
    ring.setNumBins(4);

    ASSERT_EQ(ring.timesteps.size(), 2u);
    for (const auto& row : ring.timesteps)
    {
        ASSERT_EQ(row.size(), 3u);
        for (const auto& step : row)
        {
            EXPECT_EQ(step.numBins, 4);
            ASSERT_EQ(step.magnitudes.size(), 4u);
            ASSERT_EQ(step.phases.size(), 4u);
            EXPECT_EQ(step.magnitudes[2], 0.0f);
            EXPECT_EQ(step.magnitudes[3], 0.0f);
        }
    }
    // Frame 7's bin-1 magnitude of 5 × 7 survives in row 1, where the first push wrote it.
    EXPECT_FLOAT_EQ(ring.timesteps[1][2].magnitudes[1], 35.0f);

    // With zero channels the rows exist but are empty, so setNumBins has nothing to resize.
    CircularSpectralTimestepsBuffer<float> noChannels(3, 0);
    noChannels.setNumBins(5);
    EXPECT_EQ(noChannels.timesteps.size(), 3u);
}

//==============================================================================
struct ReconstructionCase
{
    int fftSize;
    // Expected output capacity, 1.5 × fftSize in every case.
    int capacity;
};

class ProcessorReconstruction : public testing::TestWithParam<ReconstructionCase>
{};

TEST_P(ProcessorReconstruction, PrimesAndReturnsTheInputExactlyOneTransformLater)
{
    const auto [fftSize, capacity] = GetParam();
    InspectableProcessor processor;
    processor.prepare(fftSize, 0.5f, 2, 64);

    EXPECT_EQ((int) processor.outputBuffer->frames.size(), capacity);
    // The output starts with fftSize/2 samples ready and the analyzer half a frame in; those first
    // outputs are the zeros checked below.
    EXPECT_EQ(processor.outputBuffer->numAvailable, fftSize / 2);
    EXPECT_EQ(processor.analyzer.writePosition, fftSize / 2);
    EXPECT_EQ(processor.synthesisNormaliser, processor.analyzer.inputGain);

    // 4 × fftSize + 333 samples, so the stream ends partway through a hop.
    const auto input = whiteNoise(2, 4 * fftSize + 333, (unsigned) fftSize);
    const auto output = processInCallsOf(processor, input, 64);

    for (const auto& channel : output)
        for (int t = 0; t < fftSize / 2; ++t)
            ASSERT_EQ(channel[(size_t) t], 0.0f);

    EXPECT_LT(maxDelayedError(input, output, fftSize), 1.0e-5f);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ProcessorReconstruction,
                         testing::Values(ReconstructionCase { 1024, 1536 }, ReconstructionCase { 2048, 3072 },
                                         ReconstructionCase { 4096, 6144 }, ReconstructionCase { 8192, 12288 }));

TEST(STFTProcessor, ImpulseAndStepComeOutOneTransformLaterWithUnityGain)
{
    const int fftSize = 2048;
    const int length = 3 * fftSize;
    Channels impulses(2, std::vector<float>((size_t) length, 0.0f));
    // Impulses in different frames on each channel; each must come out once, fftSize later, with
    // value 1 and zeros everywhere else.
    impulses[0][100] = 1.0f;
    impulses[1][3000] = 1.0f;

    STFTProcessor<float> processor;
    processor.prepare(fftSize, 0.5f, 2, 64);
    const auto output = processInCallsOf(processor, impulses, 64);

    for (int c = 0; c < 2; ++c)
    {
        const int expectedAt = (c == 0 ? 100 : 3000) + fftSize;
        for (int t = 0; t < length; ++t)
            ASSERT_NEAR(output[(size_t) c][(size_t) t], t == expectedAt ? 1.0f : 0.0f, 1.0e-6f)
                << "channel " << c << " t " << t;
    }

    const Channels ones(2, std::vector<float>((size_t) length, 1.0f));
    // Re-prepared on the same object. The step must read exactly 0 through the primed half, near 0
    // until fftSize, and 1 from then on.
    processor.prepare(fftSize, 0.5f, 2, 64);
    const auto step = processInCallsOf(processor, ones, 64);

    for (const auto& channel : step)
    {
        for (int t = 0; t < length; ++t)
        {
            if (t < fftSize / 2)
            {
                ASSERT_EQ(channel[(size_t) t], 0.0f) << t;
            }
            else
            {
                ASSERT_NEAR(channel[(size_t) t], t < fftSize ? 0.0f : 1.0f, 1.0e-5f) << t;
            }
        }
    }
}

TEST(STFTProcessor, AnySplitOfTheInputGivesTheSameStream)
{
    const int fftSize = 2048;
    const auto input = whiteNoise(2, 6 * fftSize + 17, 3);

    STFTProcessor<float> reference;
    reference.prepare(fftSize, 0.5f, 2, 64);
    const auto expected = processInCallsOf(reference, input, 64);

    // Random call lengths up to 1, 64 or fftSize, including zero-length calls. Bit-exact equality
    // with the 64-sample reference shows the split never changes the result.
    for (int longest : { 1, 64, fftSize })
    {
        SCOPED_TRACE(longest);
        std::mt19937 rng((unsigned) longest);
        std::uniform_int_distribution<int> lengths(0, longest);

        STFTProcessor<float> processor;
        processor.prepare(fftSize, 0.5f, 2, 64);
        EXPECT_EQ(process(processor, input, [&] { return lengths(rng); }), expected);
    }
}

TEST(STFTProcessor, RePrepareStartsAFreshStreamAtTheNewSize)
{
    const auto input = whiteNoise(2, 5000, 11);
    const auto monoInput = Channels { input[0] };

    struct Case
    {
        int firstSize, secondSize, secondChannels;
    };

    for (const auto [firstSize, secondSize, secondChannels] :
         { Case { 2048, 1024, 2 }, Case { 1024, 4096, 2 }, Case { 2048, 2048, 1 } })
    {
        SCOPED_TRACE(testing::Message() << firstSize << " -> " << secondSize << ", " << secondChannels << " channels");
        const auto& signal = secondChannels == 2 ? input : monoInput;

        STFTProcessor<float> fresh;
        fresh.prepare(secondSize, 0.5f, secondChannels, 64);
        const auto expected = processInCallsOf(fresh, signal, 64);

        STFTProcessor<float> reused;
        reused.prepare(firstSize, 0.5f, 2, 64);
        processInCallsOf(reused, whiteNoise(2, 3000, 5), 64);
        // After other audio has run, re-preparing must make the output match a fresh processor bit
        // for bit, so no old size, channel count or history carries over.
        reused.prepare(secondSize, 0.5f, secondChannels, 64);

        EXPECT_EQ(processInCallsOf(reused, signal, 64), expected);
        // The fresh result itself must equal the input delayed by the new size.
        EXPECT_LT(maxDelayedError(signal, expected, secondSize), 1.0e-5f);
    }
}

TEST(STFTProcessor, EmptyCallChangesNothing)
{
    InspectableProcessor processor;
    processor.prepare(1024, 0.5f, 1, 64);
    float sample = 1.0f;
    float* channels[] = { &sample };

    processor.processSamples(channels, 0);

    // A zero-length call leaves the sample and both priming counts untouched.
    EXPECT_EQ(sample, 1.0f);
    EXPECT_EQ(processor.outputBuffer->numAvailable, 512);
    EXPECT_EQ(processor.analyzer.writePosition, 512);
}

struct SilencingProcessor : STFTProcessor<float>
{
    void modifySpectrum() override
    {
        // Zeroes every magnitude of the newest row in each channel, so every output sample must be
        // exactly 0.
        for (auto& step : timesteps->timesteps[(size_t) timesteps->writeIndex])
            std::fill(step.magnitudes.begin(), step.magnitudes.end(), 0.0f);
    }
};

TEST(STFTProcessor, SpectrumModificationShapesTheOutput)
{
    SilencingProcessor processor;
    processor.prepare(1024, 0.5f, 2, 64);
    const auto output = processInCallsOf(processor, whiteNoise(2, 5000, 13), 64);

    for (const auto& channel : output)
        for (float x : channel)
            ASSERT_EQ(x, 0.0f);
}

TEST(STFTProcessor, DelayedTimestepAddsOneHopOfLatency)
{
    const int fftSize = 1024;
    // With these constructor arguments the output lags one more hop, 512 here, so 1536 in all, and
    // the first 1536 samples are near zero.
    STFTProcessor<float> processor(2, 1);
    processor.prepare(fftSize, 0.5f, 1, 64);

    const auto input = whiteNoise(1, 6000, 17);
    const auto output = processInCallsOf(processor, input, 64);

    EXPECT_LT(maxDelayedError(input, output, fftSize + fftSize / 2), 1.0e-5f);
    for (int t = 0; t < fftSize + fftSize / 2; ++t)
        ASSERT_NEAR(output[0][(size_t) t], 0.0f, 1.0e-6f) << t;
}

//==============================================================================
TEST(STFTProcessing, PushingAndProcessingNeverAllocate)
{
    {
        // One explicit new must be counted; otherwise a count of 0 below would prove nothing. The
        // volatile sink keeps the pair from being optimised away.
        static void* volatile sink;
        AllocationCounter::Scope probe;
        sink = ::operator new(16);
        ::operator delete(sink);
        ASSERT_EQ(probe.allocations(), 1) << "the allocation counter is not installed";
    }

    STFTProcessor<float> processor;
    // All preparation, which may allocate, happens before the counting scope opens.
    processor.prepare(2048, 0.5f, 2, 64);

    STFTAnalyzer<float> analyzer;
    int frames = 0;
    analyzer.onFrame = [&frames](STFTAnalyzer<float>::Spectra*) { ++frames; };
    analyzer.prepare(1024, 0.5f, 2);

    CircularSpectralTimestepsBuffer<float> ring(10, 2);
    ring.setNumBins(513);

    auto signal = whiteNoise(2, 64, 19);
    float* channels[] = { signal[0].data(), signal[1].data() };

    // Only this loop is counted: 200 blocks of 64 samples through the processor, the same samples
    // pushed one at a time into the analyzer, and its spectra into the ring.
    AllocationCounter::Scope scope;
    for (int block = 0; block < 200; ++block)
    {
        processor.processSamples(channels, 64);

        for (int i = 0; i < 64; ++i)
        {
            for (size_t c = 0; c < 2; ++c)
                analyzer.sampleFrame[c] = signal[c][(size_t) i];

            analyzer.pushSingleSample(analyzer.sampleFrame.data());
        }

        ring.pushSpectra(analyzer.spectra);
    }

    EXPECT_EQ(scope.allocations(), 0);
    // 12800 pushes at hop 512 give 24 frames, so more than 20 shows that frames really were
    // produced inside the scope.
    EXPECT_GT(frames, 20);
}
} // namespace
