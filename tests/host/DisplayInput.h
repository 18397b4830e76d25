#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// Real input on the X display through its test extension, as a user's mouse
// gives it, and what the display shows. For a host test that drives a plug-in's
// window, which lives in the plug-in's own copy of the framework.
namespace DisplayInput
{
// Whether the display and its test extension are there.
bool isAvailable();

juce::Rectangle<int> screenBounds();

void moveTo(juce::Point<int> screenPosition);
// Moves the pointer to the screen position, gives the window there the
// keyboard focus as a window manager does, and presses the left button.
void press(juce::Point<int> screenPosition);
void release();
void click(juce::Point<int> screenPosition);

// The windows directly on the screen that are shown, bottom to top.
std::vector<unsigned long> shownTopLevelWindows();

juce::Rectangle<int> windowBounds(unsigned long window);
// Moves a window directly on the screen, as a window manager does.
void moveWindow(unsigned long window, juce::Point<int> topLeft);

// The colour the screen shows at the position.
juce::Colour pixelAt(juce::Point<int> screenPosition);
} // namespace DisplayInput
