#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The host's opaque state block: magic, length, single-line XML, zero byte.
namespace HostState
{
constexpr juce::uint32 magic = 0x21324356;

// Parses a state block. A block that is too short, carries another magic
// number, declares no text or holds text that does not parse yields null.
// A declared length beyond the block is clipped to the block.
std::unique_ptr<juce::XmlElement> decode(const void* data, int sizeInBytes);

// A restored "PARAM" whose value is not a finite number takes the
// parameter's present value, so it keeps that value through the restore.
void keepPresentValuesForInvalidEntries(juce::XmlElement& state, juce::AudioProcessorValueTreeState& tree);
} // namespace HostState
