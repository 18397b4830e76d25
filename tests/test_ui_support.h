#pragma once

#include "ui/kit/QuarvelLookandFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace uitest
{
// Makes the shared look-and-feel the default for the life of a test, as the
// processor does before it builds an editor.
class ScopedDefaultLookAndFeel
{
public:
    ScopedDefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel(&lookAndFeel.get()); }
    ~ScopedDefaultLookAndFeel() { juce::LookAndFeel::setDefaultLookAndFeel(nullptr); }

    QuarvelLookandFeel& get() { return lookAndFeel.get(); }

private:
    juce::SharedResourcePointer<QuarvelLookandFeel> lookAndFeel;
};

// A transparent ARGB image drawn into by the given function.
inline juce::Image draw(int width, int height, const std::function<void(juce::Graphics&)>& paint)
{
    juce::Image image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g(image);
    paint(g);
    return image;
}

// A snapshot of the component and its children in the software renderer (at
// least one pixel each way, so an empty component gives a transparent pixel).
inline juce::Image render(juce::Component& component)
{
    return draw(juce::jmax(1, component.getWidth()), juce::jmax(1, component.getHeight()),
                [&](juce::Graphics& g) { component.paintEntireComponent(g, false); });
}

// The smallest rectangle holding every pixel whose alpha is above the threshold
// (empty when there is none).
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
} // namespace uitest
