#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A float parameter that the host offers no automation for.
class NonAutomatableParameter : public juce::AudioParameterFloat
{
public:
    NonAutomatableParameter(const juce::String& parameterID, const juce::String& name,
                            juce::NormalisableRange<float> range, float defaultValue, const juce::String& label = {},
                            Category category = AudioProcessorParameter::genericParameter,
                            std::function<juce::String(float, int)> valueToText = nullptr,
                            std::function<float(const juce::String&)> textToValue = nullptr);
    ~NonAutomatableParameter() override = default;

    bool isAutomatable() const override { return false; }
};

// A switch that the host offers no automation for; turning it on makes its
// module write its estimates into other parameters, hence a meta parameter.
class NonAutomatableParameterBool : public juce::AudioParameterBool
{
public:
    NonAutomatableParameterBool(const juce::String& parameterID, const juce::String& name, bool defaultValue,
                                const juce::String& label = {},
                                std::function<juce::String(bool, int)> valueToText = nullptr,
                                std::function<bool(const juce::String&)> textToValue = nullptr);
    ~NonAutomatableParameterBool() override = default;

    bool isAutomatable() const override { return false; }
    bool isMetaParameter() const override { return true; }
};

namespace Parameters
{
// The 26 host parameters in host order.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// Version hint given to every parameter ID (used by hosts that number
// parameters by version).
constexpr int versionHint = 1;
} // namespace Parameters
