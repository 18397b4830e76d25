#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Turns a large icon image into one with as many pixels as its destination
// rectangle covers on the screen, by successive halving and one final rescale,
// so that one image pixel lands on one screen pixel.
class ImageDownSampler
{
public:
    ImageDownSampler() = delete;

    // A new image for a width x height rectangle of the component (which may be
    // null): trunc(width * s) by trunc(height * s) pixels, s being the component's
    // pixel scale clamped to [1, 4]. Never shares pixel data with the source. A null
    // source, or a target below one pixel, gives a null image.
    static juce::Image downsample(const juce::Image* source, int width, int height, const juce::Component* component);

    // The pixel scale the result is made for.
    static float clampedPixelScale(const juce::Component* component);

    // The sizes the image passes through from sourceSize to targetSize: halvings
    // while a side exceeds twice its target (a side already within that goes to its
    // target), then the target itself. None for a target below one pixel.
    static std::vector<juce::Point<int>> rescaleSteps(juce::Point<int> sourceSize, juce::Point<int> targetSize);
};
