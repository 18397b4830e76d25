#pragma once

#include <juce_graphics/juce_graphics.h>

// One band of the equaliser as the editor sees it.
struct FilterBand
{
    juce::String name;
    juce::Colour colour;
    int type = 0;
    float frequency = 500.0f;
    float quality = 0.707f;
    float gain = 1.0f;
    bool active = true;
};
