/*
 * Implements the rotary knob and its look-and-feel. The look-and-feel draws the arcs and paints
 * buttons with an offset shadow. It also places the value text box as a fixed 50 x 12 box in the
 * knob's centre and remembers that box, so the knob can change its font and open its editor.
 * mouseUp adds to the slider's own handling: after a click without a drag it either edits the
 * value text or turns the click's angle into a proportion of the rotary range.
 */
#include "ui/kit/QuarvelKnob.h"

#include <cmath>

namespace juce
{
namespace
{
Font defaultFont(float height)
{
    return Font(Font::getDefaultSansSerifFontName(), height, Font::plain);
}

PathStrokeType arcStroke()
{
    // Both arcs share this 5-wide, butt-ended stroke, so the value arc covers the track exactly.
    return PathStrokeType(5.0f, PathStrokeType::curved, PathStrokeType::butt);
}
} // namespace

void QuarvelKnob::QuarvelNewKnobLookAndFeel::drawButtonBackground(Graphics& g, Button& button,
                                                                  const Colour& backgroundColour, bool,
                                                                  bool shouldDrawButtonAsDown)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    // The shadow offset is 4 pixels, or less for a smaller button: a 3-high button gets sy = 3.
    const int sx = jmin(w, 4);
    const int sy = jmin(h, 4);
    const int d = shouldDrawButtonAsDown ? 2 : 0;

    g.setColour(Colours::darkgrey.withAlpha((uint8) 0x80));
    g.fillRect(sx, sy, w - sx, h - sy);
    g.setColour(backgroundColour);
    // The face is the shadow's rectangle moved up and left by the offset; pressing moves it 2 back
    // toward the shadow.
    g.fillRect(sx - 4 + d, sy - 4 + d, w - sx, h - sy);
}

void QuarvelKnob::QuarvelNewKnobLookAndFeel::drawButtonText(Graphics& g, TextButton& button, bool,
                                                            bool shouldDrawButtonAsDown)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    const int d = shouldDrawButtonAsDown ? 2 : 0;

    const auto font = getTextButtonFont(button, h);
    g.setFont(font);
    g.setColour(button.findColour(button.getToggleState() ? TextButton::textColourOnId : TextButton::textColourOffId)
                    .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));

    // The vertical indent is 30% of the height, capped at 4: a 10-high button gets 3, a 20-high
    // one 4.
    const int indent = jmin(4, roundToInt((float) h * 0.3f));
    const int corner = jmin(w, h) / 2;
    const int fontPart = roundToInt(font.getHeight() * 0.6f);
    // Each side margin is the smaller of 60% of the font height and 2 plus half the corner size, a
    // quarter when that side is connected.
    const int left = jmin(fontPart, 2 + corner / (button.isConnectedOnLeft() ? 4 : 2));
    const int right = jmin(fontPart, 2 + corner / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = w - left - right;

    if (textWidth > 0)
        g.drawFittedText(button.getButtonText(), left + d, indent + d, textWidth, h - 2 * indent - 4,
                         Justification::centred, 2);
}

void QuarvelKnob::QuarvelNewKnobLookAndFeel::drawRotarySlider(Graphics& g, int x, int y, int width, int height,
                                                              float sliderPosProportional, float rotaryStartAngle,
                                                              float rotaryEndAngle, Slider& slider)
{
    int excess = 0;
    // A value font taller than 12 lowers the arc's bounds by the difference, so a 13-high font
    // lowers them by 1.
    if (valueLabel != nullptr)
        excess = jmax(0, (int) (valueLabel->getFont().getHeight() - 12.0f));

    const float left = (float) x + 3.0f;
    const float boundsWidth = jmax(0.0f, jmax(0.0f, (float) (x + width) - left) - 3.0f);
    const float top = (float) (y + excess);
    // The bounds lose 3 on the left, right and bottom and the excess at the top, all clamped at 0.
    // A 60 x 60 knob with excess 1 gets 54 x 56.
    const float boundsHeight = jmax(0.0f, (float) y + jmax(0.0f, (float) height - 3.0f) - top);

    const float cx = left + boundsWidth / 2.0f;
    const float cy = top + boundsHeight / 2.0f;
    // Subtracting half the 5-wide stroke keeps the arc inside the bounds; in the 54 x 56 example
    // the radius is 24.5.
    const double radius = (double) jmin(boundsWidth, boundsHeight) / 2.0 - 2.5;

    // Too small for an arc: draw nothing.
    if (radius <= 0.0)
        return;

    const float r = (float) radius;

    Path track;
    track.addCentredArc(cx, cy, r, r, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour(Colour(0xff464646));
    g.strokePath(track, arcStroke());

    // A disabled knob shows only the track.
    if (! slider.isEnabled())
        return;

    const float valueAngle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    Path value;
    value.addCentredArc(cx, cy, r, r, 0.0f, rotaryStartAngle, valueAngle, true);
    // The gradient runs horizontally, from 5 inside the arc's left edge to 5 inside its right
    // edge.
    g.setGradientFill(ColourGradient(Colour(0xff00bebe), (float) ((double) cx - radius + 5.0), cy, Colour(0xffb4ffff),
                                     (float) ((double) cx + radius - 5.0), cy, false));
    g.strokePath(value, arcStroke());
}

Label* QuarvelKnob::QuarvelNewKnobLookAndFeel::createSliderTextBox(Slider& slider)
{
    auto* box = LookAndFeel_V4::createSliderTextBox(slider);
    // The box passes clicks through to the slider, whose mouseUp opens the editor when the press
    // was on the box.
    box->setInterceptsMouseClicks(false, false);
    box->setBorderSize(BorderSize<int>(0));
    valueLabel = box;
    return box;
}

Slider::SliderLayout QuarvelKnob::QuarvelNewKnobLookAndFeel::getSliderLayout(Slider& slider)
{
    auto layout = LookAndFeel_V2::getSliderLayout(slider);
    const int w = slider.getWidth();
    const int h = slider.getHeight();
    // Only the text box is moved: 50 x 12, centred, so (25, 24) in a 100 x 60 knob.
    layout.textBoxBounds = { (w - 50) / 2, (h - 12) / 2, 50, 12 };
    return layout;
}

QuarvelKnob::QuarvelKnob(bool)
{
    setLookAndFeel(&knobLookAndFeel);

    setSliderStyle(Slider::RotaryVerticalDrag);
    // getSliderLayout replaces the box size given here with its fixed 50 x 12.
    setTextBoxStyle(Slider::TextBoxBelow, false, 1, 1);
    setTextValueSuffix("dB");
    setNumDecimalPlacesToDisplay(1);
    // The alpha byte is zero, so the text box outline does not show.
    setColour(Slider::textBoxOutlineColourId, Colour(0x000f0f0f));

    addAndMakeVisible(label);
    label.setText({}, dontSendNotification);
    // The caption starts empty in a 12-high centred font; setFontSize changes it to 13.
    label.setFont(defaultFont(12.0f));
    label.setJustificationType(Justification::centred);
}

QuarvelKnob::~QuarvelKnob()
{
    setLookAndFeel(nullptr);
    attachment.reset();
}

void QuarvelKnob::setFontSize(int)
{
    label.setFont(defaultFont(13.0f));
    if (knobLookAndFeel.valueLabel != nullptr)
        knobLookAndFeel.valueLabel->setFont(defaultFont(13.0f));
}

void QuarvelKnob::mouseUp(const MouseEvent& e)
{
    // The slider's own mouse-up runs first, for drags and clicks alike.
    Slider::mouseUp(e);

    auto* valueLabel = knobLookAndFeel.valueLabel;
    // Drags are left to the slider; only a click released without dragging is handled below.
    if (valueLabel == nullptr || e.mouseWasDraggedSinceMouseDown())
        return;

    const auto press = e.getMouseDownPosition().roundToInt();
    // The press position and the value box's bounds are both in the knob's coordinates, because
    // the box is the slider's child.
    if (valueLabel->getBounds().contains(press))
    {
        valueLabel->showEditor();
        return;
    }

    const int cx = getWidth() / 2;
    const int cy = getHeight() / 2;
    const float pi = MathConstants<float>::pi;
    // Angle of the press around the centre: directly below gives π, left 1.5π, above 2π and right
    // 2.5π. Angles that come out under π get another 2π, so the result runs clockwise from
    // straight down.
    float theta = std::atan2((float) (cy - press.y), (float) (cx - press.x)) - pi / 2.0f + 2.0f * pi;
    if (theta < pi)
        theta += 2.0f * pi;

    const auto rotary = getRotaryParameters();
    const float q
        = jlimit(0.0f, 1.0f, (theta - rotary.startAngleRadians) / (rotary.endAngleRadians - rotary.startAngleRadians));
    // The proportion goes through the slider's own value mapping, including any skew, and the
    // change is notified asynchronously.
    setValue(proportionOfLengthToValue((double) q), sendNotificationAsync);
}
} // namespace juce
