/*
 * Builds the plug-in's parameter layout. The two constructors forward to JUCE's float and bool
 * parameters, tagging each ID with the shared version hint. Three helpers choose the kind: an
 * automatable plain switch, a non-automatable float on a stepped linear range, or a
 * non-automatable meta switch. createLayout adds them one after another, so the order of its calls
 * is the order the layout holds them.
 */
#include "plugin/Parameters.h"

#include "engine/ParameterIDs.h"

// Label, category and both text conversions travel through the attributes object; the two
// functions are moved into it, not copied.
NonAutomatableParameter::NonAutomatableParameter(const juce::String& parameterID, const juce::String& parameterName,
                                                 juce::NormalisableRange<float> valueRange, float defaultValue,
                                                 const juce::String& unitLabel, Category parameterCategory,
                                                 std::function<juce::String(float, int)> valueToText,
                                                 std::function<float(const juce::String&)> textToValue)
    : juce::AudioParameterFloat(juce::ParameterID { parameterID, Parameters::versionHint }, parameterName, valueRange,
                                defaultValue,
                                juce::AudioParameterFloatAttributes()
                                    .withLabel(unitLabel)
                                    .withCategory(parameterCategory)
                                    .withStringFromValueFunction(std::move(valueToText))
                                    .withValueFromStringFunction(std::move(textToValue)))
{
}

// Same pattern as the float version, minus range and category; the overrides in the header supply
// the non-automatable and meta flags.
NonAutomatableParameterBool::NonAutomatableParameterBool(const juce::String& parameterID,
                                                         const juce::String& parameterName, bool defaultValue,
                                                         const juce::String& unitLabel,
                                                         std::function<juce::String(bool, int)> valueToText,
                                                         std::function<bool(const juce::String&)> textToValue)
    : juce::AudioParameterBool(juce::ParameterID { parameterID, Parameters::versionHint }, parameterName, defaultValue,
                               juce::AudioParameterBoolAttributes()
                                   .withLabel(unitLabel)
                                   .withStringFromValueFunction(std::move(valueToText))
                                   .withValueFromStringFunction(std::move(textToValue)))
{
}

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// No skew is given, so normalised values map linearly and snap to step: for linear(-15, 5, 0.01),
// normalised 0.75 gives -15 + 0.75 × 20 = 0.
juce::NormalisableRange<float> linear(float minimum, float maximum, float step)
{
    return { minimum, maximum, step };
}

// Plain AudioParameterBool, so hosts may automate it; used for bypass and the four module enables.
void addSwitch(Layout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { id, Parameters::versionHint }, name,
                                                          defaultValue));
}

// Takes the constructor's defaults for label, category and text conversions.
void addHandSet(Layout& layout, const char* id, const char* name, float minimum, float maximum, float step,
                float defaultValue)
{
    layout.add(std::make_unique<NonAutomatableParameter>(id, name, linear(minimum, maximum, step), defaultValue));
}

// The resulting parameter reports itself as a meta parameter and not automatable.
void addStaticSwitch(Layout& layout, const char* id, const char* name, bool defaultValue)
{
    layout.add(std::make_unique<NonAutomatableParameterBool>(id, name, defaultValue));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout Parameters::createLayout()
{
    Layout layout;
    addSwitch(layout, ParameterIDs::bypass, "Bypass", false);
    addSwitch(layout, ParameterIDs::noiseReductionEnabled, "Enable Noise Reduction", true);
    addSwitch(layout, ParameterIDs::compressionEnabled, "Enable Compression", true);
    addSwitch(layout, ParameterIDs::eqEnabled, "Enable Equalizer", true);
    addSwitch(layout, ParameterIDs::limiterEnabled, "Enable Loudness Boost", true);
    // The noise reduction amount is the one float built as a plain AudioParameterFloat, so it
    // stays automatable; every other float goes through addHandSet.
    layout.add(
        std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { ParameterIDs::noiseReduction, versionHint },
                                                    "Noise Reduction Amount", linear(0.0f, 50.0f, 1.0f), 12.0f));
    addHandSet(layout, ParameterIDs::eqBand1Freq, "EQ Band1 Frequency", 100.0f, 300.0f, 1.0f, 150.0f);
    addHandSet(layout, ParameterIDs::eqBand2Freq, "EQ Band2 Frequency", 300.0f, 3000.0f, 1.0f, 800.0f);
    addHandSet(layout, ParameterIDs::eqBand3Freq, "EQ Band3 Frequency", 3000.0f, 8000.0f, 1.0f, 6000.0f);
    // Gains run from -15 to +5 dB, so the default 0 sits at normalised 0.75 rather than the
    // middle.
    addHandSet(layout, ParameterIDs::eqBand1Gain, "EQ Band1 Gain", -15.0f, 5.0f, 0.01f, 0.0f);
    addHandSet(layout, ParameterIDs::eqBand2Gain, "EQ Band2 Gain", -15.0f, 5.0f, 0.01f, 0.0f);
    addHandSet(layout, ParameterIDs::eqBand3Gain, "EQ Band3 Gain", -15.0f, 5.0f, 0.01f, 0.0f);
    // Bands 1 and 3 cap Q at 1.0 while band 2 reaches 8.0; the default 0.7 fits every band's
    // range.
    addHandSet(layout, ParameterIDs::eqBand1Quality, "EQ Band1 Q", 0.5f, 1.0f, 0.01f, 0.7f);
    addHandSet(layout, ParameterIDs::eqBand2Quality, "EQ Band2 Q", 0.5f, 8.0f, 0.01f, 0.7f);
    addHandSet(layout, ParameterIDs::eqBand3Quality, "EQ Band3 Q", 0.5f, 1.0f, 0.01f, 0.7f);
    addHandSet(layout, ParameterIDs::eqMakeup, "EQ Make-Up", 0.0f, 12.0f, 0.01f, 0.0f);
    addStaticSwitch(layout, ParameterIDs::eqStatic, "EQ Static Mode", false);
    addHandSet(layout, ParameterIDs::compressorRatio, "Compressor Ratio", 1.0f, 6.0f, 0.01f, 1.0f);
    // Default -15 lies at normalised (−15 + 80) / 80 = 0.8125.
    addHandSet(layout, ParameterIDs::compressorThreshold, "Compressor Threshold", -80.0f, 0.0f, 0.1f, -15.0f);
    addHandSet(layout, ParameterIDs::compressorKnee, "Compressor Knee", 2.0f, 50.0f, 1.0f, 32.0f);
    addHandSet(layout, ParameterIDs::compressorAttack, "Compressor Attack", 1.0f, 500.0f, 0.1f, 20.0f);
    addHandSet(layout, ParameterIDs::compressorRelease, "Compressor Release", 1.0f, 500.0f, 0.1f, 100.0f);
    addStaticSwitch(layout, ParameterIDs::compressorStatic, "Compressor Static Mode", false);
    addHandSet(layout, ParameterIDs::loudnessGain, "Loudness Boost Gain", -30.0f, 30.0f, 0.1f, 0.0f);
    addHandSet(layout, ParameterIDs::loudnessLufs, "Loudness Boost Target LUFS", -30.0f, -12.0f, 0.1f, -18.0f);
    // Unlike the other two static switches, this one starts on.
    addStaticSwitch(layout, ParameterIDs::loudnessStatic, "Loudness Boost Static Mode", true);
    return layout;
}
