#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The pill-shaped module switch: a dark rounded track with a coloured outline
// and a round knob at the right end when on, the left end when off; cyan when
// on, grey when off. While pressed the knob already shows the released state.
class OnOffSwitch : public juce::ToggleButton
{
public:
    class OnOffSwitchButtonLF : public juce::LookAndFeel_V3
    {
    public:
        ~OnOffSwitchButtonLF() override = default;

        void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                              bool shouldDrawButtonAsDown) override;
        void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                         bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        // The 36 x 18 box of the switch, centred in a width x height button.
        static juce::Rectangle<int> switchBox(int width, int height);
    };

    OnOffSwitch();
    ~OnOffSwitch() override;

    OnOffSwitchButtonLF switchLookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OnOffSwitch)
};
