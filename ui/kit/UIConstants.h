#pragma once

#include <juce_graphics/juce_graphics.h>

// Colours shared by the editor and its panels.
namespace config
{
// Texts of the module panel frames (dimmed while a module is off or bypassed).
inline const juce::Colour defaultFontColour { 0xFFCCCCCC };
// Frames of the visualizers (darker while disabled).
inline const juce::Colour defaultBorderColour { 0xFFB4B4B4 };
// The editor window's ground.
inline const juce::Colour backgroundColour { 0xFF191919 };
} // namespace config

// Colours of the spectral-correction panel and the knob captions.
namespace AutoEQConfig
{
// Knob captions and the "Automatic Mode" titles; separate from the frame texts.
inline const juce::Colour defaultFontColour { 0xFFCCCCCC };
} // namespace AutoEQConfig
