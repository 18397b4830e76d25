/*
 * Rasterises vector icons and places them in buttons. render draws a drawable once into an image
 * at its own size. fit works out the centred, proportion-keeping rectangle for such an image
 * inside a button. drawDownSampled shrinks the image through ImageDownSampler to the screen pixels
 * that rectangle covers, then draws it there.
 */
#include "ui/kit/IconImage.h"

#include "ui/kit/ImageDownSampler.h"

#include <cmath>

juce::Image IconImage::render(const juce::Drawable& drawable)
{
    const auto bounds = drawable.getDrawableBounds();
    // Sizes are truncated, so bounds 23.7 wide give a 23-pixel image; bounds under one unit give 0
    // and the null image below.
    const int width = (int) bounds.getWidth();
    const int height = (int) bounds.getHeight();
    if (width < 1 || height < 1)
        return {};

    juce::Image image(juce::Image::ARGB, width, height, true, juce::NativeImageType());
    juce::Graphics g(image);
    // The target rectangle sits at the image's origin with the drawable's own size, so the
    // drawable's offset is mapped onto the image's top-left corner.
    drawable.drawWithin(g, { bounds.getWidth(), bounds.getHeight() }, juce::RectanglePlacement::centred, 1.0f);
    return image;
}

juce::Rectangle<int> IconImage::fit(int buttonWidth, int buttonHeight, float padding, float imageWidth,
                                    float imageHeight)
{
    const float availableWidth = (float) buttonWidth - padding;
    const float availableHeight = (float) buttonHeight - padding;
    if (availableWidth <= 0.0f || availableHeight <= 0.0f || imageWidth < 1.0f || imageHeight < 1.0f)
        return {};

    // One factor, the smaller of the two, keeps proportions. A 40 x 30 button with padding 8
    // leaves 32 x 22; a 64 x 64 image gives k = min(0.5, 0.34375), so a 22 x 22 rectangle at (9,
    // 4).
    const float k = juce::jmin(availableWidth / imageWidth, availableHeight / imageHeight);
    const int drawnWidth = (int) std::lround(imageWidth * k);
    const int drawnHeight = (int) std::lround(imageHeight * k);
    if (drawnWidth < 1 || drawnHeight < 1)
        return {};

    return { (buttonWidth - drawnWidth) / 2, (buttonHeight - drawnHeight) / 2, drawnWidth, drawnHeight };
}

void IconImage::drawDownSampled(juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area,
                                const juce::Component* owner)
{
    if (area.isEmpty())
        return;

    // The area is in the owner's logical units and the down-sampler multiplies it by the owner's
    // pixel scale, so a 22 x 22 area on a scale of 2 gets a 44 x 44 image.
    const auto scaled = ImageDownSampler::downsample(&image, area.getWidth(), area.getHeight(), owner);
    if (! scaled.isValid())
        return;

    // Drawing the larger image into the logical area maps its pixels back onto screen pixels;
    // false keeps the image's own colours rather than filling its alpha with the current colour.
    g.drawImage(scaled, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, scaled.getWidth(),
                scaled.getHeight(), false);
}
