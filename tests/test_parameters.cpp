/*
 * Checks the processor's parameter layout against a fixed table, and how set values land in it.
 * The table is read by position, so row i must describe parameter i of getParameters(); adding or
 * moving a parameter means changing both the expected count and the row at its place. The first
 * test compares each parameter's ID, name, flags, class, range and default in plain units, and
 * checks that the IDs give distinct host numbers. The second sets plain values through the tree's
 * parameters as a host does, then reads back the raw values.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Expected description of one parameter, in plain units. isBool says the parameter must be a
// juce::AudioParameterBool, and for such rows the step is not compared.
struct ParameterRow
{
    const char* id;
    const char* name;
    float minimum, maximum, step, defaultValue;
    bool isBool, automatable, meta;
};

// Host order, IDs, names, ranges, steps and defaults of every parameter.
const ParameterRow parameterTable[] = {
    { "bypass", "Bypass", 0, 1, 1, 0, true, true, false },
    { "noise_reduction_enabled", "Enable Noise Reduction", 0, 1, 1, 1, true, true, false },
    { "compression_enabled", "Enable Compression", 0, 1, 1, 1, true, true, false },
    { "eq_enabled", "Enable Equalizer", 0, 1, 1, 1, true, true, false },
    { "limiter_enabled", "Enable Loudness Boost", 0, 1, 1, 1, true, true, false },
    { "noise_reduction", "Noise Reduction Amount", 0, 50, 1, 12, false, true, false },
    { "eq_band1_freq", "EQ Band1 Frequency", 100, 300, 1, 150, false, false, false },
    { "eq_band2_freq", "EQ Band2 Frequency", 300, 3000, 1, 800, false, false, false },
    { "eq_band3_freq", "EQ Band3 Frequency", 3000, 8000, 1, 6000, false, false, false },
    { "eq_band1_gain", "EQ Band1 Gain", -15, 5, 0.01f, 0, false, false, false },
    { "eq_band2_gain", "EQ Band2 Gain", -15, 5, 0.01f, 0, false, false, false },
    { "eq_band3_gain", "EQ Band3 Gain", -15, 5, 0.01f, 0, false, false, false },
    { "eq_band1_quality", "EQ Band1 Q", 0.5f, 1, 0.01f, 0.7f, false, false, false },
    { "eq_band2_quality", "EQ Band2 Q", 0.5f, 8, 0.01f, 0.7f, false, false, false },
    { "eq_band3_quality", "EQ Band3 Q", 0.5f, 1, 0.01f, 0.7f, false, false, false },
    { "eq_makeup", "EQ Make-Up", 0, 12, 0.01f, 0, false, false, false },
    { "eq_static", "EQ Static Mode", 0, 1, 1, 0, true, false, true },
    { "compressor_ratio", "Compressor Ratio", 1, 6, 0.01f, 1, false, false, false },
    { "compressor_threshold", "Compressor Threshold", -80, 0, 0.1f, -15, false, false, false },
    { "compressor_knee", "Compressor Knee", 2, 50, 1, 32, false, false, false },
    { "compressor_attack", "Compressor Attack", 1, 500, 0.1f, 20, false, false, false },
    { "compressor_release", "Compressor Release", 1, 500, 0.1f, 100, false, false, false },
    { "compressor_static", "Compressor Static Mode", 0, 1, 1, 0, true, false, true },
    { "loudness_gain", "Loudness Boost Gain", -30, 30, 0.1f, 0, false, false, false },
    { "loudness_lufs", "Loudness Boost Target LUFS", -30, -12, 0.1f, -18, false, false, false },
    { "loudness_static", "Loudness Boost Static Mode", 0, 1, 1, 1, true, false, true },
};
} // namespace

TEST(Parameters, TableInHostOrder)
{
    Orvalis2AudioProcessor processor;
    const auto& parameters = processor.getParameters();
    // Stops here on a count mismatch, before the loop indexes past the 26 rows of the table.
    ASSERT_EQ(parameters.size(), 26);

    std::set<juce::int32> hostNumbers;
    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto& row = parameterTable[i];
        SCOPED_TRACE(row.id);
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(parameters[i]);
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getParameterID(), row.id);
        // The limit of 100 characters is longer than any name in the table, so the whole name is
        // compared.
        EXPECT_EQ(parameter->getName(100), row.name);
        EXPECT_EQ(parameter->getLabel(), "");
        EXPECT_EQ(parameter->isAutomatable(), row.automatable);
        EXPECT_EQ(parameter->isMetaParameter(), row.meta);
        EXPECT_EQ(parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ(dynamic_cast<juce::AudioParameterBool*>(parameter) != nullptr, row.isBool);

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, row.minimum);
        EXPECT_FLOAT_EQ(range.end, row.maximum);
        // Only non-switch rows compare the step and require a skew of 1, which is a linear mapping
        // between plain and normalised values.
        if (! row.isBool)
        {
            EXPECT_FLOAT_EQ(range.interval, row.step);
            EXPECT_FLOAT_EQ(range.skew, 1.0f);
        }
        // The default is compared in plain units: for noise_reduction, the normalised default
        // converts back to 12.
        EXPECT_FLOAT_EQ(parameter->convertFrom0to1(parameter->getDefaultValue()), row.defaultValue);
        // On a fresh processor, the raw value held in the tree must already equal that default.
        EXPECT_FLOAT_EQ(processor.getParameterTree().getRawParameterValue(row.id)->load(), row.defaultValue);

        // Hosts number parameters by the string hash of the ID, top bit cleared.
        hostNumbers.insert(parameter->getParameterID().hashCode() & 0x7fffffff);
    }
    // 26 distinct numbers mean that no two IDs collide once the top bit is masked.
    EXPECT_EQ(hostNumbers.size(), 26u);
}

TEST(Parameters, ValuesAreClampedAndSnappedToTheStep)
{
    Orvalis2AudioProcessor processor;
    auto& tree = processor.getParameterTree();
    const struct
    {
        const char* id;
        float set, expected;
    } cases[] = {
        { "noise_reduction", 12.4f, 12.0f },  { "compressor_threshold", -15.04f, -15.0f },
        { "noise_reduction", 80.0f, 50.0f },  { "loudness_lufs", -40.0f, -30.0f },
        { "eq_band2_quality", 7.999f, 8.0f },
    };
    for (const auto& c : cases)
    {
        auto* parameter = tree.getParameter(c.id);
        // The plain value is normalised first, as a host sends it. The raw value read back then
        // shows the clamping and snapping: 80 comes back as 50, and 7.999 on a 0.01 step as 8.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(c.set));
        // The tolerance of 1e-4 absorbs float rounding on the 0.1 and 0.01 steps, which no float
        // holds exactly.
        EXPECT_NEAR(tree.getRawParameterValue(c.id)->load(), c.expected, 1e-4f) << c.id << " <- " << c.set;
    }
}
