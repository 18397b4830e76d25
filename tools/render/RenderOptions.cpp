#include "RenderOptions.h"

namespace
{
std::optional<float> parseNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.equalsIgnoreCase("on") || trimmed.equalsIgnoreCase("true"))
        return 1.0f;
    if (trimmed.equalsIgnoreCase("off") || trimmed.equalsIgnoreCase("false"))
        return 0.0f;
    if (trimmed.isEmpty())
        return std::nullopt;
    auto cursor = trimmed.getCharPointer();
    const double value = juce::CharacterFunctions::readDoubleValue(cursor);
    if (! cursor.isEmpty() || ! std::isfinite(value))
        return std::nullopt;
    return static_cast<float>(value);
}

juce::String checkSetting(const juce::String& argument, juce::AudioProcessorValueTreeState& tree,
                          RenderOptions::Setting& setting)
{
    const auto id = argument.upToFirstOccurrenceOf("=", false, false).trim();
    if (! argument.contains("=") || id.isEmpty())
        return "expected --set id=value, got \"" + argument + "\"";

    auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(tree.getParameter(id));
    if (parameter == nullptr)
        return "unknown parameter \"" + id + "\"";

    const auto valueText = argument.fromFirstOccurrenceOf("=", false, false);
    const auto value = parseNumber(valueText);
    if (! value)
        return "value \"" + valueText + "\" of " + id + " is not a number";

    const auto& range = parameter->getNormalisableRange();
    if (*value < range.start || *value > range.end)
        return "value " + valueText + " of " + id + " is outside " + juce::String(range.start) + " .. "
               + juce::String(range.end);

    setting = { id, *value };
    return {};
}
} // namespace

juce::String renderUsage()
{
    return "usage: orvalis2-render in.wav out.wav [--set id=value ...] [--block N] [--quiet]";
}

ParsedRenderOptions parseRenderOptions(const juce::StringArray& arguments, juce::AudioProcessorValueTreeState& tree)
{
    RenderOptions options;
    juce::StringArray files;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        if (argument == "--set" || argument == "--block")
        {
            if (i + 1 >= arguments.size())
                return { std::nullopt, argument + " needs a value" };
            const auto& value = arguments[++i];
            if (argument == "--block")
            {
                const auto size = parseNumber(value);
                if (! size || *size < 1.0f || *size > 65536.0f || *size != std::floor(*size))
                    return { std::nullopt, "block size must be a whole number from 1 to 65536" };
                options.blockSize = static_cast<int>(*size);
                continue;
            }
            RenderOptions::Setting setting;
            if (auto error = checkSetting(value, tree, setting); error.isNotEmpty())
                return { std::nullopt, error };
            options.settings.push_back(setting);
        }
        else if (argument == "--quiet")
        {
            options.quiet = true;
        }
        else if (argument.startsWith("--"))
        {
            return { std::nullopt, "unknown option " + argument };
        }
        else
        {
            files.add(argument);
        }
    }

    if (files.size() != 2)
        return { std::nullopt, renderUsage() };

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile(files[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile(files[1]);
    return { options, {} };
}
