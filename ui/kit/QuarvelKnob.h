#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
// The panels' rotary knob: a grey track arc, a cyan gradient value arc while
// enabled, and an editable value text in its middle. A click released without
// dragging opens the value text for editing when pressed on it, else moves the
// value to the angle of the click.
class QuarvelKnob : public Slider
{
public:
    class QuarvelNewKnobLookAndFeel : public LookAndFeel_V4
    {
    public:
        ~QuarvelNewKnobLookAndFeel() override = default;

        void drawButtonBackground(Graphics&, Button&, const Colour& backgroundColour,
                                  bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
        void drawButtonText(Graphics&, TextButton&, bool shouldDrawButtonAsHighlighted,
                            bool shouldDrawButtonAsDown) override;
        void drawRotarySlider(Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                              float rotaryStartAngle, float rotaryEndAngle, Slider&) override;
        Label* createSliderTextBox(Slider&) override;
        Slider::SliderLayout getSliderLayout(Slider&) override;

        // The value text box this look-and-feel made last; the slider owns it.
        Label* valueLabel = nullptr;
    };

    // The flag has no effect.
    explicit QuarvelKnob(bool unused = false);
    ~QuarvelKnob() override;

    // Sets the caption and the value text to the 13-high default font.
    void setFontSize(int unused);

    void mouseUp(const MouseEvent&) override;

    Label label;
    QuarvelNewKnobLookAndFeel knobLookAndFeel;
    std::unique_ptr<AudioProcessorValueTreeState::SliderAttachment> attachment;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuarvelKnob)
};
} // namespace juce
