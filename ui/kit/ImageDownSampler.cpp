/*
 * Shrinks images to the screen-pixel size of a rectangle in steps. downsample multiplies the
 * rectangle by the clamped pixel scale of its component, and rescaleSteps plans a chain of
 * halvings ending at that size. Each step is then applied with the framework's medium-quality
 * rescale to a private copy of the source.
 */
#include "ui/kit/ImageDownSampler.h"

#include "ui/kit/PixelScale.h"

float ImageDownSampler::clampedPixelScale(const juce::Component* component)
{
    // A raw scale of 0.5 becomes 1 and one of 6 becomes 4.
    return juce::jlimit(1.0f, 4.0f, PixelScale::forComponent(component));
}

std::vector<juce::Point<int>> ImageDownSampler::rescaleSteps(juce::Point<int> sourceSize, juce::Point<int> targetSize)
{
    std::vector<juce::Point<int>> steps;
    if (targetSize.x < 1 || targetSize.y < 1)
        return steps;

    auto size = sourceSize;

    // Example: 256 x 256 down to 20 x 20 passes 128, 64 and 32 (32 is not above 40) and then 20.
    // When the source is not larger than the target, only the target step remains.
    while (size.x > 2 * targetSize.x || size.y > 2 * targetSize.y)
    {
        size = { juce::jmax(size.x / 2, targetSize.x), juce::jmax(size.y / 2, targetSize.y) };
        steps.push_back(size);
    }

    steps.push_back(targetSize);
    return steps;
}

juce::Image ImageDownSampler::downsample(const juce::Image* source, int width, int height,
                                         const juce::Component* component)
{
    if (source == nullptr || ! source->isValid())
        return {};

    const float scale = clampedPixelScale(component);
    // Truncated: a width of 22 at scale 1.5 gives 33 pixels.
    const int targetWidth = (int) ((float) width * scale);
    const int targetHeight = (int) ((float) height * scale);

    // A button no larger than its padding: nothing to draw, and no empty image.
    if (targetWidth < 1 || targetHeight < 1)
        return {};

    // Copying first means the result never shares the source's pixel data, whatever the rescale
    // steps return.
    auto result = source->createCopy();
    for (const auto size : rescaleSteps({ result.getWidth(), result.getHeight() }, { targetWidth, targetHeight }))
        result = result.rescaled(size.x, size.y, juce::Graphics::mediumResamplingQuality);

    return result;
}
