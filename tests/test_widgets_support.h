#pragma once

#include "ui/kit/QuarvelLookandFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace widgettest
{
// Makes the shared look-and-feel the default for the life of a test, as the
// processor does before it builds an editor.
class ScopedDefaultLookAndFeel
{
public:
    ScopedDefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel.get()); }
    ~ScopedDefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

private:
    juce::SharedResourcePointer<QuarvelLookandFeel> lookAndFeel;
};

// The component and its children drawn by the software renderer into a
// transparent image of its size.
inline juce::Image render(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()), juce::jmax(1, component.getHeight()),
                      true, juce::SoftwareImageType());
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
    return image;
}

// The smallest rectangle holding every pixel whose alpha is above the threshold.
inline juce::Rectangle<int> inkBounds(const juce::Image& image, int alphaThreshold = 0)
{
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt(x, y).getAlpha() > alphaThreshold)
            {
                left = juce::jmin(left, x);
                right = juce::jmax(right, x);
                top = juce::jmin(top, y);
                bottom = juce::jmax(bottom, y);
            }
    if (right < 0)
        return {};
    return { left, top, right - left + 1, bottom - top + 1 };
}

inline int maxAlpha(const juce::Image& image)
{
    int result = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            result = juce::jmax(result, (int) image.getPixelAt(x, y).getAlpha());
    return result;
}

// A filled square drawable of the given side whose bounds start at (0, 0).
inline std::unique_ptr<juce::Drawable> square(float side, juce::Colour colour)
{
    auto drawable = std::make_unique<juce::DrawablePath>();
    juce::Path path;
    path.addRectangle(0.0f, 0.0f, side, side);
    drawable->setPath(path);
    drawable->setFill(colour);
    return drawable;
}

// The colour at a pixel of a render, unpremultiplied.
inline juce::Colour at(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y); }

// Saves the renders side by side, 4 pixels apart on a dark ground, as
// widget-screenshots/<name>.png next to the test binary, for a person to look at.
inline void saveScreenshot(const juce::String& name, const std::vector<juce::Image>& states)
{
    int width = 4, height = 0;
    for (const auto& image : states)
    {
        width += image.getWidth() + 4;
        height = juce::jmax(height, image.getHeight());
    }

    juce::Image strip(juce::Image::ARGB, width, height + 8, true, juce::SoftwareImageType());
    {
        juce::Graphics g(strip);
        g.fillAll(juce::Colour(0xff191919));
        int x = 4;
        for (const auto& image : states)
        {
            g.drawImageAt(image, x, 4);
            x += image.getWidth() + 4;
        }
    }

    const auto dir = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                         .getParentDirectory()
                         .getChildFile("widget-screenshots");
    dir.createDirectory();
    const auto file = dir.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(strip, out);
}
} // namespace widgettest
