#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

// Command line of the offline renderer:
//   orvalis2-render in.wav out.wav [--set id=value ...] [--block N] [--quiet]
//   orvalis2-render --help
struct RenderOptions
{
    struct Setting
    {
        juce::String id;
        float value = 0.0f;
    };

    juce::File input;
    juce::File output;
    std::vector<Setting> settings;
    int blockSize = 512;
    bool quiet = false;
    bool help = false;
};

struct ParsedRenderOptions
{
    std::optional<RenderOptions> options;
    juce::String error;
};

// Parses and checks the arguments (without the program name) against the
// processor's parameters and the formats the renderer reads and writes:
// unknown IDs, values outside a parameter's range, an output file name with
// an extension no format writes, an output that is a directory and an output
// that is the input file are refused with a message naming them. With --help nothing else is checked.
ParsedRenderOptions parseRenderOptions(const juce::StringArray& arguments, juce::AudioProcessorValueTreeState& tree);

// The formats the renderer reads, and writes by the output's extension.
void registerRenderFormats(juce::AudioFormatManager& formats);

// Text of a parameter's value: on/off for switches, else the number.
juce::String describeValue(const juce::RangedAudioParameter& parameter, float value);

juce::String renderUsage();

// Usage, options, file formats and every parameter of the tree with its
// range, default and unit.
juce::String renderHelp(juce::AudioProcessorValueTreeState& tree);
