#pragma once

// The plug-in loaded from its built VST3 and LV2 binaries through the
// framework's hosting classes, as a host application loads it: one test
// fixture per format. ORVALIS2_VST3_BUNDLE and ORVALIS2_LV2_BUNDLE name other
// bundles than the build's.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace realhost
{
struct Format
{
    const char* name;
    std::function<std::unique_ptr<juce::AudioPluginFormat>()> create;
    juce::String fileOrIdentifier;
    juce::File searchFolder;
    // How the format names a parameter of the plug-in to the host.
    std::function<juce::String(const juce::String&)> hostID;
};

inline void PrintTo(const Format& format, std::ostream* out)
{
    *out << format.name;
}

// The bundle the environment variable names (the AddressSanitizer run's
// plug-in), else the build's own.
inline juce::String bundle(const char* variable, const char* built)
{
    const auto* named = std::getenv(variable);
    return named != nullptr && *named != 0 ? juce::String(named) : juce::String(built);
}

inline std::vector<Format> formats()
{
    return {
        // VST3 numbers parameters by the string hash of the ID, top bit cleared.
        { "VST3",
          [] { return std::make_unique<juce::VST3PluginFormat>(); },
          bundle("ORVALIS2_VST3_BUNDLE", ORVALIS2_VST3_PATH),
          {},
          [](const juce::String& id) { return juce::String(id.hashCode() & 0x7fffffff); } },
        { "LV2", [] { return std::make_unique<juce::LV2PluginFormat>(); }, ORVALIS2_LV2_URI,
          juce::File(bundle("ORVALIS2_LV2_BUNDLE", ORVALIS2_LV2_PATH)).getParentDirectory(),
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

        instance = createInstance();
        ASSERT_NE(instance, nullptr);
    }

    // A new instance of the plug-in, as a host makes one for a track.
    std::unique_ptr<juce::AudioPluginInstance> createInstance()
    {
        juce::String error;
        auto created = format->createInstanceFromDescription(description, sampleRate, blockSize, error);
        EXPECT_NE(created, nullptr) << error;
        return created;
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

    // A sine (left) and its inverse (right) through the plug-in in blocks:
    // the left input and output, for at least the given number of samples.
    std::pair<std::vector<float>, std::vector<float>> processSine(int total)
    {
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
        return { input, output };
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
} // namespace realhost
