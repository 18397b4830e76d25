#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <utility>
#include <vector>

// The host's opaque state block: magic, length, single-line XML, zero byte.
namespace HostState
{
constexpr juce::uint32 magic = 0x21324356;
// The root's attribute that stamps the state with the writing version.
constexpr const char* versionAttribute = "current_version";

// What the plug-in restores from a state block.
struct Contents
{
    juce::String tag;     // the root element's tag
    juce::String version; // its "current_version", empty when none
    // "id" and "value" of every "PARAM" child that has both, in order.
    std::vector<std::pair<juce::String, juce::String>> values;
};

// Reads a state block. A block that is too short, carries another magic
// number or declares no text yields nothing, and so does text that the
// strict reader of the plug-in's own form refuses (StateXmlReader.h): the
// framework's general XML parser never sees outside input. A declared length
// beyond the block is clipped to the block; the text ends at a zero byte.
// Only texts of printable ASCII are kept: a longer or stranger version stamp
// counts as none, and such an ID or value as absent.
std::optional<Contents> decode(const void* data, int sizeInBytes);

// A parameter value written as text, read locale-independently as the
// framework writes it: the whole trimmed text must be one finite number.
std::optional<float> finiteNumber(const juce::String& text);

// The state to install for the contents: one "PARAM" per parameter of the
// tree's present state, in its order, holding the last value the contents give for
// its ID if that is a finite number (clamped to the parameter's range), else
// the parameter's present value. Nothing else of the contents is kept.
juce::ValueTree restoredState(const Contents& contents, juce::AudioProcessorValueTreeState& tree);
} // namespace HostState
