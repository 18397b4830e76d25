/*
 * Checks parseRenderOptions, which turns command-line words into render options or an error
 * message. It also checks renderHelp, which prints usage and one row per parameter. Both take the
 * processor's own parameter tree, which supplies the known IDs, ranges, steps and switch
 * parameters that validation and the help rows use. Input and output are the first two plain
 * words, in that order. --set, --block and --help may appear between or after them.
 */
#include "plugin/PluginProcessor.h"
#include "RenderOptions.h"

#include <gtest/gtest.h>

TEST(RenderOptions, AcceptsFilesSettingsAndBlockSize)
{
    Orvalis2AudioProcessor processor;
    // Options may sit between the two files. Settings are kept in command order, and "on" for the
    // switch bypass becomes 1.
    const auto parsed = parseRenderOptions(juce::StringArray { "in.wav", "--set", "noise_reduction=50", "out.wav",
                                                               "--set", "bypass=on", "--block", "128" },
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

TEST(RenderOptions, SwitchesTakeEveryOnOffWord)
{
    Orvalis2AudioProcessor processor;
    const struct
    {
        const char* word;
        float value;
    } cases[] = { { "on", 1.0f }, { "off", 0.0f }, { "true", 1.0f }, { "false", 0.0f }, { "yes", 1.0f },
                  { "no", 0.0f }, { "1", 1.0f },   { "0", 0.0f },    { "YES", 1.0f },   { "Off", 0.0f } };
    for (const auto& c : cases)
    {
        // Words are matched without regard to case, as YES and Off show.
        const auto parsed = parseRenderOptions({ "in.wav", "out.wav", "--set", juce::String("bypass=") + c.word },
                                               processor.getParameterTree());
        ASSERT_TRUE(parsed.options) << c.word << ": " << parsed.error;
        EXPECT_EQ(parsed.options->settings[0].value, c.value) << c.word;
    }
}

TEST(RenderOptions, RefusesWithAClearMessage)
{
    Orvalis2AudioProcessor processor;
    // Each row passes when parsing fails and the message contains its text. The same unknown ID
    // appears twice: the message must name it and also contain noise_reduction_enabled. 51 is a
    // finite value past the range, while 1e309, beyond the largest double, and -inf get the
    // out-of-range wording. nan and on are not numbers for a numeric parameter, and 0.5 is no
    // switch word.
    const struct
    {
        juce::StringArray arguments;
        const char* messagePart;
    } cases[] = {
        { { "in.wav" }, "usage" },
        { { "a.wav", "b.wav", "c.wav" }, "usage" },
        { { "in.wav", "out.wav", "--set", "loudness=3" }, "unknown parameter \"loudness\"" },
        { { "in.wav", "out.wav", "--set", "loudness=3" }, "noise_reduction_enabled" },
        { { "in.wav", "out.wav", "--set", "noise_reduction=51" }, "outside 0 .. 50 dB" },
        { { "in.wav", "out.wav", "--set", "noise_reduction=loud" }, "not a number" },
        { { "in.wav", "out.wav", "--set", "noise_reduction=on" }, "not a number" },
        { { "in.wav", "out.wav", "--set", "noise_reduction=nan" }, "not a number" },
        { { "in.wav", "out.wav", "--set", "noise_reduction=1e309" }, "out of range: 0 .. 50 dB" },
        { { "in.wav", "out.wav", "--set", "noise_reduction=-inf" }, "out of range: 0 .. 50 dB" },
        { { "in.wav", "out.wav", "--set", "bypass=0.5" }, "not a switch value (on/off, true/false, yes/no, 1/0)" },
        { { "in.wav", "out.wav", "--set", "noise_reduction" }, "expected --set id=value" },
        { { "in.wav", "out.wav", "--set" }, "needs a value" },
        { { "in.wav", "out.wav", "--block", "0" }, "block size" },
        { { "in.wav", "out.wav", "--fast" }, "unknown option --fast" },
        { { "in.wav", "out.flac" }, "extension chooses its format, one of .wav" },
        { { "in.wav", "out" }, "extension chooses its format" },
        { { "in.wav", "./in.wav" }, "is the input file" },
    };
    for (const auto& c : cases)
    {
        const auto parsed = parseRenderOptions(c.arguments, processor.getParameterTree());
        EXPECT_FALSE(parsed.options) << c.arguments.joinIntoString(" ");
        EXPECT_TRUE(parsed.error.contains(c.messagePart)) << parsed.error;
    }
}

TEST(RenderOptions, WritesTheFormatsOfTheFrameworkAndNeverOverTheInput)
{
    Orvalis2AudioProcessor processor;
    // TemporaryFile only supplies a unique path; the folder is made here and removed at the end.
    const juce::TemporaryFile folder;
    ASSERT_TRUE(folder.getFile().createDirectory());
    const auto input = folder.getFile().getChildFile("in.wav");
    ASSERT_TRUE(input.replaceWithText("RIFF"));
    const auto link = folder.getFile().getChildFile("link.wav");
    // link.wav is a symbolic link to in.wav: a different path naming the same file.
    ASSERT_TRUE(input.createSymbolicLink(link, true));

    // Extensions are matched without regard to case; .wav, .aiff and .aif are all accepted for the
    // output.
    for (const auto* output : { "out.wav", "OUT.WAV", "out.aiff", "out.aif" })
        EXPECT_TRUE(
            parseRenderOptions({ input.getFullPathName(), folder.getFile().getChildFile(output).getFullPathName() },
                               processor.getParameterTree())
                .options)
            << output;

    const auto throughLink
        = parseRenderOptions({ input.getFullPathName(), link.getFullPathName() }, processor.getParameterTree());
    // Writing through the link would replace the input, so it is refused just like the input's own
    // path.
    EXPECT_FALSE(throughLink.options);
    EXPECT_TRUE(throughLink.error.contains("is the input file")) << throughLink.error;

    // A directory named like a WAV file has an accepted extension but is still refused.
    const auto directory = folder.getFile().getChildFile("folder.wav");
    ASSERT_TRUE(directory.createDirectory());
    const auto ontoDirectory
        = parseRenderOptions({ input.getFullPathName(), directory.getFullPathName() }, processor.getParameterTree());
    EXPECT_FALSE(ontoDirectory.options);
    EXPECT_TRUE(ontoDirectory.error.contains("it is a directory")) << ontoDirectory.error;
    folder.getFile().deleteRecursively();
}

TEST(RenderOptions, HelpListsEveryParameterWithRangeDefaultAndUnit)
{
    Orvalis2AudioProcessor processor;
    // --help with a single file is accepted, although a missing output is otherwise a usage error.
    const auto parsed = parseRenderOptions({ "in.wav", "--help" }, processor.getParameterTree());
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->help);

    const auto help = renderHelp(processor.getParameterTree());
    for (const auto* part : { "usage: orvalis2-render", "--set id=value", "--block N", "--quiet", "--help",
                              "on/off, true/false, yes/no or 1/0", "WAV", "AIFF" })
        EXPECT_TRUE(help.contains(part)) << part;

    // One row per parameter of the processor's own layout: id, range,
    // step, default, unit, name.
    juce::StringArray lines;
    lines.addLines(help);
    // Finds the help row of an ID by two spaces, the ID and a space, so noise_reduction does not
    // match the row of noise_reduction_enabled.
    const auto rowOf = [&lines](const juce::String& id) {
        for (const auto& line : lines)
            if (line.startsWith("  " + id + " "))
                return line;
        return juce::String();
    };
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        const auto id = ranged->getParameterID();
        const auto row = rowOf(id);
        ASSERT_TRUE(row.isNotEmpty()) << id;
        // Every row, switch or not, ends with the name cut to 64 characters.
        EXPECT_TRUE(row.endsWith(ranged->getName(64))) << row;
        // Switch rows show off/on instead of numbers, so only numeric rows are split into columns.
        if (dynamic_cast<juce::AudioParameterBool*>(ranged) != nullptr)
            continue;
        juce::StringArray columns;
        // Columns are ID, minimum, "..", maximum, step, default, unit, then the words of the name,
        // so there are at least 7.
        columns.addTokens(row, " ", "");
        columns.removeEmptyStrings();
        ASSERT_GE(columns.size(), 7) << row;
        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ(columns[1].getFloatValue(), range.start) << row;
        EXPECT_EQ(columns[2], "..") << row;
        EXPECT_FLOAT_EQ(columns[3].getFloatValue(), range.end) << row;
        EXPECT_FLOAT_EQ(columns[4].getFloatValue(), range.interval) << row;
        EXPECT_FLOAT_EQ(columns[5].getFloatValue(), ranged->convertFrom0to1(ranged->getDefaultValue())) << row;
        // describeValue of the minimum must hold a space between the number and its unit.
        EXPECT_TRUE(describeValue(*ranged, range.start).contains(" ")) << id << " has no unit";
    }
    // With spaces removed, a row reads ID, range, step, default, unit and name, e.g.
    // noise_reduction, 0 .. 50, 1, 12, dB. Switch rows read off/on and then their default word.
    const auto row = [&rowOf](const char* id) { return rowOf(id).removeCharacters(" "); };
    EXPECT_EQ(row("noise_reduction"), "noise_reduction0..501"
                                      "12dBNoiseReductionAmount");
    EXPECT_EQ(row("eq_band2_quality"), "eq_band2_quality0.5..80.01"
                                       "0.7QEQBand2Q");
    EXPECT_EQ(row("loudness_static"), "loudness_staticoff/on"
                                      "onLoudnessBoostStaticMode");
    EXPECT_EQ(row("bypass"), "bypassoff/on"
                             "offBypass");
}
