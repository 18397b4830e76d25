/*
 * Tests the noise-reduction stage FilterProcessor, its module NoiseReductionProcessor and the
 * whole plug-in. Stage opens up protected members and builds networks through a supplied builder.
 * Its frame method writes magnitudes into the current timestep row and calls modifySpectrum
 * directly, skipping analysis, so a test controls the spectrum the gains are made from. StageRig
 * bundles a parameter tree, a UI context and a stage prepared for 64-sample chunks. The tests
 * cover the path from network output to bin gains, the amount, switch and bypass controls, the
 * silent-frame hold, clearing of network state, stereo gain sharing, the spectrum FIFOs, band
 * features and network rebuilds. They also cover delay at each rate, allocation-free processing
 * and, when a trained model is built in, noise removal on an example recording.
 */
#include "AllocationCounter.h"
#include "noise_reduction/FilterProcessor.h"
#include "noise_reduction/NoiseReductionProcessor.h"
#include "noise_reduction/TCNWeightTexts.h"
#include "plugin/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "test_example_audio.h"
#include "test_nr_support.h"
#include "tests/ParameterTreeHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <random>

using NoiseReduction::FilterProcessor;
using NoiseReduction::TCN;

namespace
{
using Spectrum = std::vector<float>;
using Spectra = std::vector<Spectrum>;
using NetworkBuilder = std::function<std::unique_ptr<TCN>()>;

// The committed seeded model, whatever model the plug-in is built with: its
// outputs depend on the input and on earlier frames.
std::unique_ptr<TCN> testModelNetwork()
{
    // The static builds the weight texts once per process and keeps them alive for every later
    // call; each network is built from views of them.
    static const nr_test::WeightTexts texts(nr_test::testModelTensors());
    const auto views = texts.views();
    return std::make_unique<TCN>(views);
}

// A network whose every output is sigmoid(logit), whatever its input.
NetworkBuilder constantOutput(float logit)
{
    // The builder captures the logit by value. Zeroing the output layer's weights leaves only its
    // constant bias, so every output is sigmoid(logit), for example 0.5 at logit 0, whatever the
    // frame.
    return [logit] {
        auto network = testModelNetwork();
        network->outputLayer.weights[0].setZero();
        network->outputLayer.bias.setConstant(logit);
        return network;
    };
}

// The stage with its frame step opened up: a test hands it the magnitudes of a
// frame, as analysis would leave them, and reads back what it made of them.
class Stage : public FilterProcessor
{
public:
    Stage(NoiseReductionUIContext& record, NetworkBuilder builderToUse)
        : FilterProcessor(record),
          builder(std::move(builderToUse))
    {
    }

    using FilterProcessor::binGains;
    using FilterProcessor::gainExponent;
    using FilterProcessor::silentFrameCount;

    // One magnitude spectrum is needed per channel of the row. They replace the current row's
    // magnitudes, modifySpectrum applies the stage's gains to them in place, and the row is copied
    // back out per channel.
    Spectra frame(const Spectra& magnitudes)
    {
        auto& row = timesteps->timesteps[static_cast<size_t>(timesteps->writeIndex)];
        for (size_t c = 0; c < row.size(); ++c)
            row[c].magnitudes = magnitudes[c];
        modifySpectrum();
        Spectra result;
        for (const auto& channel : row)
            result.push_back(channel.magnitudes);
        return result;
    }

    // builds counts calls to buildNetwork. previousNetworkAliveDuringBuild records whether the old
    // network still existed at the latest call.
    int builds = 0;
    bool previousNetworkAliveDuringBuild = false;

protected:
    std::unique_ptr<TCN> buildNetwork() override
    {
        ++builds;
        // The pointer is read before the builder runs, so it shows the state at the moment a
        // rebuild was requested.
        previousNetworkAliveDuringBuild = network != nullptr;
        return builder();
    }

private:
    NetworkBuilder builder;
};

// Returning the context lets the StageRig initializer attach the tree and hand over the context in
// one expression. The members are declared host, context, stage, so both exist before the stage is
// constructed.
NoiseReductionUIContext& attach(NoiseReductionUIContext& context, juce::AudioProcessorValueTreeState& tree)
{
    context.valueTreeState = &tree;
    return context;
}

// A stage over its own parameter tree and record, prepared for 64-sample chunks.
struct StageRig
{
    ParameterTreeHost host;
    NoiseReductionUIContext context;
    Stage stage;
    int bins;
    int channels;

    explicit StageRig(NetworkBuilder builder = testModelNetwork, int numChannels = 1, int fftSize = 2048)
        : stage(attach(context, host.tree), std::move(builder)),
          bins(fftSize / 2 + 1),
          channels(numChannels)
    {
        stage.prepare(fftSize, 0.5f, channels, 64);
    }

    // The same spectrum goes to every channel.
    Spectra frame(const Spectrum& mono) { return stage.frame(Spectra(static_cast<size_t>(channels), mono)); }
    Spectrum constant(float value) const { return Spectrum(static_cast<size_t>(bins), value); }

    Spectrum random(unsigned seed) const
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> magnitude(0.0f, 0.05f);
        Spectrum spectrum(static_cast<size_t>(bins));
        for (auto& m : spectrum)
            m = magnitude(rng);
        return spectrum;
    }

    bool pop(CircularLockFreeSpectrumFIFO& fifo, Spectrum& destination)
    {
        // The destination is prefilled with -1 so that a failed pop leaves it recognisable. The
        // shown spectra are 334 bins long.
        destination.assign(334, -1.0f);
        return fifo.pop(destination.data());
    }
};

// The floors are 10^(-amount / 20): 12 dB gives 0.25119 and 50 dB gives 0.0031623.
constexpr float floorAt12Db = 0.25118864f;
constexpr float floorAt50Db = 0.0031622776f;

// Per bin of a spectrum of ones: the floor in bins 0 to 2, the band gain up to
// bin 333 and above it the square of 15/16 of the band gain.
void expectGains(const Spectrum& output, float bandGain, float floor)
{
    // With ones as input, each output bin is its gain. Above bin 333 the band gain is scaled by
    // 15/16 and squared; at a band gain of 1 that is 225/256 = 0.87890625.
    const float high = (15.0f * bandGain / 16.0f) * (15.0f * bandGain / 16.0f);
    for (size_t k = 0; k < output.size(); ++k)
    {
        const float expected = k < 3 ? floor : (k < 334 ? bandGain : high);
        // The tolerance is relative, so tiny floors are held as tightly as gains near 1.
        ASSERT_NEAR(output[k], expected, 2.0e-5f * expected) << "bin " << k;
    }
}

void expectSame(const Spectrum& a, const Spectrum& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k)
        ASSERT_EQ(a[k], b[k]) << "bin " << k;
}

std::vector<float> noise(int length, unsigned seed, float level = 0.1f)
{
    std::mt19937 rng(seed);
    // level is the standard deviation of the Gaussian samples.
    std::normal_distribution<float> gauss(0.0f, level);
    std::vector<float> signal(static_cast<size_t>(length));
    for (auto& sample : signal)
        sample = gauss(rng);
    return signal;
}
} // namespace

TEST(NrStage, GainExponentComesFromItsControl)
{
    StageRig rig(constantOutput(0.0f));
    EXPECT_FLOAT_EQ(rig.stage.gainExponent, 2.7478018f);
}

// Network output -> gain rule -> exponent -> floor, spread over the bins, with
// the factor above bin 333, at the transform sizes of every rate.
TEST(NrStage, NetworkOutputsBecomeBinGains)
{
    struct Case
    {
        float logit;
        float amount;
        float bandGain;
        float floor;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        { 0.0f, 12.0f, floorAt12Db, floorAt12Db }, // 0.37062 ^ e = 0.065388, lifted to the floor
        { 0.0f, 50.0f, 0.065388f, floorAt50Db },   { 100.0f, 50.0f, 0.99973f, floorAt50Db }, // an output of exactly 1
        { 100.0f, 12.0f, 0.99973f, floorAt12Db },  { -200.0f, 50.0f, floorAt50Db, floorAt50Db }, // exactly 0
        { nan, 50.0f, floorAt50Db, floorAt50Db },
    };
    // The transform sizes span the rates, so the bin-to-band spread and the high-bin factor are
    // checked at each size.
    for (const int fftSize : { 1024, 2048, 8192 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "fft " << fftSize << " logit " << c.logit << " amount " << c.amount);
            StageRig rig(constantOutput(c.logit), 1, fftSize);
            // The amount is set after prepare and must take effect on the very next frame.
            rig.host.set("noise_reduction", c.amount);
            expectGains(rig.frame(rig.constant(1.0f))[0], c.bandGain, c.floor);
        }
    }
}

TEST(NrStage, AmountZeroKeepsTheNetworkBinsAndHoldsTheNetwork)
{
    StageRig rig;
    rig.host.set("noise_reduction", 0.0f);
    const auto input = rig.random(3);
    const auto output = rig.frame(input)[0];
    for (size_t k = 0; k < input.size(); ++k)
        ASSERT_FLOAT_EQ(output[k], k < 334 ? input[k] : input[k] * 0.87890625f) << k;
    EXPECT_EQ(rig.stage.silentFrameCount, 10);
}

TEST(NrStage, SwitchAndBypassDecideWhatIsAppliedAndShown)
{
    struct Case
    {
        float enabled;
        float bypass;
        bool applied;
        bool shown;
    };
    // Bypass stops the gains from being applied but keeps the spectra shown, while a disabled
    // module does neither.
    const Case cases[] = {
        { 1.0f, 0.0f, true, true },
        { 1.0f, 1.0f, false, true },
        { 0.0f, 0.0f, false, false },
        { 0.0f, 1.0f, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "enabled " << c.enabled << " bypass " << c.bypass);
        StageRig rig(constantOutput(0.0f));
        rig.host.set("noise_reduction", 50.0f);
        rig.host.set("noise_reduction_enabled", c.enabled);
        rig.host.set("bypass", c.bypass);
        const auto input = rig.random(5);
        const auto output = rig.frame(input)[0];

        if (c.applied)
            EXPECT_NEAR(output[100], input[100] * 0.065388f, input[100] * 2.0e-5f);
        else
            expectSame(output, input);
        // A disabled module holds its network; a bypassed one keeps running it.
        EXPECT_EQ(rig.stage.silentFrameCount, c.enabled > 0.5f ? 0 : 10);

        Spectrum shownInput, shownOutput;
        // Both FIFOs must have a frame exactly when the module is enabled, whatever the bypass.
        EXPECT_EQ(rig.pop(rig.context.inputSpectrumFifo, shownInput), c.shown);
        EXPECT_EQ(rig.pop(rig.context.outputSpectrumFifo, shownOutput), c.shown);
        if (c.shown)
        {
            // The input FIFO gets the first 334 bins before gains and the output FIFO the same
            // bins after them.
            expectSame(shownInput, Spectrum(input.begin(), input.begin() + 334));
            expectSame(shownOutput, Spectrum(output.begin(), output.begin() + 334));
        }
    }
}

// With a network path gain of 0.065388 and a hold gain of 0.0031623 (amount
// 50 dB), bin 100's gain tells which path a frame took.
TEST(NrStage, SilentFramesHoldTheNetworkAfterACount)
{
    StageRig rig(constantOutput(0.0f));
    rig.host.set("noise_reduction", 50.0f);
    const auto silence = rig.constant(0.0f);
    auto nearSilence = rig.constant(0.0f);
    // In these frames a sum of 0.9e-12 still counts as silent while 1.0e-11 does not, so the
    // silence threshold lies between the two.
    nearSilence[50] = 0.9e-12f; // the sum still counts as silent
    auto quiet = rig.constant(0.0f);
    quiet[50] = 1.0e-11f;

    const auto held = [&](const Spectrum& spectrum) {
        rig.frame(spectrum);
        // At amount 50 the hold path gives 0.0031623 and the network path 0.065388, so a gain
        // under 0.01 marks a held frame.
        return rig.stage.binGains[100] < 0.01f;
    };

    // A freshly constructed stage holds on its first silent frame, but after a reset the count
    // starts from zero, and nine silent or near-silent frames are not enough.
    EXPECT_TRUE(held(silence)) << "the first silent frame after construction";
    rig.stage.reset();
    for (int i = 1; i <= 9; ++i)
        EXPECT_FALSE(held(i % 2 ? silence : nearSilence)) << "silent frame " << i << " after a reset";
    EXPECT_TRUE(held(silence)) << "tenth silent frame";
    EXPECT_TRUE(held(nearSilence)) << "eleventh";
    EXPECT_EQ(rig.stage.silentFrameCount, 10);
    EXPECT_FALSE(held(quiet)) << "sound again";
    // A single frame with sound sets the count back to 0, so another ten silent frames are needed
    // before holding again.
    EXPECT_EQ(rig.stage.silentFrameCount, 0);
    for (int i = 1; i <= 9; ++i)
        EXPECT_FALSE(held(silence)) << "silent frame " << i << " after sound";
    EXPECT_TRUE(held(silence));

    EXPECT_FALSE(held(quiet));
    rig.host.set("noise_reduction", 0.0f);
    // A frame at amount 0 sets the count to 10, as the amount-zero test shows, so silence right
    // after it is held at once.
    rig.frame(quiet);
    rig.host.set("noise_reduction", 50.0f);
    EXPECT_TRUE(held(silence)) << "silence right after an amount of 0";
}

// Holding and resetting both clear the network's memory of earlier frames:
// the next frame gets the gains a fresh stage would give it.
TEST(NrStage, HoldAndResetClearTheNetworkState)
{
    StageRig fresh;
    const auto probe = fresh.random(100);
    // A fresh stage's answer to the probe is the reference both clearings must match exactly.
    const auto expected = fresh.frame(probe)[0];

    const std::pair<const char*, std::function<void(StageRig&)>> clearings[] = {
        { "reset", [](StageRig& rig) { rig.stage.reset(); } },
        { "ten silent frames",
          [](StageRig& rig) {
              for (int i = 0; i < 10; ++i)
                  rig.frame(rig.constant(0.0f));
          } },
    };
    for (const auto& [name, clear] : clearings)
    {
        SCOPED_TRACE(name);
        StageRig rig;
        for (unsigned i = 0; i < 6; ++i)
            rig.frame(rig.random(i));
        // After six random frames the probe's output differs, which shows that state exists for
        // the clearing to remove.
        EXPECT_NE(rig.frame(probe)[0], expected) << "the network remembers earlier frames";
        clear(rig);
        expectSame(rig.frame(probe)[0], expected);
    }
}

TEST(NrStage, StereoChannelsShareTheGainsOfTheirMean)
{
    StageRig mono;
    StageRig stereo(testModelNetwork, 2);
    const auto m = stereo.random(9);
    Spectrum left = m, right = m, mean = m;
    for (size_t k = 0; k < m.size(); ++k)
    {
        // The right channel is three times the left, so the mean is twice the left; both channels
        // must get the mono stage's gain for that mean.
        right[k] = 3.0f * m[k];
        mean[k] = (left[k] + right[k]) / 2.0f;
    }

    const auto monoOut = mono.frame(mean)[0];
    const auto stereoOut = stereo.stage.frame({ left, right });
    for (size_t k = 0; k < m.size(); ++k)
    {
        // Gain per bin is output over input of the mono run. The stereo outputs must be each
        // channel times that same gain.
        const float gain = monoOut[k] / mean[k];
        ASSERT_NEAR(stereoOut[0][k], left[k] * gain, 1.0e-6f * left[k]) << k;
        ASSERT_NEAR(stereoOut[1][k], right[k] * gain, 1.0e-6f * right[k]) << k;
    }

    Spectrum shown;
    ASSERT_TRUE(stereo.pop(stereo.context.inputSpectrumFifo, shown));
    // The input FIFO shows the channel mean, not either channel.
    expectSame(shown, Spectrum(mean.begin(), mean.begin() + 334));
}

TEST(NrStage, AFullSpectrumFifoDropsTheFrame)
{
    StageRig rig;
    const Spectrum frames[] = { rig.random(1), rig.random(2), rig.random(3) };
    const auto firstShown = Spectrum(frames[0].begin(), frames[0].begin() + 334);
    const auto thirdShown = Spectrum(frames[2].begin(), frames[2].begin() + 334);

    rig.frame(frames[0]);
    // Here the FIFO holds a single frame: the second is dropped while the first is unread. After
    // the pop, the third is accepted.
    rig.frame(frames[1]); // the editor has not read the first yet
    Spectrum shown;
    ASSERT_TRUE(rig.pop(rig.context.inputSpectrumFifo, shown));
    expectSame(shown, firstShown);
    EXPECT_FALSE(rig.pop(rig.context.inputSpectrumFifo, shown));

    rig.frame(frames[2]);
    ASSERT_TRUE(rig.pop(rig.context.inputSpectrumFifo, shown));
    expectSame(shown, thirdShown);
}

TEST(NrStage, BandFeaturesFollowTheBandLayout)
{
    using NoiseReduction::computeBandFeatures;
    // A magnitude of e^7 gives (7 + 14) / 14 = 1.5, and a magnitude of 1 gives 14 / 14 = 1, the
    // value every untouched band expects.
    const float e7 = std::exp(7.0f);
    const auto logCompressed = [](float mean) { return (std::log(mean) + 14.0f) / 14.0f; };
    struct Case
    {
        int bin;
        float value;
        int band;
        float feature;
    };
    // Bins below 210 have a band each. Bins 210 to 269 pair into bands 210 to 239 (bin 269 into
    // 239), and bins 270 to 333 group by four into bands 240 to 255, so a single e^7 is averaged
    // with one or three ones.
    const Case cases[] = {
        { 0, e7, 0, 1.5f },
        { 209, e7, 209, 1.5f },
        { 210, e7, 210, logCompressed((e7 + 1.0f) / 2.0f) },
        { 269, e7, 239, logCompressed((e7 + 1.0f) / 2.0f) },
        { 270, e7, 240, logCompressed((e7 + 3.0f) / 4.0f) },
        { 333, e7, 255, logCompressed((e7 + 3.0f) / 4.0f) },
        { 100, 0.0f, 100, 0.0f },
        { 100, std::exp(-15.0f), 100, 0.0f },
        { 100, std::exp(-7.0f), 100, 0.5f },
        { 100, std::numeric_limits<float>::quiet_NaN(), 100, 0.0f },
        { 100, std::numeric_limits<float>::infinity(), 100, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "bin " << c.bin << " value " << c.value);
        std::array<float, 334> magnitudes;
        magnitudes.fill(1.0f);
        magnitudes[static_cast<size_t>(c.bin)] = c.value;
        std::array<float, 256> features;
        computeBandFeatures(magnitudes, features);
        for (int band = 0; band < 256; ++band)
            ASSERT_FLOAT_EQ(features[static_cast<size_t>(band)], band == c.band ? c.feature : 1.0f) << band;
    }
}

TEST(NrStage, EveryPrepareBuildsANewNetworkBeforeDroppingTheOld)
{
    StageRig rig;
    // Construction builds once, with no earlier network.
    EXPECT_EQ(rig.stage.builds, 1);
    EXPECT_FALSE(rig.stage.previousNetworkAliveDuringBuild);
    rig.stage.prepare(4096, 0.5f, 1, 64);
    EXPECT_EQ(rig.stage.builds, 2);
    // A later prepare requests the new network while the old one is still held, so a failed build
    // can leave the old one in place.
    EXPECT_TRUE(rig.stage.previousNetworkAliveDuringBuild);
    EXPECT_TRUE(rig.stage.hasNetwork());
}

// Out of memory while rebuilding: the stage keeps its network, cleared, and
// goes on reducing noise.
TEST(NrStage, AFailedRebuildKeepsThePreviousNetwork)
{
    StageRig fresh;
    const auto probe = fresh.random(100);
    const auto expected = fresh.frame(probe)[0];

    int builds = 0;
    // The builder throws bad_alloc from its second call on, so only the prepare inside the test
    // fails.
    StageRig rig([&builds]() -> std::unique_ptr<TCN> {
        if (++builds > 1)
            throw std::bad_alloc();
        return testModelNetwork();
    });
    for (unsigned i = 0; i < 6; ++i)
        rig.frame(rig.random(i));

    EXPECT_NO_THROW(rig.stage.prepare(2048, 0.5f, 1, 64));
    EXPECT_TRUE(rig.stage.hasNetwork());
    // The kept network must answer like a fresh one, so its state was cleared on the failed
    // rebuild.
    expectSame(rig.frame(probe)[0], expected);
}

// A stage that never got a network passes its input through, delayed, and
// shows nothing.
TEST(NrStage, WithoutANetworkTheStageOnlyDelays)
{
    // The builder always throws, so the stage has no network from the start.
    StageRig rig([]() -> std::unique_ptr<TCN> { throw std::bad_alloc(); });
    rig.host.set("noise_reduction", 50.0f);
    EXPECT_FALSE(rig.stage.hasNetwork());
    rig.stage.reset();

    const auto input = noise(8 * 1024, 4);
    auto output = input;
    for (size_t start = 0; start < output.size(); start += 64)
    {
        float* channel = output.data() + start;
        rig.stage.processSamples(&channel, 64);
    }
    // With 2048-point transforms the output is the input shifted by 2048 samples; earlier samples
    // are not checked.
    for (size_t t = 2048; t < input.size(); ++t)
        ASSERT_NEAR(output[t], input[t - 2048], 1.0e-5f) << t;
    Spectrum shown;
    EXPECT_FALSE(rig.pop(rig.context.inputSpectrumFifo, shown));
}

// Through the module interface: the transform size of each rate is the delay,
// and while the gains are not applied the output is the input delayed by it.
TEST(NrStage, OutputIsTheInputDelayedByTheTransformSize)
{
    const std::pair<double, int> rates[] = {
        { 24000.0, 1024 },
        { 48000.0, 2048 },
        { 96000.0, 4096 },
        { 192000.0, 8192 },
    };
    const std::pair<const char*, float> idleSwitches[] = { { "bypass", 1.0f }, { "noise_reduction_enabled", 0.0f } };
    for (const auto& [rate, fftSize] : rates)
    {
        for (const auto& [id, value] : idleSwitches)
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz, " << id << " " << value);
            ParameterTreeHost host;
            NoiseReductionUIContext context;
            NoiseReductionProcessor processor(attach(context, host.tree));
            // fftSize is 0 until prepare picks a size from the rate.
            EXPECT_EQ(processor.fftSize, 0);
            processor.prepare({ rate, 64, 2 });
            // The switch is set after prepare, so the delay checked is that of the transform size
            // the rate selected.
            host.set(id, value);
            EXPECT_EQ(processor.fftSize, fftSize);
            EXPECT_EQ(context.fftSize.load(), static_cast<float>(fftSize));
            EXPECT_EQ(context.sampleRate.load(), static_cast<float>(rate));

            const auto left = noise(3 * fftSize, 1);
            const auto right = noise(3 * fftSize, 2);
            juce::AudioBuffer<float> buffer(2, 3 * fftSize);
            buffer.copyFrom(0, 0, left.data(), 3 * fftSize);
            buffer.copyFrom(1, 0, right.data(), 3 * fftSize);
            juce::dsp::AudioBlock<float> whole(buffer);
            // A pending reset request must be consumed while processing, which the check after the
            // loop sees as false.
            context.resetRequested = true;
            // Block lengths follow n = n % 64 + 13 from 1: 1, 14, 27, 40, 53, 66, 15, and so on,
            // so block edges never line up with frames.
            for (size_t start = 0, n = 1; start < whole.getNumSamples(); start += n, n = n % 64 + 13)
            {
                auto block = whole.getSubBlock(start, std::min(n, whole.getNumSamples() - start));
                processor.process(juce::dsp::ProcessContextReplacing<float>(block));
            }
            EXPECT_FALSE(context.resetRequested.load());

            // The first half transform must be silent. The second half is left unchecked, and from
            // fftSize on the output equals the input shifted by fftSize.
            for (int t = 0; t < fftSize / 2; ++t)
                ASSERT_EQ(buffer.getSample(0, t), 0.0f) << t;
            for (int t = fftSize; t < 3 * fftSize; ++t)
            {
                ASSERT_NEAR(buffer.getSample(0, t), left[static_cast<size_t>(t - fftSize)], 1.0e-5f) << t;
                ASSERT_NEAR(buffer.getSample(1, t), right[static_cast<size_t>(t - fftSize)], 1.0e-5f) << t;
            }
        }
    }
}

// The whole plug-in with the stage running its network (and holding it through
// a silent stretch, and resetting on request) allocates nothing while processing,
// at every supported rate and with blocks of any length.
TEST(NrStage, PluginProcessingWithTheStageNeverAllocates)
{
    // The sizes cycle from 1 sample up to 1000, the most prepareToPlay was told to expect, so both
    // short and long blocks run.
    const int blockSizes[] = { 1, 7, 63, 64, 65, 333, 1000, 2 };
    for (const double rate : { 24000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE(rate);
        Orvalis2AudioProcessor processor;
        processor.prepareToPlay(rate, 1000);
        // The plug-in reports the transform size as its latency, which sets the signal's length
        // and the silent stretch.
        const int fftSize = processor.getLatencySamples();
        const int length = 24 * fftSize;
        auto signal = noise(length, 8);
        // Twelve transforms of silence, from 6 to 18 transform lengths, are long enough for the
        // stage to hold its network and then pick it up again.
        std::fill(signal.begin() + 6 * fftSize, signal.begin() + 18 * fftSize, 0.0f);

        juce::AudioBuffer<float> buffer(2, 1000);
        juce::MidiBuffer midi;
        AllocationCounter::Scope scope;
        size_t which = 0;
        for (int start = 0; start < length;)
        {
            const int n = std::min(blockSizes[which++ % std::size(blockSizes)], length - start);
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, signal.data() + start, n);
            // The view uses the buffer's own channel pointers with n samples, so building it each
            // block takes no new storage.
            juce::AudioBuffer<float> view(buffer.getArrayOfWritePointers(), 2, n);
            processor.processBlock(view, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_TRUE(std::isfinite(view.getSample(c, i)));
            // A reset is requested once, in the block that crosses 20 transform lengths, so it is
            // handled while allocations are counted.
            if (start < 20 * fftSize && start + n >= 20 * fftSize)
                processor.getUIContext().requestReset();
            start += n;
        }
        EXPECT_EQ(scope.allocations(), 0);
    }
}

namespace
{
bool trainedModelIsBuiltIn()
{
    // Each built-in text is compared with the test model's tensor encoded the same way; any
    // difference means another model is built in.
    const auto texts = NoiseReduction::tcnWeightTexts();
    const auto testModel = nr_test::testModelTensors();
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] != nr_test::encodeBase64(testModel[i]))
            return true;
    return false;
}

double energy(const float* samples, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return sum;
}
} // namespace

// The example recording: a voice with half a second of noise alone at each end.
// Only the noise reduction runs, at the default amount of 12 dB.
TEST(NrStage, TrainedModelRemovesNoiseAndKeepsSpeech)
{
    if (! trainedModelIsBuiltIn())
        GTEST_SKIP() << "the untrained test model is built in";

    const auto example = example_audio::read();
    ASSERT_GT(example.samples.getNumSamples(), 0);
    ASSERT_EQ(example.sampleRate, 48000.0);
    const auto& input = example.samples;
    const int length = input.getNumSamples();

    Orvalis2AudioProcessor processor;
    ASSERT_TRUE(processor.setBusesLayout({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    processor.prepareToPlay(48000.0, 512);
    // The other modules are switched off so that only the noise reduction changes the level.
    for (const auto* id : { "compression_enabled", "eq_enabled", "limiter_enabled" })
    {
        auto* parameter = processor.getParameterTree().getParameter(id);
        parameter->setValueNotifyingHost(0.0f);
    }
    const int latency = processor.getLatencySamples();
    // The buffer is one latency longer than the input, with zeros after it, so the delayed end of
    // the recording still comes out.
    juce::AudioBuffer<float> output(1, length + latency);
    output.clear();
    output.copyFrom(0, 0, input, 0, 0, length);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += 512)
    {
        // Each view starts at its offset in the output buffer, so processing fills the buffer in
        // place.
        juce::AudioBuffer<float> view(output.getArrayOfWritePointers(), 1, start,
                                      std::min(512, output.getNumSamples() - start));
        processor.processBlock(view, midi);
    }

    // The closing noise (past the voice's last word), and the speech between.
    const int noiseStart = length - 19200, noiseLength = 14400;
    const int speechStart = 36000, speechLength = length - 72000;
    const auto changeDb = [&](int start, int count) {
        const double before = energy(input.getReadPointer(0) + start, count);
        // Output energy is read latency samples later than the input it came from, and the ratio
        // is given in dB.
        return 10.0 * std::log10(energy(output.getReadPointer(0) + latency + start, count) / before);
    };
    // Noise alone must drop by more than 6 dB and speech by less than 2 dB.
    EXPECT_LT(changeDb(noiseStart, noiseLength), -6.0) << "noise alone";
    EXPECT_GT(changeDb(speechStart, speechLength), -2.0) << "speech";
}
