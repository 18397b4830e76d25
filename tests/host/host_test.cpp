// Loads the built plug-in binaries through the framework's hosting classes,
// as a host application would, and checks what a host sees.

#include "RealHost.h"
#include "test_example_audio.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>

namespace
{
const char* const expectedIDs[] = {
    "bypass",
    "noise_reduction_enabled",
    "compression_enabled",
    "eq_enabled",
    "limiter_enabled",
    "noise_reduction",
    "eq_band1_freq",
    "eq_band2_freq",
    "eq_band3_freq",
    "eq_band1_gain",
    "eq_band2_gain",
    "eq_band3_gain",
    "eq_band1_quality",
    "eq_band2_quality",
    "eq_band3_quality",
    "eq_makeup",
    "eq_static",
    "compressor_ratio",
    "compressor_threshold",
    "compressor_knee",
    "compressor_attack",
    "compressor_release",
    "compressor_static",
    "loudness_gain",
    "loudness_lufs",
    "loudness_static",
};

using realhost::RealHost;
} // namespace

TEST_P(RealHost, DescribesItself)
{
    EXPECT_EQ(description.name, "Orvalis2");
    EXPECT_EQ(description.manufacturerName, "Quarvel");
    EXPECT_FALSE(description.isInstrument);
    EXPECT_EQ(description.numInputChannels, 2);
    EXPECT_EQ(description.numOutputChannels, 2);
    if (GetParam().name == std::string("VST3"))
    {
        EXPECT_EQ(description.version, "2.0.5");
    }
}

TEST_P(RealHost, SeesTheParametersByID)
{
    for (const auto* id : expectedIDs)
        EXPECT_NE(parameterWithID(id), nullptr) << id;
}

TEST_P(RealHost, ReportsLatencyAndPassesAudio)
{
    instance->setPlayConfigDetails(2, 2, sampleRate, blockSize);
    instance->prepareToPlay(sampleRate, blockSize);
    constexpr int latency = 2048;

    // Switch every module off: the chain then only delays.
    for (const auto* id : { "noise_reduction_enabled", "compression_enabled", "eq_enabled", "limiter_enabled" })
        parameterWithID(id)->setValueNotifyingHost(0.0f);

    const auto [input, output] = processSine(latency + 8 * blockSize);
    // Formats report a latency change after processing or asynchronously.
    settle();
    EXPECT_EQ(instance->getLatencySamples(), latency);
    instance->releaseResources();

    double energy = 0.0;
    for (size_t t = static_cast<size_t>(latency); t < output.size(); ++t)
    {
        ASSERT_NEAR(output[t], input[t - static_cast<size_t>(latency)], 1.0e-3) << "sample " << t;
        energy += output[t] * output[t];
    }
    EXPECT_GT(energy, 1.0);
}

// The bypass parameter, as the editor's Bypass or automation sets it,
// bypasses in every format (an LV2 wrapper must not write over it), and the
// output is the input delayed by the reported latency once the fade is over.
TEST_P(RealHost, BypassParameterGivesTheInputDelayedByTheLatency)
{
    instance->setPlayConfigDetails(2, 2, sampleRate, blockSize);
    instance->prepareToPlay(sampleRate, blockSize);
    constexpr int latency = 2048;
    parameterWithID("bypass")->setValueNotifyingHost(1.0f);
    settle();

    const auto [input, output] = processSine(latency + 8 * blockSize);
    settle();
    EXPECT_GT(parameterWithID("bypass")->getValue(), 0.5f);
    instance->releaseResources();

    for (size_t t = static_cast<size_t>(latency + 2 * blockSize); t < output.size(); ++t)
        ASSERT_EQ(output[t], input[t - static_cast<size_t>(latency)]) << "sample " << t;
}

TEST_P(RealHost, StateRoundTripThroughTheHostAPI)
{
    auto* amount = parameterWithID("noise_reduction");
    auto* threshold = parameterWithID("compressor_threshold");
    ASSERT_NE(amount, nullptr);
    ASSERT_NE(threshold, nullptr);
    auto setBoth = [&](float amountValue, float thresholdValue) {
        amount->setValueNotifyingHost(amountValue);
        threshold->setValueNotifyingHost(thresholdValue);
        settle(); // some formats hand parameter changes over while processing
    };
    auto saved = [&] {
        juce::MemoryBlock block;
        instance->getStateInformation(block);
        return block;
    };

    setBoth(0.62f, 0.25f); // 31 dB, -60 dB
    const auto state = saved();
    ASSERT_GT(state.getSize(), 0u);

    setBoth(0.0f, 1.0f);
    EXPECT_NE(saved(), state);
    instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    settle();
    EXPECT_NEAR(amount->getValue(), 0.62f, 1.0e-3f);
    EXPECT_NEAR(threshold->getValue(), 0.25f, 1.0e-3f);
    EXPECT_EQ(saved(), state);
}

namespace
{
// A restored state sounds like a fresh instance with the same state, in each
// format: an instance that has been in use and is then given a state puts out
// the same samples as a fresh instance with that state.
class RestoredStateInHost : public RealHost
{
protected:
    // Sets a parameter by its normalised value, as a host's control does.
    void set(juce::AudioPluginInstance& plugin, const juce::String& id, float normalised)
    {
        for (auto* parameter : plugin.getParameters())
            if (auto* withID = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
                if (withID->getParameterID() == GetParam().hostID(id))
                    parameter->setValueNotifyingHost(normalised);
    }

    static juce::MemoryBlock save(juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock state;
        plugin.getStateInformation(state);
        return state;
    }

    static void restore(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& state)
    {
        plugin.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }

    // The example recording's first seconds on both channels, after the
    // given stretch of digital silence, in blocks; returns the left channel.
    static std::vector<float> play(juce::AudioPluginInstance& plugin, double seconds, double silenceSeconds = 0.0)
    {
        static const auto example = example_audio::read().samples;
        const int silence = static_cast<int>(silenceSeconds * sampleRate);
        const int length = std::min(example.getNumSamples(), static_cast<int>(seconds * sampleRate));
        juce::AudioBuffer<float> signal(2, silence + length);
        signal.clear();
        for (int channel = 0; channel < 2; ++channel)
            signal.copyFrom(channel, silence, example, 0, 0, length);

        std::vector<float> output;
        juce::AudioBuffer<float> block(2, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < signal.getNumSamples(); start += blockSize)
        {
            const int n = std::min(blockSize, signal.getNumSamples() - start);
            block.clear();
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom(channel, 0, signal, channel, start, n);
            plugin.processBlock(block, midi);
            output.insert(output.end(), block.getReadPointer(0), block.getReadPointer(0) + n);
        }
        return output;
    }

    // Hands parameter changes over (some formats do so while processing) and
    // lets the plug-in report its own.
    static void deliver(juce::AudioPluginInstance& plugin)
    {
        juce::AudioBuffer<float> block(2, blockSize);
        block.clear();
        juce::MidiBuffer midi;
        plugin.processBlock(block, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }

    // A prepared instance whose estimators all ran in automatic mode over the
    // example's first seconds and were then frozen.
    std::unique_ptr<juce::AudioPluginInstance> frozenAfter(double seconds)
    {
        auto plugin = createInstance();
        plugin->prepareToPlay(sampleRate, blockSize);
        set(*plugin, "loudness_static", 0.0f);
        play(*plugin, seconds);
        for (const auto* id : { "eq_static", "compressor_static", "loudness_static" })
            set(*plugin, id, 1.0f);
        deliver(*plugin);
        return plugin;
    }

    // An instance in use: frozen after a stretch in automatic mode, then the
    // equaliser's bands moved and the compressor set by hand, audio through
    // every module.
    std::unique_ptr<juce::AudioPluginInstance> usedInstance()
    {
        auto plugin = frozenAfter(2.0);
        set(*plugin, "eq_band1_gain", 0.765f); // the factors 0.3, 1.7, 0.5 of -15 .. 5
        set(*plugin, "eq_band2_gain", 0.835f);
        set(*plugin, "eq_band3_gain", 0.775f);
        set(*plugin, "compressor_threshold", 0.5f); // -40 dB
        set(*plugin, "compressor_ratio", 0.6f);     // 4
        play(*plugin, 2.0);
        return plugin;
    }

    // A fresh instance given the state, then prepared, as a host opens a
    // project.
    std::unique_ptr<juce::AudioPluginInstance> freshInstanceWith(const juce::MemoryBlock& state)
    {
        auto plugin = createInstance();
        restore(*plugin, state);
        plugin->prepareToPlay(sampleRate, blockSize);
        return plugin;
    }

    // The fresh instance and a used one given the state play the same: a
    // tenth of a second of digital silence, then speech.
    void expectAUsedInstanceGivenTheStateToSoundLike(juce::AudioPluginInstance& fresh, const juce::MemoryBlock& state)
    {
        auto used = usedInstance();
        restore(*used, state);
        expectSameOutput(play(fresh, 4.0, 0.1), play(*used, 4.0, 0.1));
    }

    static void expectSameOutput(const std::vector<float>& fresh, const std::vector<float>& restored)
    {
        ASSERT_EQ(fresh.size(), restored.size());
        size_t firstDifference = fresh.size();
        float largest = 0.0f;
        double freshEnergy = 0.0, restoredEnergy = 0.0;
        for (size_t i = 0; i < fresh.size(); ++i)
        {
            if (fresh[i] != restored[i])
                firstDifference = std::min(firstDifference, i);
            largest = std::max(largest, std::abs(fresh[i] - restored[i]));
            freshEnergy += static_cast<double>(fresh[i]) * fresh[i];
            restoredEnergy += static_cast<double>(restored[i]) * restored[i];
        }
        EXPECT_EQ(firstDifference, fresh.size())
            << "first difference at sample " << firstDifference << ", largest " << largest << ", level difference "
            << 10.0 * std::log10(restoredEnergy / freshEnergy) << " dB";
    }
};
} // namespace

TEST_P(RestoredStateInHost, AUsedInstanceGivenTheDefaultStateSoundsLikeAFreshInstance)
{
    auto fresh = createInstance();
    fresh->prepareToPlay(sampleRate, blockSize);
    expectAUsedInstanceGivenTheStateToSoundLike(*fresh, save(*fresh));
}

TEST_P(RestoredStateInHost, AStateWithHandSetBandsSoundsTheSameInAFreshAndAUsedInstance)
{
    auto source = createInstance();
    source->prepareToPlay(sampleRate, blockSize);
    set(*source, "eq_static", 1.0f);
    deliver(*source);
    set(*source, "eq_band1_gain", 0.7665f); // 0.33, the factors of -15 .. 5
    set(*source, "eq_band2_gain", 0.81f);   // 1.2
    set(*source, "eq_band2_freq", 0.2963f); // 1100 Hz of 300 .. 3000
    set(*source, "eq_makeup", 0.25f);       // 3 dB
    deliver(*source);
    const auto state = save(*source);
    expectAUsedInstanceGivenTheStateToSoundLike(*freshInstanceWith(state), state);
}

TEST_P(RestoredStateInHost, AStateSavedAfterAFreezeSoundsTheSameInAFreshAndAUsedInstance)
{
    auto source = frozenAfter(6.0);
    const auto state = save(*source);
    expectAUsedInstanceGivenTheStateToSoundLike(*freshInstanceWith(state), state);
}

INSTANTIATE_TEST_SUITE_P(Formats, RestoredStateInHost, testing::ValuesIn(realhost::formats()),
                         [](const auto& info) { return std::string(info.param.name); });

// LV2 hosts show the maintainer's homepage and mail address from the
// bundle's description; empty ones resolve to the description file itself.
TEST(LV2Bundle, NamesItsMakersHomepageAndMailAddress)
{
    const auto description = juce::File(ORVALIS2_LV2_PATH).getChildFile("dsp.ttl").loadFileAsString();
    ASSERT_TRUE(description.contains("doap:maintainer"));
    EXPECT_TRUE(description.contains("foaf:homepage <https://quarvel.example>")) << description;
    EXPECT_TRUE(description.contains("foaf:mbox <mailto:support@quarvel.example>")) << description;
}

INSTANTIATE_TEST_SUITE_P(Formats, RealHost, testing::ValuesIn(realhost::formats()),
                         [](const auto& info) { return std::string(info.param.name); });
