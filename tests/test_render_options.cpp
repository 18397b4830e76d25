#include "RenderOptions.h"
#include "engine/PluginProcessor.h"

#include <gtest/gtest.h>

TEST(RenderOptions, AcceptsFilesSettingsAndBlockSize)
{
    Orvalis2AudioProcessor processor;
    const auto parsed = parseRenderOptions(
        juce::StringArray { "in.wav", "--set", "noise_reduction=50", "out.wav", "--set", "bypass=on", "--block", "128" },
        processor.getParameterTree());
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->input.getFileName(), "in.wav");
    EXPECT_EQ(parsed.options->output.getFileName(), "out.wav");
    EXPECT_EQ(parsed.options->blockSize, 128);
    ASSERT_EQ(parsed.options->settings.size(), 2u);
    EXPECT_EQ(parsed.options->settings[0].id, "noise_reduction");
    EXPECT_EQ(parsed.options->settings[0].value, 50.0f);
    EXPECT_EQ(parsed.options->settings[1].value, 1.0f);
}

TEST(RenderOptions, RefusesWithAClearMessage)
{
    Orvalis2AudioProcessor processor;
    const struct
    {
        juce::StringArray arguments;
        const char* messagePart;
    } cases[] = {
        { { "in.wav" }, "usage" },
        { { "a.wav", "b.wav", "c.wav" }, "usage" },
        { { "in.wav", "out.wav", "--set", "loudness=3" }, "unknown parameter \"loudness\"" },
        { { "in.wav", "out.wav", "--set", "noise_reduction=51" }, "outside 0 .. 50" },
        { { "in.wav", "out.wav", "--set", "noise_reduction=loud" }, "not a number" },
        { { "in.wav", "out.wav", "--set", "noise_reduction" }, "expected --set id=value" },
        { { "in.wav", "out.wav", "--set" }, "needs a value" },
        { { "in.wav", "out.wav", "--block", "0" }, "block size" },
        { { "in.wav", "out.wav", "--fast" }, "unknown option" },
    };
    for (const auto& c : cases)
    {
        const auto parsed = parseRenderOptions(c.arguments, processor.getParameterTree());
        EXPECT_FALSE(parsed.options) << c.arguments.joinIntoString(" ");
        EXPECT_TRUE(parsed.error.contains(c.messagePart)) << parsed.error;
    }
}
