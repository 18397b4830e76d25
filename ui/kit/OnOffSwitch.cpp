/*
 * Draws the on/off switch through its own look-and-feel. The nested look-and-feel paints a dark
 * rounded track, an outline and an 18-pixel knob inside a fixed 36 x 18 box centred in the button,
 * and draws no tick box. The look-and-feel is a member of the switch, so the constructor installs
 * it and the destructor removes it.
 */
#include "ui/kit/OnOffSwitch.h"

juce::Rectangle<int> OnOffSwitch::OnOffSwitchButtonLF::switchBox(int width, int height)
{
    // Centred with truncation: a 50 x 25 button places the box at (7, 3).
    return { (int) ((float) (width - 36) / 2.0f), (int) ((float) (height - 18) / 2.0f), 36, 18 };
}

void OnOffSwitch::OnOffSwitchButtonLF::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                                        bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const bool on = button.getToggleState();
    const auto box = switchBox(button.getWidth(), button.getHeight());
    const auto track = box.reduced(1).toFloat();

    g.setColour(juce::Colour(0xFF000000));
    g.fillRoundedRectangle(track, 8.0f);

    const juce::Colour outline = shouldDrawButtonAsDown ? juce::Colour(on ? 0xFF009696 : 0xFF646464)
                                                        : juce::Colour(on ? 0xFF00C8C8 : 0xFF969696);
    g.setColour(outline);
    g.drawRoundedRectangle(track, 8.0f, 2.0f);

    juce::Colour knob(on ? 0xFF00C8C8 : 0xFF969696);
    if (shouldDrawButtonAsHighlighted)
        knob = juce::Colour(on ? 0xFF00FFFF : 0xFFC8C8C8);
    if (shouldDrawButtonAsDown)
        knob = juce::Colour(on ? 0xFF009696 : 0xFF646464);

    // Pressing inverts the knob's side: on and pressed puts it left, off and pressed puts it
    // right.
    const bool knobRight = on != shouldDrawButtonAsDown;
    g.setColour(knob);
    // The 36-pixel box holds two knob widths, so an offset of 0 is the left end and 18 the right.
    g.fillEllipse((float) (box.getX() + (knobRight ? 18 : 0)), (float) box.getY(), 18.0f, 18.0f);
}

void OnOffSwitch::OnOffSwitchButtonLF::drawTickBox(juce::Graphics&, juce::Component&, float, float, float, float, bool,
                                                   bool, bool, bool)
{
}

OnOffSwitch::OnOffSwitch() : juce::ToggleButton(juce::String())
{
    setLookAndFeel(&switchLookAndFeel);
}

OnOffSwitch::~OnOffSwitch()
{
    // Removed before the member look-and-feel is destroyed, so the component is not left pointing
    // at a destroyed object.
    setLookAndFeel(nullptr);
}
