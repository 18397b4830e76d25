// The labelled combo box and the on/off switch: layout and drawing.

#include "test_widgets_support.h"
#include "ui/kit/ComboBoxWithLabel.h"
#include "ui/kit/OnOffSwitch.h"

#include <gtest/gtest.h>

using widgettest::at;

namespace
{
// A choice property with a fixed index of 0 whose setIndex does nothing; it serves only as the
// box's parent.
class Choice : public juce::ChoicePropertyComponent
{
public:
    Choice() : juce::ChoicePropertyComponent("choice") {}
    void setIndex(int) override {}
    int getIndex() const override { return 0; }
};

// Returns the first Label among the box's children and throws if there is none.
juce::Label& textLabelOf(juce::ComboBox& box)
{
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child))
            return *label;
    throw std::runtime_error("combo box without its text label");
}
} // namespace

TEST(ComboBoxWithLabel, DrawsABlackBoxWithATriangleDimmedWhenDisabled)
{
    juce::Component panel;
    juce::ComboBoxWithLabel box;
    panel.setSize(60, 16);
    panel.addAndMakeVisible(box);
    box.setBounds(0, 0, 60, 16);
    box.addItem("100%", 1);

    // In a 60 x 16 box the text label sits one pixel in from the top, left and bottom, 47 wide,
    // and its text is cyan.
    EXPECT_EQ(textLabelOf(box).getBounds(), juce::Rectangle<int>(1, 1, 47, 14));
    EXPECT_EQ(textLabelOf(box).findColour(juce::Label::textColourId), juce::Colour(0xff00ffff));

    std::vector<juce::Image> shots;
    for (const bool enabled : { true, false })
    {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        // The box is disabled only through its parent panel.
        panel.setEnabled(enabled);
        const auto image = widgettest::render(box);
        // Inside the triangle (43, 6), (48, 11), (53, 6): white over black.
        const int grey = enabled ? 0xe6 : 0x33;
        EXPECT_NEAR(at(image, 48, 7).getRed(), grey, 2);
        EXPECT_EQ(at(image, 48, 13), juce::Colour(0xff000000));
        EXPECT_EQ(at(image, 30, 0), juce::Colour(0xff323232));
        // Rounded corners.
        EXPECT_LT(at(image, 0, 0).getAlpha(), 200);
        shots.push_back(image);
    }

    // A last shot with item 1 selected and the panel enabled again.
    box.setSelectedId(1, juce::dontSendNotification);
    panel.setEnabled(true);
    shots.push_back(widgettest::render(box));
    widgettest::saveScreenshot("ComboBoxWithLabel", shots);
}

TEST(ComboBoxWithLabel, ItsDropDownRowsAreBlackWithWhiteText)
{
    juce::ComboBoxWithLabel box;
    auto& lookAndFeel = box.boxLookAndFeel;
    // The drop-down rows use a font 12 high.
    EXPECT_FLOAT_EQ(lookAndFeel.getPopupMenuFont().getHeight(), 12.0f);

    for (const bool highlighted : { false, true })
    {
        SCOPED_TRACE(highlighted ? "under the mouse" : "plain");
        juce::Image row(juce::Image::ARGB, 100, 20, true, juce::SoftwareImageType());
        {
            juce::Graphics g(row);
            // The row is filled with the menu background first, as a menu would be.
            g.fillAll(lookAndFeel.findColour(juce::PopupMenu::backgroundColourId));
            // Draws an active row that is no separator, not ticked, has no submenu and reads
            // "150%", with or without the highlight.
            lookAndFeel.drawPopupMenuItem(g, { 0, 0, 100, 20 }, false, true, highlighted, false, false, "150%", {},
                                          nullptr, nullptr);
        }
        // The row background at (1, 1) is 0xff141414 under the mouse and black otherwise.
        EXPECT_EQ(at(row, 1, 1), juce::Colour(highlighted ? 0xff141414 : 0xff000000));

        // The text is white, blended into the row at its edges: grey shades only.
        int brightest = 0;
        for (int y = 0; y < row.getHeight(); ++y)
            for (int x = 0; x < row.getWidth(); ++x)
            {
                const auto c = at(row, x, y);
                // ASSERT ends the scan at the first non-grey pixel instead of reporting every one.
                ASSERT_TRUE(c.getRed() == c.getGreen() && c.getGreen() == c.getBlue()) << x << "," << y;
                brightest = juce::jmax(brightest, (int) c.getRed());
            }
        // Without this the row could be plain black and still pass the grey check.
        EXPECT_GE(brightest, 250);
    }
}

TEST(ComboBoxWithLabel, HasSquareCornersInsideAChoiceProperty)
{
    Choice property;
    juce::ComboBoxWithLabel box;
    property.addAndMakeVisible(box);
    box.setBounds(0, 0, 60, 16);
    // Inside a choice property the corner pixel is fully drawn at 0xff323232, unlike the partly
    // transparent corner in a plain panel.
    EXPECT_EQ(at(widgettest::render(box), 0, 0), juce::Colour(0xff323232));
}

TEST(ComboBoxWithLabel, ItsCaptionStandsLeftOfItInItsParent)
{
    juce::Component parent;
    parent.setSize(1200, 100);
    juce::ComboBoxWithLabel box;
    box.label.setText("Interface scale", juce::dontSendNotification);
    parent.addAndMakeVisible(box);

    // At both positions the caption sits in the box's parent, with its right edge on the box's
    // left edge, at the same y and height, and wider than 20.
    for (const int x : { 963, 500 })
    {
        box.setBounds(x, 10, 60, 16);
        EXPECT_EQ(box.label.getParentComponent(), &parent);
        EXPECT_EQ(box.label.getRight(), x);
        EXPECT_EQ(box.label.getY(), 10);
        EXPECT_EQ(box.label.getHeight(), 16);
        EXPECT_GT(box.label.getWidth(), 20);
    }
    box.setVisible(false);
    // Hiding the box hides its caption too, although the caption is a child of the parent.
    EXPECT_FALSE(box.label.isVisible());
    EXPECT_FLOAT_EQ(box.label.getFont().getHeight(), 12.0f);
}

TEST(OnOffSwitch, CentresItsBoxWithTruncatedOffsets)
{
    const struct
    {
        int width, height, x, y;
    } cases[] = {
        { 50, 40, 7, 11 }, { 51, 40, 7, 11 }, { 36, 18, 0, 0 }, { 29, 17, -3, 0 }, { 20, 10, -8, -4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OnOffSwitch::OnOffSwitchButtonLF::switchBox(c.width, c.height),
                  juce::Rectangle<int>(c.x, c.y, 36, 18))
            << c.width << "x" << c.height;
}

TEST(OnOffSwitch, DrawsKnobAndOutlineInTheColoursOfItsState)
{
    OnOffSwitch button;
    button.setSize(50, 40);
    // The text is set only so the ink check below can show it is never drawn.
    button.setButtonText("never drawn");

    // Knob centres: left end (16, 20), right end (34, 20). The outline is sampled
    // at the end the knob leaves free: (8, 20) at the left, (41, 20) at the right.
    const struct
    {
        const char* name;
        bool on;
        juce::Button::ButtonState state;
        bool knobRight;
        juce::uint32 knob, outline;
    } cases[] = {
        { "off", false, juce::Button::buttonNormal, false, 0xFF969696, 0xFF969696 },
        { "off, mouse over", false, juce::Button::buttonOver, false, 0xFFC8C8C8, 0xFF969696 },
        { "off, pressed", false, juce::Button::buttonDown, true, 0xFF646464, 0xFF646464 },
        { "on", true, juce::Button::buttonNormal, true, 0xFF00C8C8, 0xFF00C8C8 },
        { "on, mouse over", true, juce::Button::buttonOver, true, 0xFF00FFFF, 0xFF00C8C8 },
        { "on, pressed", true, juce::Button::buttonDown, false, 0xFF009696, 0xFF009696 },
    };

    std::vector<juce::Image> shots;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        button.setToggleState(c.on, juce::dontSendNotification);
        button.setState(c.state);
        const auto image = widgettest::render(button);

        // The knob is sampled at its centre, the outline at the end the knob leaves free.
        EXPECT_EQ(at(image, c.knobRight ? 34 : 16, 20), juce::Colour(c.knob));
        EXPECT_EQ(at(image, c.knobRight ? 8 : 41, 20), juce::Colour(c.outline));
        // Inside the track, away from the knob: black.
        EXPECT_EQ(at(image, c.knobRight ? 14 : 36, 20), juce::Colour(0xFF000000));
        // Nothing outside the switch box: no text, no tick box.
        EXPECT_EQ(widgettest::inkBounds(image), juce::Rectangle<int>(7, 11, 36, 18));
        shots.push_back(image);
    }
    widgettest::saveScreenshot("OnOffSwitch", shots);
}

TEST(OnOffSwitch, AClickTogglesIt)
{
    OnOffSwitch button;
    // A new switch is off, toggles itself on a click and has no text.
    EXPECT_FALSE(button.getToggleState());
    EXPECT_TRUE(button.getClickingTogglesState());
    EXPECT_TRUE(button.getButtonText().isEmpty());
}
