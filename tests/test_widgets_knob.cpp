// The rotary knob: value box layout, arc drawing, the release rule (editor on the
// value text, else the value at the clicked angle) and what a hold or a drag does.

#include "test_widgets_support.h"
#include "ui/kit/QuarvelKnob.h"

#include <gtest/gtest.h>

namespace
{
struct KnobFixture : ::testing::Test
{
    // Every test starts with range 0 .. 1, a 60 x 60 knob and font size 13.
    KnobFixture()
    {
        knob.setRange(0.0, 1.0);
        knob.setSize(60, 60);
        knob.setFontSize(13);
    }

    // A release at the given point of a press that was not dragged (or was).
    void click(juce::Point<float> at, bool dragged = false)
    {
        const auto now = juce::Time::getCurrentTime();
        // A release whose mouse-down position and time equal its own, with one click and the
        // dragged flag as given. It goes straight to mouseUp with no mouseDown before it.
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), at, {}, 0.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, &knob, &knob, now, at, now, 1, dragged);
        knob.mouseUp(e);
    }

    // Dereferences the label without a check; the first test asserts it is not null.
    juce::Label& valueBox() { return *knob.knobLookAndFeel.valueLabel; }

    juce::QuarvelKnob knob;
};

} // namespace

TEST_F(KnobFixture, PlacesItsValueBoxInTheMiddleAndItsArcsInsideTheBounds)
{
    ASSERT_NE(knob.knobLookAndFeel.valueLabel, nullptr);
    // The 50 x 12 value box is centred in the 60 x 60 knob: (60 - 50) / 2 = 5 and (60 - 12) / 2 =
    // 24.
    EXPECT_EQ(valueBox().getBounds(), juce::Rectangle<int>(5, 24, 50, 12));
    bool clicks = true, childClicks = true;
    valueBox().getInterceptsMouseClicks(clicks, childClicks);
    // The label takes no clicks, so a release on the text reaches the knob itself.
    EXPECT_FALSE(clicks || childClicks);
    EXPECT_EQ(knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);

    knob.setValue(1.0, juce::dontSendNotification);
    // The value text carries the "dB" suffix.
    EXPECT_EQ(valueBox().getText(), "1.0dB");

    // Bounds (3, 1, 54, 55), centre (30, 28.5), radius 24.5, stroke 5: the arcs
    // reach from x 3 to 57 and up to y 1.5.
    const auto ink = widgettest::inkBounds(widgettest::render(knob), 64);
    EXPECT_EQ(ink.getX(), 3);
    EXPECT_EQ(ink.getRight(), 57);
    EXPECT_EQ(ink.getY(), 1);
}

TEST_F(KnobFixture, DrawsTheValueArcOnlyWhileEnabled)
{
    juce::Component panel;
    panel.setSize(60, 60);
    panel.addAndMakeVisible(knob);
    std::vector<juce::Image> shots;

    // Twelve o'clock on the arc is half way through the range.
    const struct
    {
        double value;
        bool enabled;
        bool cyanAtTop;
    } cases[] = {
        { 1.0, true, true },
        { 0.6, true, true },
        { 0.4, true, false },
        { 1.0, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(juce::String(c.value) + (c.enabled ? " enabled" : " disabled"));
        panel.setEnabled(c.enabled);
        knob.setValue(c.value, juce::dontSendNotification);
        const auto image = widgettest::render(knob);
        const auto top = widgettest::at(image, 30, 4);
        if (c.cyanAtTop)
        {
            EXPECT_GT(top.getGreen(), top.getRed() + 60);
            EXPECT_EQ(top.getGreen(), top.getBlue());
        }
        else
        {
            // Where no value arc covers the top, the grey track 0xff464646 shows.
            EXPECT_EQ(top, juce::Colour(0xff464646));
        }
        shots.push_back(image);
    }
    widgettest::saveScreenshot("QuarvelKnob", shots);
}

TEST_F(KnobFixture, AReleaseWithoutDragMovesTheValueToTheClickedAngle)
{
    const struct
    {
        const char* where;
        float x, y;
        double value;
    } cases[] = {
        { "above the centre", 30, 5, 0.5 },           { "right of the centre", 55, 30, 0.8125 },
        { "left of the centre", 3, 30, 0.1875 },      { "just left of six o'clock", 29, 55, 0.0 },
        { "just right of six o'clock", 31, 55, 1.0 }, { "straight below the centre", 30, 55, 0.0 },
        { "upper right diagonal", 50, 10, 0.65625 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        // Every release starts from 0.3, so a value left at 0.3 would show a missed move.
        knob.setValue(0.3, juce::dontSendNotification);
        click({ c.x, c.y });
        EXPECT_NEAR(knob.getValue(), c.value, 1e-4);
        // A release away from the text never opens the editor.
        EXPECT_FALSE(valueBox().isBeingEdited());
    }
}

TEST_F(KnobFixture, AReleaseOnTheValueTextOpensItsEditorWhichSetsTheValue)
{
    knob.setValue(0.3, juce::dontSendNotification);
    // (30, 30) lies inside the value box (5 .. 55, 24 .. 36), so the editor opens and the value
    // stays at 0.3.
    click({ 30.0f, 30.0f });
    ASSERT_TRUE(valueBox().isBeingEdited());
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.3);

    valueBox().getCurrentTextEditor()->setText("0.75dB", false);
    // hideEditor(false) keeps the typed text, which is read back with its suffix as 0.75.
    valueBox().hideEditor(false);
    EXPECT_DOUBLE_EQ(knob.getValue(), 0.75);
}

TEST_F(KnobFixture, ADraggedOrHeldPressChangesNothingOnRelease)
{
    // One point on the ring and one on the text: with the dragged flag set, neither moves the
    // value nor opens the editor.
    for (const auto at : { juce::Point<float>(55, 30), juce::Point<float>(30, 30) })
    {
        knob.setValue(0.3, juce::dontSendNotification);
        click(at, true);
        EXPECT_DOUBLE_EQ(knob.getValue(), 0.3);
        EXPECT_FALSE(valueBox().isBeingEdited());
    }
}

TEST_F(KnobFixture, ADisabledKnobStillTakesClicks)
{
    // The release still sets the value and opens the editor while the knob is disabled.
    knob.setEnabled(false);
    knob.setValue(0.3, juce::dontSendNotification);
    click({ 55.0f, 30.0f });
    EXPECT_NEAR(knob.getValue(), 0.8125, 1e-4);
    click({ 30.0f, 30.0f });
    EXPECT_TRUE(valueBox().isBeingEdited());
}

TEST(QuarvelKnob, TheCaptionAndValueTextTakeTheFontOfTheFontSize)
{
    juce::QuarvelKnob knob;
    EXPECT_FLOAT_EQ(knob.label.getFont().getHeight(), 12.0f);
    knob.setFontSize(20);
    // Font size 20 gives text 13 high for both the caption and the value text.
    EXPECT_FLOAT_EQ(knob.label.getFont().getHeight(), 13.0f);
    EXPECT_FLOAT_EQ(knob.knobLookAndFeel.valueLabel->getFont().getHeight(), 13.0f);
}

TEST(QuarvelKnob, ATinyKnobDrawsNothing)
{
    for (const int side : { 0, 5, 10 })
    {
        juce::QuarvelKnob knob;
        knob.setTextValueSuffix({});
        knob.setSize(side, side);
        juce::Image image(juce::Image::ARGB, 12, 12, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        // Calls the look-and-feel directly at slider position 0.5 with a 1.2π to 2.8π sweep, 288
        // degrees. Sides of 0, 5 and 10 must leave the 12 x 12 canvas empty.
        knob.getLookAndFeel().drawRotarySlider(g, 0, 0, side, side, 0.5f, 1.2f * juce::MathConstants<float>::pi,
                                               2.8f * juce::MathConstants<float>::pi, knob);
        EXPECT_EQ(widgettest::maxAlpha(image), 0) << side;
    }
}
