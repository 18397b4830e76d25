#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

// Command line of the offline renderer:
//   orvalis2-render in.wav out.wav [--set id=value ...] [--block N] [--quiet]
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
};

struct ParsedRenderOptions
{
    std::optional<RenderOptions> options;
    juce::String error;
};

// Parses and checks the arguments (without the program name) against the
// processor's parameters: unknown IDs and values outside a parameter's range
// are refused with a message naming them.
ParsedRenderOptions parseRenderOptions(const juce::StringArray& arguments, juce::AudioProcessorValueTreeState& tree);

juce::String renderUsage();
