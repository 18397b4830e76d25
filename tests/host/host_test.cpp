// Loads the built plug-in binaries through the framework's hosting classes,
// as a host application would, and checks what a host sees.

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>

namespace
{
const char* const expectedIDs[] = {
    "bypass", "noise_reduction_enabled", "compression_enabled", "eq_enabled", "limiter_enabled", "noise_reduction",
    "eq_band1_freq", "eq_band2_freq", "eq_band3_freq", "eq_band1_gain", "eq_band2_gain", "eq_band3_gain",
    "eq_band1_quality", "eq_band2_quality", "eq_band3_quality", "eq_makeup", "eq_static", "compressor_ratio",
    "compressor_threshold", "compressor_knee", "compressor_attack", "compressor_release", "compressor_static",
    "loudness_gain", "loudness_lufs", "loudness_static",
};

struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> create;
    juce::String fileOrIdentifier;
    juce::File searchFolder;
    // How the format names a parameter of the plug-in to the host.
    std::function<juce::String(const juce::String&)> hostID;
};

void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

std::vector<Format> formats()
{
    return {
        // VST3 numbers parameters by the string hash of the ID, top bit cleared.
        { "VST3", [] { return std::make_unique<juce::VST3PluginFormat>(); }, ORVALIS2_VST3_PATH, {},
          [](const juce::String& id) { return juce::String(id.hashCode() & 0x7fffffff); } },
        { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); }, ORVALIS2_LV2_URI,
          juce::File(ORVALIS2_LV2_PATH).getParentDirectory(),
          [](const juce::String& id) { return "des:" ORVALIS2_LV2_URI ":" + id; } },
    };
}

class RealHost : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        format = GetParam().create();
        if (GetParam().searchFolder != juce::File())
            format->searchPathsForPlugins(juce::FileSearchPath(GetParam().searchFolder.getFullPathName()), true, false);

        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile(found, GetParam().fileOrIdentifier);
        ASSERT_EQ(found.size(), 1) << "no plug-in in " << GetParam().fileOrIdentifier;
        description = *found[0];

        juce::String error;
        instance = format->createInstanceFromDescription(description, sampleRate, blockSize, error);
        ASSERT_NE(instance, nullptr) << error;
    }

    void TearDown() override
    {
        instance.reset();
        format.reset();
    }

    // Lets the plug-in report changes the way the format carries them: on the
    // message thread, or through its ports after a processing call.
    void settle()
    {
        instance->prepareToPlay(sampleRate, blockSize);
        juce::AudioBuffer<float> buffer(2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        instance->processBlock(buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(200);
    }

    juce::AudioProcessorParameter* parameterWithID(const juce::String& id)
    {
        for (auto* parameter : instance->getParameters())
            if (auto* withID = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter))
                if (withID->getParameterID() == GetParam().hostID(id))
                    return parameter;
        return nullptr;
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;
    std::unique_ptr<juce::AudioPluginFormat> format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};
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

    const int total = latency + 8 * blockSize;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> input, output;
    for (int start = 0; start < total; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const float sample = 0.25f * std::sin(0.05f * static_cast<float>(start + i));
            input.push_back(sample);
            buffer.setSample(0, i, sample);
            buffer.setSample(1, i, -sample);
        }
        instance->processBlock(buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            output.push_back(buffer.getSample(0, i));
    }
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

// LV2 hosts show the maintainer's homepage and mail address from the
// bundle's description; empty ones resolve to the description file itself.
TEST(LV2Bundle, NamesItsMakersHomepageAndMailAddress)
{
    const auto description = juce::File(ORVALIS2_LV2_PATH).getChildFile("dsp.ttl").loadFileAsString();
    ASSERT_TRUE(description.contains("doap:maintainer"));
    EXPECT_TRUE(description.contains("foaf:homepage <https://quarvel.example>")) << description;
    EXPECT_TRUE(description.contains("foaf:mbox <mailto:support@quarvel.example>")) << description;
}

INSTANTIATE_TEST_SUITE_P(Formats, RealHost, testing::ValuesIn(formats()),
                         [](const auto& info) { return std::string(info.param.name); });

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
