#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// How many screen pixels one logical unit of a component covers.
class PixelScale
{
public:
    using DisplayList = juce::Array<juce::Displays::Display>;

    PixelScale() = delete;

    // The framework's global desktop scale; for a component, times its approximate
    // scale factor (transforms of it and its parents) and the scale of the display
    // under its top-left corner. Not clamped.
    static float forComponent(const juce::Component* component);

    // The scale of the display holding the screen point: the first one whose total
    // area contains it, else the one whose centre is nearest (integer distance, the
    // later one on a tie). None when the list is empty.
    static std::optional<double> displayScaleAt(juce::Point<int> screenPoint, const DisplayList& displays);

    // While one exists, forComponent looks displays up in the given list in place of
    // the desktop's (headless runs have no displays). Message thread only.
    class ScopedDisplayList
    {
    public:
        explicit ScopedDisplayList(DisplayList displays);
        ~ScopedDisplayList();

    private:
        DisplayList displays;
        const DisplayList* previous;

        JUCE_DECLARE_NON_COPYABLE(ScopedDisplayList)
    };
};
