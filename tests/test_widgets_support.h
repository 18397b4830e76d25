#pragma once

#include "test_ui_support.h"
#include "ui/kit/QuarvelLookandFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace widgettest
{
using uitest::inkBounds;
using uitest::maxAlpha;
using uitest::render;
using uitest::ScopedDefaultLookAndFeel;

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
inline juce::Colour at(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}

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
