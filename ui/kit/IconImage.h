#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Helpers of the icon buttons: a vector icon rendered once into a raster image,
// and the rectangle in which a button shows such an image.
class IconImage
{
public:
    IconImage() = delete;

    // The drawable drawn at its own size into a transparent ARGB image whose
    // origin is the drawable's top-left corner. A null image when the drawable's
    // bounds are less than one unit wide or high.
    static juce::Image render(const juce::Drawable& drawable);

    // Where an image of imageWidth x imageHeight is drawn in a buttonWidth x
    // buttonHeight button less padding: proportions kept, size rounded to whole
    // units, centred. Empty when the button or the image leaves nothing to draw.
    static juce::Rectangle<int> fit(int buttonWidth, int buttonHeight, float padding, float imageWidth,
                                    float imageHeight);

    // Draws the image down-sampled for the screen pixels of area (in the owner's
    // units) into area; nothing when the image or the area is empty.
    static void drawDownSampled(juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area,
                                const juce::Component* owner);
};
