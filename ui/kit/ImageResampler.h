#pragma once

#include <juce_graphics/juce_graphics.h>

// High-quality image resizing with a Lanczos-3 filter that widens with the
// reduction factor, so shrinking does not alias. ARGB, RGB and single-channel
// images keep their format; ARGB pixels are filtered premultiplied, as the
// framework stores them, so transparent surroundings do not darken edges.
class ImageResampler
{
public:
    ImageResampler() = delete;

    // A new image of width x height pixels in the source's format; a null image for
    // a null source, an unknown pixel format or a size below one pixel.
    static juce::Image resample(const juce::Image& source, int width, int height);
};
