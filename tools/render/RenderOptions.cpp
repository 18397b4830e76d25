/*
 * Parses the renderer's command line and builds its help text from the processor's parameter tree
 * and the registered audio formats. parseRenderOptions reads the arguments once, returning at the
 * first error or at --help; each --set value goes through checkSetting, which tests it against the
 * parameter's type and range, and once exactly two file names are collected, checkFiles checks the
 * output's extension, that it is not a directory and that it is not the input. unitOf, rangeOf,
 * number and describeValue give the same wording to error messages and to the help table. Every
 * problem comes back as text in ParsedRenderOptions with no options.
 */
#include "RenderOptions.h"
#include "engine/ParameterIDs.h"

#include "plugin/HostState.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <sstream>

namespace
{
// Units of the parameters, which carry none themselves (hosts show the bare
// numbers); a parameter missing here is listed without a unit.
juce::String unitOf(const juce::String& id)
{
    // Matching by suffix means any parameter whose ID ends in one of these gets that unit, and the
    // first matching test wins.
    if (id.endsWith("_freq"))
        return "Hz";
    if (id.endsWith("_quality"))
        return "Q";
    if (id.endsWith("_attack") || id.endsWith("_release"))
        return "ms";
    if (id == ParameterIDs::loudnessLufs)
        return "LUFS";
    if (id == ParameterIDs::compressorRatio)
        return ":1";
    if (id == ParameterIDs::noiseReduction || id.endsWith("_gain") || id == ParameterIDs::eqMakeup
        || id == ParameterIDs::compressorThreshold || id == ParameterIDs::compressorKnee)
        return "dB";
    return {};
}

juce::String number(double value)
{
    std::ostringstream text;
    // Six significant digits in general notation hide float noise: a stored 0.1f prints as "0.1"
    // and 20000 as "20000", while very small values switch to exponent form such as "1e-07".
    text << std::setprecision(6) << value;
    return text.str();
}

bool isSwitch(const juce::RangedAudioParameter& parameter)
{
    // Only AudioParameterBool counts as a switch; every other ranged parameter takes a number.
    return dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr;
}

std::optional<float> parseSwitch(const juce::String& text)
{
    // Case and surrounding spaces are ignored, so " ON " is accepted.
    const auto word = text.trim().toLowerCase();
    if (word == "on" || word == "true" || word == "yes" || word == "1")
        return 1.0f;
    if (word == "off" || word == "false" || word == "no" || word == "0")
        return 0.0f;
    return std::nullopt;
}

juce::String rangeOf(const juce::RangedAudioParameter& parameter)
{
    if (isSwitch(parameter))
        return "off/on";
    const auto& range = parameter.getNormalisableRange();
    return number(range.start) + " .. " + number(range.end);
}

juce::String parameterIDs(juce::AudioProcessorValueTreeState& tree)
{
    juce::StringArray ids;
    // Parameters that are not ranged cannot be set with --set, so they are left out of the list.
    for (auto* parameter : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            ids.add(ranged->getParameterID());
    return ids.joinIntoString(", ");
}

// A number too large for any type (1e309), or infinity itself.
bool isInfinite(const juce::String& text)
{
    // readDoubleValue advances the cursor past what it parsed; an empty cursor afterwards means
    // the whole text was one number, so "1e309x" does not count.
    auto cursor = text.trim().getCharPointer();
    const double value = juce::CharacterFunctions::readDoubleValue(cursor);
    return cursor.isEmpty() && std::isinf(value);
}

juce::String checkSetting(const juce::String& argument, juce::AudioProcessorValueTreeState& tree,
                          RenderOptions::Setting& setting)
{
    // The ID is the text before the first "=" and the value everything after it, so "a=b=c" has ID
    // "a" and value "b=c".
    const auto id = argument.upToFirstOccurrenceOf("=", false, false).trim();
    // Both "gain" with no "=" and "=3" with an empty ID land here.
    if (! argument.contains("=") || id.isEmpty())
        return "expected --set id=value, got \"" + argument + "\"";

    // A tree lookup of an unknown ID and a parameter that is not ranged both leave a null pointer
    // here.
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(tree.getParameter(id));
    if (parameter == nullptr)
        return "unknown parameter \"" + id + "\"; the parameters are " + parameterIDs(tree)
               + " (--help shows their ranges)";

    const auto valueText = argument.fromFirstOccurrenceOf("=", false, false);
    if (isSwitch(*parameter))
    {
        const auto value = parseSwitch(valueText);
        if (! value)
            return "value \"" + valueText + "\" of " + id + " is not a switch value (on/off, true/false, yes/no, 1/0)";
        setting = { id, *value };
        return {};
    }

    const auto value = HostState::finiteNumber(valueText);
    const auto& range = parameter->getNormalisableRange();
    // A value finiteNumber refuses is told apart by its text: an infinite one is reported as out
    // of range with the parameter's range, anything else as not a number.
    if (! value && isInfinite(valueText))
        return "value " + valueText + " of " + id + " is out of range: " + rangeOf(*parameter) + " " + unitOf(id);
    if (! value)
        return "value \"" + valueText + "\" of " + id + " is not a number";
    // Both ends of the range are allowed, and the value is stored as given, not snapped to the
    // parameter's step.
    if (*value < range.start || *value > range.end)
        return "value " + valueText + " of " + id + " is outside " + rangeOf(*parameter) + " " + unitOf(id);
    setting = { id, *value };
    return {};
}

// Extensions of every format, each like ".wav", in registration order.
juce::StringArray extensionsOf(juce::AudioFormatManager& formats)
{
    juce::StringArray extensions;
    for (auto* format : formats)
        extensions.addArray(format->getFileExtensions());
    return extensions;
}

juce::String formatList(juce::AudioFormatManager& formats)
{
    juce::StringArray names;
    for (auto* format : formats)
        names.add(format->getFormatName() + " (" + format->getFileExtensions().joinIntoString(", ") + ")");
    return names.joinIntoString(", ");
}

juce::String checkFiles(const RenderOptions& options)
{
    juce::AudioFormatManager formats;
    registerRenderFormats(formats);
    if (formats.findFormatForFileExtension(options.output.getFileExtension()) == nullptr)
        return "cannot write \"" + options.output.getFileName()
               + "\": the output's extension chooses its format, one of " + extensionsOf(formats).joinIntoString(", ");
    if (options.output.isDirectory())
        return "cannot write \"" + options.output.getFullPathName() + "\": it is a directory";

    std::error_code error;
    // Equal paths catch a file that does not exist yet; equivalent() catches links or other
    // spellings of the same file, and its error, for example when the output does not exist, just
    // yields false.
    if (options.input == options.output
        || std::filesystem::equivalent(options.input.getFullPathName().toStdString(),
                                       options.output.getFullPathName().toStdString(), error))
        return "the output \"" + options.output.getFullPathName() + "\" is the input file; choose another name";
    return {};
}
} // namespace

void registerRenderFormats(juce::AudioFormatManager& formats)
{
    // Reading, writing, the help's format list and the extension check all use this one
    // registration, so they agree on the formats.
    formats.registerBasicFormats();
}

juce::String describeValue(const juce::RangedAudioParameter& parameter, float value)
{
    if (isSwitch(parameter))
        return ParameterIDs::isOn(value) ? "on" : "off";
    const auto unit = unitOf(parameter.getParameterID());
    return number(value) + (unit.isEmpty() ? "" : " " + unit);
}

juce::String renderUsage()
{
    return "usage: orvalis2-render in.wav out.wav [--set id=value ...] [--block N] [--quiet]\n"
           "       orvalis2-render --help   (options, file formats and every parameter)";
}

juce::String renderHelp(juce::AudioProcessorValueTreeState& tree)
{
    juce::AudioFormatManager formats;
    registerRenderFormats(formats);

    // The minimum width of 2 fits the "id" header.
    int idWidth = 2;
    for (auto* parameter : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            idWidth = std::max(idWidth, ranged->getParameterID().length());

    juce::String text;
    text << renderUsage() << "\n\n"
         << "Runs the plug-in over an audio file as a host would, in blocks, and writes\n"
         << "the result lined up with the input (the plug-in's latency is removed).\n\n"
         << "Files:\n"
         << "  in.wav          the input: mono or stereo, any sample rate\n"
         << "  out.wav         the output, never the input file itself: the input's rate,\n"
         << "                  channels and bit depth (16 to 32 bits, AIFF to 24), in the\n"
         << "                  format that its extension names; it is replaced only by a\n"
         << "                  complete render\n"
         << "  Formats read and written: " << formatList(formats) << "\n\n"
         << "Options:\n"
         << "  --set id=value  set a parameter before rendering (repeat for more)\n"
         << "  --block N       block size in samples, 1 to 65536 (default 512)\n"
         << "  --quiet         print nothing but errors and warnings\n"
         << "  --help, -h      show this help\n\n"
         << "Parameters (switches take on/off, true/false, yes/no or 1/0):\n";

    // paddedRight only pads, so a field longer than its column shifts the rest of that row to the
    // right.
    const auto row = [idWidth](const juce::String& id, const juce::String& range, const juce::String& step,
                               const juce::String& defaultValue, const juce::String& unit, const juce::String& name) {
        return "  " + id.paddedRight(' ', idWidth) + "  " + range.paddedRight(' ', 12) + " " + step.paddedRight(' ', 5)
               + " " + defaultValue.paddedRight(' ', 7) + " " + unit.paddedRight(' ', 5) + " " + name + "\n";
    };
    text << row("id", "range", "step", "default", "unit", "name");
    for (auto* parameter : tree.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        if (ranged == nullptr)
            continue;
        const auto id = ranged->getParameterID();
        // getDefaultValue is normalised to 0..1, so it is mapped back into the parameter's own
        // range before printing.
        const auto defaultValue = ranged->convertFrom0to1(ranged->getDefaultValue());
        const auto switchParameter = isSwitch(*ranged);
        text << row(id, rangeOf(*ranged), switchParameter ? "" : number(ranged->getNormalisableRange().interval),
                    switchParameter ? describeValue(*ranged, defaultValue) : number(defaultValue),
                    switchParameter ? "" : unitOf(id), ranged->getName(64));
    }
    return text;
}

ParsedRenderOptions parseRenderOptions(const juce::StringArray& arguments, juce::AudioProcessorValueTreeState& tree)
{
    RenderOptions options;
    juce::StringArray files;

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        if (argument == "--help" || argument == "-h")
        {
            // --help ends parsing at once, so later arguments are ignored, but arguments before it
            // are still checked: "--set bad --help" reports the bad setting.
            options.help = true;
            return { options, {} };
        }
        if (argument == "--set" || argument == "--block")
        {
            // An option given as the last argument has no value to take.
            if (i + 1 >= arguments.size())
                return { std::nullopt, argument + " needs a value" };
            // Incrementing i consumes the value, so it is never read as a file or option even if
            // it starts with "-".
            const auto& value = arguments[++i];
            if (argument == "--block")
            {
                const auto size = HostState::finiteNumber(value);
                // The size is parsed as a float, which holds every whole number up to 65536
                // exactly; 512.5 fails the floor test and 0 the lower bound.
                if (! size || *size < 1.0f || *size > 65536.0f || *size != std::floor(*size))
                    return { std::nullopt, "block size must be a whole number from 1 to 65536" };
                options.blockSize = static_cast<int>(*size);
                continue;
            }
            RenderOptions::Setting setting;
            if (auto error = checkSetting(value, tree, setting); error.isNotEmpty())
                return { std::nullopt, error };
            // Settings keep command-line order, and a repeated ID is stored each time.
            options.settings.push_back(setting);
        }
        else if (argument == "--quiet")
        {
            options.quiet = true;
        }
        else if (argument.startsWith("-"))
        {
            // Any other argument starting with "-" is refused, so a file named "-x" has to be
            // given as "./-x".
            return { std::nullopt, "unknown option " + argument + "\n" + renderUsage() };
        }
        else
        {
            files.add(argument);
        }
    }

    // Two names are needed, input first and output second; both counting and any file checks wait
    // until every option has been read.
    if (files.size() != 2)
        return { std::nullopt, "expected an input and an output file, got " + juce::String(files.size())
                                   + (files.size() == 1 ? " file" : " files") + "\n" + renderUsage() };

    // getChildFile keeps an absolute path as it is and resolves a relative one against the working
    // directory.
    options.input = juce::File::getCurrentWorkingDirectory().getChildFile(files[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile(files[1]);
    if (auto error = checkFiles(options); error.isNotEmpty())
        return { std::nullopt, error };
    return { options, {} };
}
