#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The plug-in's look-and-feel, shared by every instance of the process.
class QuarvelLookandFeel : public juce::LookAndFeel_V4
{
public:
    QuarvelLookandFeel();
    ~QuarvelLookandFeel() override = default;
};
